/*
 * Describes the form FrmEmployee and its eight controls as a design::FormDesign value, then turns
 * it into the stored design bytes. formDesign fills the header fields and the object list, giving
 * each object's properties in the order they are stored. Parents name objects by their position in
 * that list, not by control id. designStream draws the three pictures and lends them to formDesign
 * through FormPictures. It then writes the result while the picture vectors are still alive.
 */
#include "forms/employee/form_design.h"

#include "design/writer.h"
#include "forms/employee/pictures.h"

namespace employee {
namespace {

using namespace design;

// Shared by the BackColor of the form, Frame3 and Command1.
const Colour kWhite{0x00FFFFFF};

// The font stored whole in each of the three buttons: Verdana, 8.25 point, weight 400.
FontRecord buttonFont() {
    // Called once per button, so each button carries its own record. The size is points times
    // 10,000, so 8.25 point is 82,500.
    return FontRecord{
        .characterSet = 0, .styleFlags = 0, .weight = 400, .size = 82'500, .faceName = "Verdana"};
}

// Indices of the objects in stored order, for naming parents.
constexpr std::size_t kFrmEmployee = 0;
// These are positions in d.objects, not control ids. Command1 has control id 6 but sits at
// position 5, while Frame3 happens to be 4 by both counts. Reordering the list means updating
// these.
constexpr std::size_t kFrame3 = 4;

} // namespace

// The returned design holds the spans from pictures, so the vectors behind them must outlive it.
// Objects are listed with control ids 0, 1, 2, 3, 4, 6, 8, 7, 5: the list order is the stored
// order, and each id is kept as given.
FormDesign formDesign(const FormPictures& pictures) {
    namespace form = form_property;
    namespace button = command_button_property;
    namespace text_box = text_box_property;
    namespace frame = frame_property;
    namespace image = image_property;

    FormDesign d;
    d.headerWord = 0x0031;
    d.headerByte = 8; // eight controls besides the form; 8 is also the highest control id
    d.formType = Guid::parse(kFormTypeGuid);
    d.secondFormGuid = Guid::parse(kSecondFormGuid);
    d.formEventInterface = Guid::parse(kFormEventInterfaceGuid);

    // clang-format off
    d.objects = {
        {.controlId = 0,
         .name = "FrmEmployee",
         .classCode = ClassCode::Form,
         .parent = std::nullopt,
         .properties = {
             {form::Caption,         Text{"Employee Detail"}},
             {form::BackColor,       kWhite},
             {form::UnnamedText,     Text{"B"}},
             {form::Icon,            PictureRecord{pictures.iconFile}},
             {form::LinkTopic,       Text{"Form1"}},
             {form::ClientArea,      ClientArea{60, 450, 9195, 9255}},
             {form::StartUpPosition, OneByte{2}}, // centre of the screen
         }},
        {.controlId = 1,
         .name = "Command3",
         .classCode = ClassCode::CommandButton,
         .parent = kFrmEmployee,
         .properties = {
             {button::Caption,  Text{"&Delete"}},
             {button::Position, Position{6240, 4560, 1215, 495}},
             {button::TabIndex, Number16{4}},
             {button::Font,     buttonFont()},
         }},
        {.controlId = 2,
         .name = "Command2",
         .classCode = ClassCode::CommandButton,
         .parent = kFrmEmployee,
         .properties = {
             {button::Caption,  Text{"&Update"}},
             {button::Position, Position{3480, 4560, 1215, 495}},
             {button::TabIndex, Number16{3}},
             {button::Font,     buttonFont()},
         }},
        {.controlId = 3,
         .name = "Text2",
         .classCode = ClassCode::TextBox,
         .parent = kFrmEmployee,
         .properties = {
             {text_box::Position, Position{3360, 1440, 3255, 1005}},
             {text_box::TabIndex, Number16{1}},
         }},
        {.controlId = 4,
         .name = "Frame3",
         .classCode = ClassCode::Frame,
         .parent = kFrmEmployee,
         .properties = {
             {frame::BackColor, kWhite},
             {frame::Position,  Position{0, 4320, 8415, 975}},
             {frame::TabIndex,  Number16{0}},
         }},
        {.controlId = 6,
         .name = "Command1",
         .classCode = ClassCode::CommandButton,
         .parent = kFrame3,
         .properties = {
             {button::Caption,   Text{"&Add"}},
             {button::BackColor, kWhite},
             {button::Position,  Position{600, 120, 1215, 495}}, // in Frame3's coordinates
             {button::TabIndex,  Number16{2}},
             {button::Font,      buttonFont()},
         }},
        {.controlId = 8,
         .name = "Image3",
         .classCode = ClassCode::Image,
         .parent = kFrmEmployee,
         .properties = {
             {image::Picture,  PictureRecord{pictures.shopJpeg}},
             {image::Position, Position{360, 840, 14940, 14250}},
         }},
        {.controlId = 7,
         .name = "Image2",
         .classCode = ClassCode::Image,
         .parent = kFrmEmployee,
         .properties = {
             {image::Picture,  PictureRecord{pictures.shopJpeg}}, // a second full copy
             {image::Position, Position{2160, 240, 14940, 14250}},
         }},
        {.controlId = 5,
         .name = "Image1",
         .classCode = ClassCode::Image,
         .parent = kFrmEmployee,
         .properties = {
             {image::Picture,  PictureRecord{pictures.desktopBitmap}},
             {image::Position, Position{720, 1080, 15360, 11520}},
         }},
    };
    // clang-format on
    return d;
}

// The three vectors are named locals because FormPictures only views them. They stay alive until
// writeFormDesign has produced its own byte vector, after which nothing refers to them. shopJpeg
// returns a copy of its once-per-process encoding, so each call still copies 513,356 bytes.
std::vector<std::uint8_t> designStream() {
    const std::vector<std::uint8_t> icon = iconFile();
    const std::vector<std::uint8_t> jpeg = shopJpeg();
    const std::vector<std::uint8_t> bitmap = desktopBitmap();
    return writeFormDesign(formDesign({icon, jpeg, bitmap}));
}

} // namespace employee

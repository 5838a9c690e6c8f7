// The stored design of FrmEmployee, read back with the design reader and walked by its
// record lengths: objects, tree, structure bytes, every stored property, record lengths.
#include "design/reader.h"
#include "design/stream_walk.h"
#include "design/writer.h"
#include "forms/employee/form_design.h"
#include "forms/employee/pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace design;
using design_test::le32;
using design_test::StreamLayout;
using design_test::walkStream;

// Parsed once from the employee form's type string and passed as the second argument of
// readFormDesign in every read here, fake pictures or real.
const Guid kFormType = Guid::parse(employee::kFormTypeGuid);

// Stand-ins of the real pictures' sizes, with their files' first bytes.
std::vector<std::uint8_t> fakePicture(std::size_t size, std::vector<std::uint8_t> start,
                                      std::uint8_t seed) {
    // Fills size bytes with (i * 7 + seed) cut to a byte, then copies start over the front. For
    // seed 2 and i = 40 that is 282 - 256 = 26. The start bytes must not be longer than size.
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
    std::ranges::copy(start, bytes.begin());
    return bytes;
}

// Each picture gets its own seed, so the three contents differ byte for byte. The record lengths
// checked below follow from these sizes, so changing a size moves those numbers.
struct FakePictures {
    std::vector<std::uint8_t> icon = fakePicture(8'062, {0x00, 0x00, 0x01, 0x00}, 1);
    std::vector<std::uint8_t> jpeg = fakePicture(513'356, {0xFF, 0xD8}, 2);
    std::vector<std::uint8_t> bitmap = fakePicture(2'359'350, {'B', 'M'}, 3);
    // Passes the three vectors to employee::FormPictures in icon, jpeg, bitmap order.
    employee::FormPictures views() const { return {icon, jpeg, bitmap}; }
};

// The design is written once per suite and shared by every TEST_F. read() parses those shared
// bytes again on each call, so each test gets its own FormDesign.
class FormDesignTest : public testing::Test {
  protected:
    // pictures_ has to exist before stream_, because the design is built from pictures_->views().
    static void SetUpTestSuite() {
        pictures_ = new FakePictures;
        stream_ = new std::vector<std::uint8_t>(
            writeFormDesign(employee::formDesign(pictures_->views())));
    }
    // Frees in the reverse order of SetUpTestSuite.
    static void TearDownTestSuite() {
        delete stream_;
        delete pictures_;
    }
    // Dereferences the static pointer, so it is valid only between SetUpTestSuite and
    // TearDownTestSuite.
    static const std::vector<std::uint8_t>& stream() { return *stream_; }
    static const FakePictures& pictures() { return *pictures_; }
    static FormDesign read() { return readFormDesign(stream(), kFormType); }

  private:
    // Null until SetUpTestSuite runs.
    static inline FakePictures* pictures_ = nullptr;
    static inline std::vector<std::uint8_t>* stream_ = nullptr;
};

// parent is an index into FormDesign::objects, and nullopt only for the form itself.
struct ExpectedObject {
    std::string name;
    std::uint8_t controlId;
    ClassCode classCode;
    std::optional<std::size_t> parent;
};

TEST_F(FormDesignTest, NineObjectsInStoredOrderAndTree) {
    // Stored order is not controlId order: Command1 (6) follows Frame3 (4), and the images come as
    // 8, 7, 5. The test pins both the order and the ids.
    const std::vector<ExpectedObject> expected{
        {"FrmEmployee", 0, ClassCode::Form, std::nullopt},
        {"Command3", 1, ClassCode::CommandButton, 0},
        {"Command2", 2, ClassCode::CommandButton, 0},
        {"Text2", 3, ClassCode::TextBox, 0},
        {"Frame3", 4, ClassCode::Frame, 0},
        {"Command1", 6, ClassCode::CommandButton, 4},
        {"Image3", 8, ClassCode::Image, 0},
        {"Image2", 7, ClassCode::Image, 0},
        {"Image1", 5, ClassCode::Image, 0},
    };
    const FormDesign d = read();
    ASSERT_EQ(d.objects.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(d.objects[i].name, expected[i].name);
        EXPECT_EQ(d.objects[i].controlId, expected[i].controlId);
        EXPECT_EQ(d.objects[i].classCode, expected[i].classCode);
        EXPECT_EQ(d.objects[i].parent, expected[i].parent);
    }
    // Index 5 (Command1) is the only object missing from the form's children, because its parent
    // is Frame3 at index 4.
    EXPECT_EQ(d.children(0), (std::vector<std::size_t>{1, 2, 3, 4, 6, 7, 8}));
    EXPECT_EQ(d.children(4), (std::vector<std::size_t>{5}));
}

TEST_F(FormDesignTest, HeaderValues) {
    const FormDesign d = read();
    EXPECT_EQ(d.headerWord, 0x0031);
    EXPECT_EQ(d.headerByte, 8);
    EXPECT_EQ(d.formType.toString(), "{9F4FBDD7-94B1-491F-82FF-7DDE44A7D891}");
    EXPECT_EQ(d.secondFormGuid.toString(), "{3D3B2725-3CDB-4D9B-840E-877F41C67027}");
    EXPECT_EQ(d.formEventInterface.toString(), "{33AD4F3A-6699-11CF-B70C-00AA0060D393}");
    // Each reserved byte has to be zero.
    EXPECT_TRUE(std::ranges::all_of(d.reserved, [](std::uint8_t b) { return b == 0; }));
    // The 32-bit word at offset 89 counts the bytes after offset 89. With the real pictures,
    // 3,394,675 - 89 = 3,394,586.
    EXPECT_EQ(le32(stream(), 89), stream().size() - 89);
}

TEST_F(FormDesignTest, StructureBytes) {
    // Eleven structure bytes for nine objects. The first 0x01 is the one RecordLengths finds right
    // after the form's record. The final 0x04 is also the stream's last byte.
    EXPECT_EQ(walkStream(stream()).structure,
              (std::vector<std::uint8_t>{0x01, 0x03, 0x03, 0x03, 0x01, 0x02, 0x03, 0x03, 0x03, 0x02,
                                         0x04}));
    EXPECT_EQ(stream().back(), 0x04);
}

TEST_F(FormDesignTest, RecordLengths) {
    const StreamLayout layout = walkStream(stream());
    std::vector<std::uint32_t> lengths;
    for (const auto& record : layout.records)
        lengths.push_back(record.length);
    // There is one length per object in stored order. Image3 and Image2 both hold the same jpeg in
    // full, so both are 513,394 long. Each image record is 38 bytes longer than its picture:
    // 513,394 - 513,356 = 38 and 2,359,388 - 2,359,350 = 38.
    EXPECT_EQ(lengths,
              (std::vector<std::uint32_t>{8'153, 60, 60, 27, 33, 62, 513'394, 513'394, 2'359'388}));
    // The byte right after the form's record opens its children.
    EXPECT_EQ(stream()[93 + 8'153], 0x01);
}

struct ExpectedProperty {
    std::string object;
    std::uint8_t code;
    PropertyValue value;
};

TEST_F(FormDesignTest, EveryStoredProperty) {
    const Colour white{0x00FFFFFF};
    // The size is kept in ten-thousandths of a point: 82,500 / 10,000 = 8.25, as checked at the
    // end of ThreeButtonsStoreTheSameFontInFull.
    const FontRecord font{
        .characterSet = 0, .styleFlags = 0, .weight = 400, .size = 82'500, .faceName = "Verdana"};
    // Each expected picture holds the very bytes the suite wrote. Property codes depend on the
    // class: 0x03 is a colour on the form, Frame3 and Command1 but a Position on the images.
    const PictureRecord icon{pictures().icon};
    const PictureRecord jpeg{pictures().jpeg};
    const PictureRecord bitmap{pictures().bitmap};
    // clang-format off
    const std::vector<ExpectedProperty> expected{
        {"FrmEmployee", 0x01, Text{"Employee Detail"}},
        {"FrmEmployee", 0x03, white},
        {"FrmEmployee", 0x19, Text{"B"}},
        {"FrmEmployee", 0x23, icon},
        {"FrmEmployee", 0x24, Text{"Form1"}},
        {"FrmEmployee", 0x35, ClientArea{60, 450, 9195, 9255}},
        {"FrmEmployee", 0x46, OneByte{2}},
        {"Command3",    0x01, Text{"&Delete"}},
        {"Command3",    0x04, Position{6240, 4560, 1215, 495}},
        {"Command3",    0x11, Number16{4}},
        {"Command3",    0x1D, font},
        {"Command2",    0x01, Text{"&Update"}},
        {"Command2",    0x04, Position{3480, 4560, 1215, 495}},
        {"Command2",    0x11, Number16{3}},
        {"Command2",    0x1D, font},
        {"Text2",       0x04, Position{3360, 1440, 3255, 1005}},
        {"Text2",       0x12, Number16{1}},
        {"Frame3",      0x03, white},
        {"Frame3",      0x05, Position{0, 4320, 8415, 975}},
        {"Frame3",      0x12, Number16{0}},
        {"Command1",    0x01, Text{"&Add"}},
        {"Command1",    0x03, white},
        {"Command1",    0x04, Position{600, 120, 1215, 495}},
        {"Command1",    0x11, Number16{2}},
        {"Command1",    0x1D, font},
        {"Image3",      0x02, jpeg},
        {"Image3",      0x03, Position{360, 840, 14940, 14250}},
        {"Image2",      0x02, jpeg},
        {"Image2",      0x03, Position{2160, 240, 14940, 14250}},
        {"Image1",      0x02, bitmap},
        {"Image1",      0x03, Position{720, 1080, 15360, 11520}},
    };
    // clang-format on
    std::vector<ExpectedProperty> actual;
    // Flattens the properties object by object in stored order, keeping each object's own property
    // order, so the expected list pins both orders.
    for (const ObjectRecord& object : read().objects) {
        for (const Property& property : object.properties) {
            actual.push_back({object.name, property.code, property.value});
        }
    }
    // Asserting the size first keeps actual[i] in range in the loop below.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // std::to_string prints the code in decimal, so 0x1D appears as 29 in the trace.
        SCOPED_TRACE(expected[i].object + " code " + std::to_string(expected[i].code));
        EXPECT_EQ(actual[i].object, expected[i].object);
        EXPECT_EQ(actual[i].code, expected[i].code);
        // The comparison uses == through EXPECT_TRUE, so a failure shows only true or false. The
        // trace above names the object and the code.
        EXPECT_TRUE(actual[i].value == expected[i].value);
    }
}

TEST_F(FormDesignTest, ButtonsInFrameAndFormKeepTheirParentsAndCoordinates) {
    const FormDesign d = read();
    const auto byName = [&](const std::string& name) -> const ObjectRecord& {
        // The name must be present, since the iterator returned by find is dereferenced unchecked.
        return *std::ranges::find(d.objects, name, &ObjectRecord::name);
    };
    const ObjectRecord& command1 = byName("Command1");
    EXPECT_EQ(d.objects[*command1.parent].name, "Frame3");
    EXPECT_EQ(d.objects[*byName("Command2").parent].name, "FrmEmployee");
    EXPECT_EQ(d.objects[*byName("Command3").parent].name, "FrmEmployee");
    // find must return a value holding a Position, otherwise std::get throws
    // std::bad_variant_access.
    const auto& place = std::get<Position>(*command1.find(command_button_property::Position));
    EXPECT_EQ(place.left, 600);
    EXPECT_EQ(place.top, 120);
    const auto& frame = std::get<Position>(*byName("Frame3").find(frame_property::Position));
    // Command1's coordinates are relative to Frame3, which sits at (0, 4320). Adding them gives
    // the button's place on the form: (600, 4440).
    EXPECT_EQ(frame.left + place.left, 600);
    EXPECT_EQ(frame.top + place.top, 4440);
}

// Each button's record holds the whole font: version 1, character set 0, style 0, weight
// 400, size 82,500, "Verdana".
TEST_F(FormDesignTest, ThreeButtonsStoreTheSameFontInFull) {
    const std::vector<std::uint8_t> fontBytes{0x1D, 0x01, 0x00, 0x00, 0x00, 0x90, 0x01,
                                              0x44, 0x42, 0x01, 0x00, 0x07, 'V',  'e',
                                              'r',  'd',  'a',  'n',  'a'};
    const StreamLayout layout = walkStream(stream());
    // Stored indices 1, 2 and 5 are Command3, Command2 and Command1. Searching each record's own
    // bytes shows that every button carries the font in full.
    for (std::size_t index : {1u, 2u, 5u}) {
        // Takes the record's bytes from its offset and length as worked out by walkStream.
        const auto record =
            std::span(stream()).subspan(layout.records[index].offset, layout.records[index].length);
        EXPECT_FALSE(std::ranges::search(record, fontBytes).empty()) << "record " << index;
    }
    const FormDesign d = read();
    const auto fontOf = [&](std::size_t index) {
        return std::get<FontRecord>(*d.objects[index].find(command_button_property::Font));
    };
    EXPECT_EQ(fontOf(1), fontOf(2));
    EXPECT_EQ(fontOf(1), fontOf(5));
    // 82,500 / 10,000.0 = 8.25.
    EXPECT_DOUBLE_EQ(fontOf(1).size / 10'000.0, 8.25);
}

// The design as the executable holds it, with the form's own pictures.
TEST(EmployeeDesignStream, RealPictures) {
    // The real pictures have the sizes FakePictures copies, so the record lengths match the
    // fixture's.
    const std::vector<std::uint8_t> stream = employee::designStream();
    // 3,394,675 - 89 = 3,394,586 is the length word read on the next line.
    EXPECT_EQ(stream.size(), 3'394'675u);
    EXPECT_EQ(le32(stream, 89), 3'394'586u);

    const StreamLayout layout = walkStream(stream);
    ASSERT_EQ(layout.records.size(), 9u);
    EXPECT_EQ(layout.records[0].length, 8'153u);
    EXPECT_EQ(layout.records[6].length, 513'394u);
    EXPECT_EQ(layout.records[7].length, 513'394u);
    EXPECT_EQ(layout.records[8].length, 2'359'388u);

    const FormDesign d = readFormDesign(stream, kFormType);
    // Returns the picture's file bytes for the property code given, so it can fetch the form's
    // icon as well as the images' pictures.
    const auto pictureOf = [&](std::size_t index, std::uint8_t code) {
        return std::get<PictureRecord>(*d.objects[index].find(code)).file;
    };
    const auto image3 = pictureOf(6, image_property::Picture);
    const auto image2 = pictureOf(7, image_property::Picture);
    EXPECT_TRUE(std::ranges::equal(image3, image2));
    EXPECT_NE(image3.data(), image2.data()); // two copies in full, not one shared
    EXPECT_TRUE(std::ranges::equal(image3, employee::shopJpeg()));
    EXPECT_TRUE(
        std::ranges::equal(pictureOf(8, image_property::Picture), employee::desktopBitmap()));
    // Object 0 is the form, and its picture is stored under the icon property rather than
    // image_property::Picture.
    EXPECT_TRUE(std::ranges::equal(pictureOf(0, form_property::Icon), employee::iconFile()));
}

} // namespace

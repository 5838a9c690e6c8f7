/*
 * Builds a new FormDesign on every call, so each test may change its copy freely, from GUID
 * constants and from byte vectors held in function-local statics. The objects vector follows
 * stream order, and each parent is an index into that vector rather than a controlId: Command1's
 * parent 3 is Frame3, whose controlId is 4. Writer tests spoil a copy by index, so reordering
 * objects or properties here changes which object those tests hit.
 */
#pragma once
// A small design shaped like the employee form: a form with an icon, texts and a client
// area; buttons with fonts; a text box; a frame holding one button; images after the frame.
// Its pictures are a few bytes each, so every prefix of its stream can be tried.
#include "design/form_design.h"

#include <cstdint>
#include <vector>

namespace design_test {

// Stored as the design's formType; the binding test finds the same GUID through the built
// executable's first GUID list.
inline const design::Guid kFormType = design::Guid::parse("{9F4FBDD7-94B1-491F-82FF-7DDE44A7D891}");
inline const design::Guid kSecondFormGuid =
    design::Guid::parse("{3D3B2725-3CDB-4D9B-840E-877F41C67027}");
// Stored as formEventInterface; it equals the Form class's event interface in the binding test,
// which therefore expects this GUID twice in the built file.
inline const design::Guid kFormEvents =
    design::Guid::parse("{33AD4F3A-6699-11CF-B70C-00AA0060D393}");

// Returns a function-local static, so every call yields the same vector, built on first use; the
// writer test also sets it as raw property bytes on a known class to provoke a refusal.
inline const std::vector<std::uint8_t>& sampleIcon() {
    static const std::vector<std::uint8_t> bytes{0x00, 0x00, 0x01, 0x00, 0x01, 0xFF, 0x02, 0x04};
    return bytes;
}

// Both images use this picture, so their Picture values hold equal bytes.
inline const std::vector<std::uint8_t>& samplePicture() {
    static const std::vector<std::uint8_t> bytes{'B', 'M', 0xFF, 0x01, 0x02, 0x03, 0x04, 0x00};
    return bytes;
}

// Returned by value so each button gets its own record; the writer test lengthens one copy's
// faceName without touching the other button's.
inline design::FontRecord sampleFont() {
    return design::FontRecord{
        .characterSet = 0, .styleFlags = 0, .weight = 400, .size = 82'500, .faceName = "Verdana"};
}

// Only the form has no parent; every other object names either the form (index 0) or Frame3 (index
// 3).
inline design::FormDesign sampleDesign() {
    using namespace design;
    // One colour value shared by the back colours of the form, Frame3 and Command1.
    const Colour white{0x00FFFFFF};
    FormDesign d;
    // The same word that StreamBuilder::header writes after its two leading bytes.
    d.headerWord = 0x0031;
    d.headerByte = 6;
    d.formType = kFormType;
    d.secondFormGuid = kSecondFormGuid;
    d.formEventInterface = kFormEvents;
    // Control ids are unique but not in vector order (0, 1, 3, 4, 6, 5, 2). Command1 follows
    // Frame3 directly as its only child, and Image1 and Image2 come after it as children of the
    // form, which the writer test's closed-parent case relies on.
    d.objects = {
        {.controlId = 0,
         .name = "FrmSample",
         .classCode = ClassCode::Form,
         .parent = std::nullopt,
         .properties = {{form_property::Caption, Text{"Employee Detail"}},
                        {form_property::BackColor, white},
                        {form_property::UnnamedText, Text{"B"}},
                        {form_property::Icon, PictureRecord{sampleIcon()}},
                        {form_property::LinkTopic, Text{"Form1"}},
                        {form_property::ClientArea, ClientArea{60, 450, 9195, 9255}},
                        {form_property::StartUpPosition, OneByte{2}}}},
        {.controlId = 1,
         .name = "Command3",
         .classCode = ClassCode::CommandButton,
         .parent = 0,
         .properties = {{command_button_property::Caption, Text{"&Delete"}},
                        {command_button_property::Position, Position{6240, 4560, 1215, 495}},
                        {command_button_property::TabIndex, Number16{3}},
                        {command_button_property::Font, sampleFont()}}},
        {.controlId = 3,
         .name = "Text2",
         .classCode = ClassCode::TextBox,
         .parent = 0,
         .properties = {{text_box_property::Position, Position{3360, 1440, 3255, 1005}},
                        {text_box_property::TabIndex, Number16{1}}}},
        {.controlId = 4,
         .name = "Frame3",
         .classCode = ClassCode::Frame,
         .parent = 0,
         .properties = {{frame_property::BackColor, white},
                        {frame_property::Position, Position{0, 4320, 8415, 975}},
                        {frame_property::TabIndex, Number16{0}}}},
        {.controlId = 6,
         .name = "Command1",
         .classCode = ClassCode::CommandButton,
         .parent = 3,
         .properties = {{command_button_property::Caption, Text{"&Add"}},
                        {command_button_property::BackColor, white},
                        {command_button_property::Position, Position{600, 120, 1215, 495}},
                        {command_button_property::TabIndex, Number16{2}},
                        {command_button_property::Font, sampleFont()}}},
        {.controlId = 5,
         .name = "Image1",
         .classCode = ClassCode::Image,
         .parent = 0,
         .properties = {{image_property::Picture, PictureRecord{samplePicture()}},
                        {image_property::Position, Position{-15, 240, 120, 120}}}},
        {.controlId = 2,
         .name = "Image2",
         .classCode = ClassCode::Image,
         .parent = 0,
         .properties = {{image_property::Picture, PictureRecord{samplePicture()}},
                        {image_property::Position, Position{720, 1080, 120, 120}}}},
    };
    return d;
}

// The structure bytes of sampleDesign()'s stream, in order.
inline const std::vector<std::uint8_t> kSampleStructure{0x01, 0x03, 0x03, 0x01, 0x02,
                                                        0x03, 0x03, 0x02, 0x04};

} // namespace design_test

/*
 * Holds the one table of known properties and answers lookups against it. encodingOf matches on
 * class and code together, so the same code can carry different encodings in different classes.
 * isKnownClass does not consult the table but asks className, so a class counts as known when
 * className's switch names it. Adding a class therefore needs both a case there and rows in
 * kProperties.
 */
#include "design/property_table.h"

#include <array>

namespace design {
namespace {

using enum Encoding;
constexpr ClassCode kForm = ClassCode::Form;
constexpr ClassCode kButton = ClassCode::CommandButton;
constexpr ClassCode kTextBox = ClassCode::TextBox;
constexpr ClassCode kFrame = ClassCode::Frame;
constexpr ClassCode kImage = ClassCode::Image;

// The rows of a class stand together with codes ascending, and no code repeats within a class, so
// encodingOf's first match is its only match.
constexpr std::array kProperties = {
    PropertyDefinition{kForm, form_property::Caption, "Caption", Text},
    PropertyDefinition{kForm, form_property::BackColor, "BackColor", Colour},
    PropertyDefinition{kForm, form_property::UnnamedText, "(unnamed text)", Text},
    PropertyDefinition{kForm, form_property::Icon, "Icon", Picture},
    PropertyDefinition{kForm, form_property::LinkTopic, "LinkTopic", Text},
    PropertyDefinition{kForm, form_property::ClientArea, "ClientArea", ClientArea},
    PropertyDefinition{kForm, form_property::StartUpPosition, "StartUpPosition", OneByte},

    PropertyDefinition{kButton, command_button_property::Caption, "Caption", Text},
    PropertyDefinition{kButton, command_button_property::BackColor, "BackColor", Colour},
    PropertyDefinition{kButton, command_button_property::Position, "Position", Position},
    PropertyDefinition{kButton, command_button_property::TabIndex, "TabIndex", Number16},
    PropertyDefinition{kButton, command_button_property::Font, "Font", Font},

    PropertyDefinition{kTextBox, text_box_property::Position, "Position", Position},
    PropertyDefinition{kTextBox, text_box_property::TabIndex, "TabIndex", Number16},

    PropertyDefinition{kFrame, frame_property::BackColor, "BackColor", Colour},
    PropertyDefinition{kFrame, frame_property::Position, "Position", Position},
    PropertyDefinition{kFrame, frame_property::TabIndex, "TabIndex", Number16},

    PropertyDefinition{kImage, image_property::Picture, "Picture", Picture},
    PropertyDefinition{kImage, image_property::Position, "Position", Position},
};

} // namespace

// A view of the static array, valid for the whole run.
std::span<const PropertyDefinition> propertyTable() {
    return kProperties;
}

bool isKnownClass(ClassCode classCode) {
    return !className(classCode).empty();
}

// Linear scan for the pair: (Image, 0x03) gives Position, while (Frame, 0x03) gives Colour.
std::optional<Encoding> encodingOf(ClassCode classCode, std::uint8_t code) {
    for (const PropertyDefinition& property : kProperties) {
        if (property.classCode == classCode && property.code == code) return property.encoding;
    }
    return std::nullopt;
}

std::string_view className(ClassCode classCode) {
    switch (classCode) {
    case ClassCode::TextBox:
        return "TextBox";
    case ClassCode::Frame:
        return "Frame";
    case ClassCode::CommandButton:
        return "CommandButton";
    case ClassCode::Form:
        return "Form";
    case ClassCode::Image:
        return "Image";
    }
    // Any code outside the enum's five values, such as 0x05 cast from a stream byte, ends here,
    // which isKnownClass reads as unknown.
    return {};
}

} // namespace design

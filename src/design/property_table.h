#pragma once
// The classes that a form design stores and, per class, the property codes it knows with
// each code's value encoding. A code means something only together with its class:
// 0x03 is BackColor (a colour) in a Frame but the position (8 bytes) in an Image.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace design {

enum class ClassCode : std::uint8_t {
    TextBox = 0x02,
    Frame = 0x03,
    CommandButton = 0x04,
    Form = 0x0D,
    Image = 0x18,
};

// How a property's value is laid out after its code byte.
enum class Encoding {
    Text,       // 2-byte length m, m bytes, NUL (m + 3 bytes)
    Colour,     // 4 bytes, 0x00BBGGRR lowest first
    Position,   // Left, Top, Width, Height: four 2-byte numbers
    ClientArea, // ClientLeft, ClientTop, ClientWidth, ClientHeight: four 4-byte numbers
    Number16,   // one 2-byte number
    OneByte,    // one byte
    Font,       // FontRecord
    Picture,    // PictureRecord
};

// Property codes, per class, as the design uses them.
namespace form_property {
inline constexpr std::uint8_t Caption = 0x01;
inline constexpr std::uint8_t BackColor = 0x03;
inline constexpr std::uint8_t UnnamedText = 0x19; // a text of the form without a known name
inline constexpr std::uint8_t Icon = 0x23;
inline constexpr std::uint8_t LinkTopic = 0x24;
inline constexpr std::uint8_t ClientArea = 0x35;
inline constexpr std::uint8_t StartUpPosition = 0x46;
} // namespace form_property

namespace command_button_property {
inline constexpr std::uint8_t Caption = 0x01;
inline constexpr std::uint8_t BackColor = 0x03;
inline constexpr std::uint8_t Position = 0x04;
inline constexpr std::uint8_t TabIndex = 0x11;
inline constexpr std::uint8_t Font = 0x1D;
} // namespace command_button_property

namespace text_box_property {
inline constexpr std::uint8_t Position = 0x04;
inline constexpr std::uint8_t TabIndex = 0x12;
} // namespace text_box_property

namespace frame_property {
inline constexpr std::uint8_t BackColor = 0x03;
inline constexpr std::uint8_t Position = 0x05;
inline constexpr std::uint8_t TabIndex = 0x12;
} // namespace frame_property

namespace image_property {
inline constexpr std::uint8_t Picture = 0x02;
inline constexpr std::uint8_t Position = 0x03;
} // namespace image_property

struct PropertyDefinition {
    ClassCode classCode;
    std::uint8_t code;
    std::string_view name;
    Encoding encoding;
};

// Every known property, ordered by class and then code.
std::span<const PropertyDefinition> propertyTable();

bool isKnownClass(ClassCode classCode);

// The encoding of a code within a class; empty when the class has no such code.
std::optional<Encoding> encodingOf(ClassCode classCode, std::uint8_t code);

// "Form", "CommandButton", ... or empty for a class this table does not know.
std::string_view className(ClassCode classCode);

} // namespace design

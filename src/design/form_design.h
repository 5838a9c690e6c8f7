#pragma once
// The stored design of one form: header values and the form's object tree, each object
// with its properties as decoded values.
//
// Picture bytes are never copied into the model: a PictureRecord is a view of a picture
// file that someone else owns. After reading, it points into the stream that was read;
// for writing, the caller hands in views of buffers it keeps alive until the stream is
// written. The same holds for the property bytes of a class the tables do not know.
//
// The tree is held flat: `objects` lists every object in stored order (depth first, the
// form first) and each object names its parent by index. Nothing walks the tree by
// recursion, so a very deep tree costs no stack.
#include "design/guid.h"
#include "design/property_table.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace design {

// One byte per character, as stored; may hold any byte, NUL included.
struct Text {
    std::string bytes{};
    bool operator==(const Text&) const = default;
};

// 0x00BBGGRR: red in the lowest byte.
struct Colour {
    std::uint32_t value = 0;
    bool operator==(const Colour&) const = default;
};

// Left, Top, Width, Height in twips; Left and Top in the parent's coordinates. Signed, as a
// control may stand left of or above its parent's origin.
struct Position {
    std::int16_t left = 0;
    std::int16_t top = 0;
    std::int16_t width = 0;
    std::int16_t height = 0;
    bool operator==(const Position&) const = default;
};

// The form's client area in twips, signed like Position.
struct ClientArea {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const ClientArea&) const = default;
};

struct Number16 {
    std::uint16_t value = 0;
    bool operator==(const Number16&) const = default;
};

struct OneByte {
    std::uint8_t value = 0;
    bool operator==(const OneByte&) const = default;
};

// A persisted font. Its version byte is always 1 and is not held here.
struct FontRecord {
    std::uint16_t characterSet = 0;
    std::uint8_t styleFlags = 0; // 0x02 italic, 0x04 underline, 0x08 strikethrough
    std::uint16_t weight = 400;
    std::uint32_t size = 0; // in 1/10000 point: 82,500 is 8.25 point
    std::string faceName{}; // at most 255 bytes
    bool operator==(const FontRecord&) const = default;
};

inline constexpr std::uint8_t kFontVersion = 1;

// A persisted picture: a whole picture file (icon, JPEG, bitmap), viewed, not owned.
struct PictureRecord {
    std::span<const std::uint8_t> file{};
    friend bool operator==(const PictureRecord& a, const PictureRecord& b) {
        return std::ranges::equal(a.file, b.file);
    }
};

using PropertyValue =
    std::variant<Text, Colour, Position, ClientArea, Number16, OneByte, FontRecord, PictureRecord>;

struct Property {
    std::uint8_t code = 0;
    PropertyValue value{};
    bool operator==(const Property&) const = default;
};

// The property bytes of a record whose class the tables do not know, kept as stored
// (between the class code and the end mark), viewed, not owned.
struct RawProperties {
    std::span<const std::uint8_t> bytes{};
    friend bool operator==(const RawProperties& a, const RawProperties& b) {
        return std::ranges::equal(a.bytes, b.bytes);
    }
};

struct ObjectRecord {
    std::uint8_t controlId = 0; // 0 for the form
    std::string name{};
    ClassCode classCode = ClassCode::Form;
    // Index in FormDesign::objects of the parent; empty for the form alone.
    std::optional<std::size_t> parent{};
    // For a known class: the properties in stored order (ascending code).
    std::vector<Property> properties{};
    // For a class the tables do not know: its property bytes as stored.
    RawProperties rawProperties{};

    bool operator==(const ObjectRecord&) const = default;

    // The value stored under a code, or null when the record does not hold it.
    const PropertyValue* find(std::uint8_t code) const;
};

struct FormDesign {
    // Header values. The word and the byte after the signature and the 36 reserved bytes
    // are kept as stored; the writer writes what is held here.
    std::uint16_t headerWord = 0x0031;
    std::uint8_t headerByte = 0; // a form with eight controls, ids 1 to 8, stores 8
    Guid formType{};
    Guid secondFormGuid{};
    Guid formEventInterface{}; // the Form class's event interface
    std::array<std::uint8_t, 36> reserved{};

    // Every object in stored order: the form first, then depth first, children in order.
    std::vector<ObjectRecord> objects{};

    bool operator==(const FormDesign&) const = default;

    // Indices of the children of objects[index], in stored order.
    std::vector<std::size_t> children(std::size_t index) const;
};

// Fixed layout of the stream.
inline constexpr std::size_t kHeaderSize = 93;
inline constexpr std::size_t kBodyLengthOffset = 89;
inline constexpr std::uint8_t kSignature[2] = {0xFF, 0xCC};
inline constexpr std::uint8_t kPictureTag[4] = {0x6C, 0x74, 0x00, 0x00}; // "lt\0\0"
inline constexpr std::uint8_t kEndMark = 0xFF;

// Structure bytes that stand after each record.
enum class StructureByte : std::uint8_t {
    ChildrenFollow = 0x01,
    EndOfChildren = 0x02,
    NextSibling = 0x03,
    EndOfForm = 0x04,
};

} // namespace design

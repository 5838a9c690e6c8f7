/*
 * Turns a FormDesign back into a stream in the layout the reader parses, rejecting with
 * std::invalid_argument any model that no stream could hold. ByteWriter appends little-endian
 * values to a growing buffer; the record and body lengths are written as zero placeholders and
 * patched once everything after them is written. writeFormDesign emits the header, then derives
 * the structure bytes from each object's parent index with a stack of open parents, and writes
 * each record through writeRecord, writeProperties and writeValue. Objects must come in
 * depth-first order, the only order the structure bytes can express.
 */
#include "design/writer.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace design {
namespace {

// Appends bytes low byte first; size() is the offset of the next byte, which callers save to patch
// later.
class ByteWriter {
  public:
    std::size_t size() const { return bytes_.size(); }
    // Moves the buffer out rather than copying it; called once, at the end of writing.
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

    void u8(std::uint8_t value) { bytes_.push_back(value); }
    // Low byte first: 0x1234 is written as 34 12, and u32 builds on this, so 0x11223344 becomes 44
    // 33 22 11.
    void u16(std::uint16_t value) {
        u8(static_cast<std::uint8_t>(value));
        u8(static_cast<std::uint8_t>(value >> 8));
    }
    void u32(std::uint32_t value) {
        u16(static_cast<std::uint16_t>(value));
        u16(static_cast<std::uint16_t>(value >> 16));
    }
    void bytes(std::span<const std::uint8_t> data) {
        bytes_.insert(bytes_.end(), data.begin(), data.end());
    }
    void bytes(const std::string& data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
    // Overwrites 4 bytes already written, low byte first; at must be the offset of a placeholder
    // written by u32(0), or the indexing runs past the buffer.
    void patchU32(std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes_[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }

  private:
    std::vector<std::uint8_t> bytes_;
};

[[noreturn]] void reject(const std::string& what) {
    throw std::invalid_argument("form design cannot be written: " + what);
}

// Prefixes the message with the object's index and name so the faulty object can be found.
[[noreturn]] void reject(const ObjectRecord& object, std::size_t index, const std::string& what) {
    reject("object " + std::to_string(index) + " (\"" + object.name + "\"): " + what);
}

// The caller passes the largest value its length field holds, so the cast after the check cannot
// lose bits: a 70000-byte text fails against 0xFFFF.
std::uint32_t checkedLength(std::size_t length, std::size_t limit, const std::string& what) {
    if (length > limit) reject(what + " too long: " + std::to_string(length) + " bytes");
    return static_cast<std::uint32_t>(length);
}

// A text or a name: 2-byte length, the bytes, NUL.
void writeText(ByteWriter& out, const std::string& text, const std::string& what) {
    out.u16(static_cast<std::uint16_t>(checkedLength(text.size(), 0xFFFF, what)));
    out.bytes(text);
    out.u8(0);
}

// Lets a set of lambdas act as one visitor; the deduction guide lets Overloaded{...} deduce the
// lambda types.
template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

// Names the encoding of the value's alternative so it can be compared with what the class table
// expects for the code.
Encoding encodingOfValue(const PropertyValue& value) {
    return std::visit(Overloaded{
                          [](const Text&) { return Encoding::Text; },
                          [](const Colour&) { return Encoding::Colour; },
                          [](const Position&) { return Encoding::Position; },
                          [](const ClientArea&) { return Encoding::ClientArea; },
                          [](const Number16&) { return Encoding::Number16; },
                          [](const OneByte&) { return Encoding::OneByte; },
                          [](const FontRecord&) { return Encoding::Font; },
                          [](const PictureRecord&) { return Encoding::Picture; },
                      },
                      value);
}

// The layouts mirror the reader's; signed Position and ClientArea fields are cast to unsigned,
// keeping their two's-complement bits, so -1 goes out as FF FF.
void writeValue(ByteWriter& out, const PropertyValue& value) {
    std::visit(Overloaded{
                   [&](const Text& text) { writeText(out, text.bytes, "text"); },
                   [&](const Colour& colour) { out.u32(colour.value); },
                   [&](const Position& position) {
                       out.u16(static_cast<std::uint16_t>(position.left));
                       out.u16(static_cast<std::uint16_t>(position.top));
                       out.u16(static_cast<std::uint16_t>(position.width));
                       out.u16(static_cast<std::uint16_t>(position.height));
                   },
                   [&](const ClientArea& area) {
                       out.u32(static_cast<std::uint32_t>(area.left));
                       out.u32(static_cast<std::uint32_t>(area.top));
                       out.u32(static_cast<std::uint32_t>(area.width));
                       out.u32(static_cast<std::uint32_t>(area.height));
                   },
                   [&](const Number16& number) { out.u16(number.value); },
                   [&](const OneByte& byte) { out.u8(byte.value); },
                   [&](const FontRecord& font) {
                       out.u8(kFontVersion);
                       out.u16(font.characterSet);
                       out.u8(font.styleFlags);
                       out.u16(font.weight);
                       out.u32(font.size);
                       // The face length is one byte, hence the 0xFF limit; no NUL follows the
                       // face.
                       out.u8(static_cast<std::uint8_t>(
                           checkedLength(font.faceName.size(), 0xFF, "font face name")));
                       out.bytes(font.faceName);
                   },
                   [&](const PictureRecord& picture) {
                       // The limit leaves room for the 8 added below, so the outer length still
                       // fits in 32 bits; a 100-byte file goes out as outer length 108, the tag,
                       // size 100 and the bytes.
                       const std::uint32_t size =
                           checkedLength(picture.file.size(),
                                         std::numeric_limits<std::uint32_t>::max() - 8, "picture");
                       out.u32(size + 8);
                       out.bytes(kPictureTag);
                       out.u32(size);
                       out.bytes(picture.file);
                   },
               },
               value);
}

void writeProperties(ByteWriter& out, const ObjectRecord& object, std::size_t index) {
    // A record carries either raw bytes (unknown class) or decoded properties (known class);
    // holding the wrong kind is rejected rather than dropped.
    if (!isKnownClass(object.classCode)) {
        if (!object.properties.empty()) reject(object, index, "properties on an unknown class");
        out.bytes(object.rawProperties.bytes);
        return;
    }
    if (!object.rawProperties.bytes.empty()) {
        reject(object, index, "raw property bytes on a known class");
    }
    // Sorts pointers so the const object is untouched; the stable sort leaves equal codes
    // adjacent, where the neighbour test below finds them, and yields the ascending order the
    // reader demands.
    std::vector<const Property*> ordered;
    for (const Property& property : object.properties)
        ordered.push_back(&property);
    std::ranges::stable_sort(ordered, {}, &Property::code);
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        const Property& property = *ordered[i];
        const std::string code = "property code " + std::to_string(property.code);
        if (i > 0 && ordered[i - 1]->code == property.code) {
            reject(object, index, code + " held twice");
        }
        const std::optional<Encoding> encoding = encodingOf(object.classCode, property.code);
        if (!encoding) reject(object, index, code + " not known for its class");
        // A value of another alternative would be written in a layout the reader decodes
        // differently for this code.
        if (encodingOfValue(property.value) != *encoding) {
            reject(object, index, code + " holds a value of another encoding");
        }
        out.u8(property.code);
        writeValue(out, property.value);
    }
}

// The record length counts from its own first byte through the end mark; an empty name and no
// properties give 4 + 1 + 2 + 1 + 1 + 1 = 10, the reader's minimum.
void writeRecord(ByteWriter& out, const ObjectRecord& object, std::size_t index) {
    const std::size_t start = out.size();
    out.u32(0); // record length, filled in below
    out.u8(object.controlId);
    writeText(out, object.name, "name");
    out.u8(static_cast<std::uint8_t>(object.classCode));
    writeProperties(out, object, index);
    out.u8(kEndMark);
    out.patchU32(start, checkedLength(out.size() - start, std::numeric_limits<std::uint32_t>::max(),
                                      "record"));
}

void put(ByteWriter& out, StructureByte structure) {
    out.u8(static_cast<std::uint8_t>(structure));
}

} // namespace

std::vector<std::uint8_t> writeFormDesign(const FormDesign& design) {
    // The first object is the form; without it the stream has no first record.
    if (design.objects.empty()) reject("a design holds at least the form");

    ByteWriter out;
    // Header fields go out in stored order; the GUIDs and reserved bytes are written as held.
    out.bytes(kSignature);
    out.u16(design.headerWord);
    out.u8(design.headerByte);
    out.bytes(design.formType.bytes);
    out.bytes(design.secondFormGuid.bytes);
    out.bytes(design.formEventInterface.bytes);
    out.bytes(design.reserved);
    out.u32(0); // body length, filled in below

    std::vector<std::size_t> openParents; // innermost last
    // Each object's structure byte is written before its record, chosen by where its parent sits
    // in the open stack.
    for (std::size_t index = 0; index < design.objects.size(); ++index) {
        const ObjectRecord& object = design.objects[index];
        if (index == 0) {
            if (object.parent) reject(object, index, "the form has no parent");
        } else if (!object.parent) {
            reject(object, index, "only the form stands without a parent");
        } else if (*object.parent == index - 1) {
            put(out, StructureByte::ChildrenFollow);
            openParents.push_back(index - 1);
        } else {
            // Closes parents until the named one is innermost, one EndOfChildren each. For objects
            // 0 (form), 1 under 0, 2 under 1 and 3 under 0, object 3 closes 1 and then writes
            // NextSibling under 0.
            while (!openParents.empty() && openParents.back() != *object.parent) {
                put(out, StructureByte::EndOfChildren);
                openParents.pop_back();
            }
            // An emptied stack means the parent is not an open ancestor: it is this object, a
            // later one, or one whose children are already closed.
            if (openParents.empty()) {
                reject(object, index,
                       "parent is neither the previous object nor one of its ancestors");
            }
            put(out, StructureByte::NextSibling);
        }
        writeRecord(out, object, index);
    }
    // Closes every parent still open before the end byte.
    for (std::size_t i = 0; i < openParents.size(); ++i)
        put(out, StructureByte::EndOfChildren);
    put(out, StructureByte::EndOfForm);

    // The body length counts from kBodyLengthOffset to the end, as the reader checks.
    out.patchU32(kBodyLengthOffset,
                 checkedLength(out.size() - kBodyLengthOffset,
                               std::numeric_limits<std::uint32_t>::max(), "design"));
    return out.take();
}

} // namespace design

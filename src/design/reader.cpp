/*
 * Parses a form design stream into a FormDesign, throwing DesignError with a Check and a byte
 * offset at the first fault. readHeader validates the fixed header. readFormDesign then walks the
 * records from kHeaderSize on. readRecord bounds each record by its length field and its end mark,
 * and for a known class hands the bytes to readProperties, which decodes each value through
 * readValue. Between records, structure bytes drive a stack of open parent indices that gives each
 * object its parent, while a record of an unknown class keeps its property bytes as a span into
 * the stream.
 */
#include "design/reader.h"

#include "design/byte_cursor.h"
#include "design/design_error.h"

#include <algorithm>
#include <string>
#include <vector>

namespace design {
namespace {

// The length comes from the span, so NUL bytes inside are kept rather than ending the string.
std::string toString(std::span<const std::uint8_t> bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void readHeader(std::span<const std::uint8_t> stream, const Guid& expectedFormType,
                FormDesign& design) {
    // The size check comes first so the header-bounded cursor below cannot run short partway
    // through; the error reports the stream's size as its offset.
    if (stream.size() < kHeaderSize) throw DesignError(Check::HeaderSize, stream.size());
    ByteCursor header(stream, 0, kHeaderSize);
    if (!std::ranges::equal(header.bytes(2, Check::HeaderSize), kSignature)) {
        throw DesignError(Check::Signature, 0);
    }
    // Reads are sequential, so this order is the stored layout: 2 signature bytes, the word, the
    // byte, three 16-byte GUIDs, 36 reserved bytes and the 4-byte body length.
    design.headerWord = header.u16(Check::HeaderSize);
    design.headerByte = header.u8(Check::HeaderSize);
    // Captures the cursor by reference, so each call takes the next 16 bytes.
    const auto readGuid = [&] {
        Guid guid;
        std::ranges::copy(header.bytes(16, Check::HeaderSize), guid.bytes.begin());
        return guid;
    };
    design.formType = readGuid();
    // Offset 5 is where the form type starts: 2 signature bytes, 2 for the word and 1 for the
    // byte.
    if (design.formType != expectedFormType) throw DesignError(Check::FormType, 5);
    design.secondFormGuid = readGuid();
    design.formEventInterface = readGuid();
    std::ranges::copy(header.bytes(36, Check::HeaderSize), design.reserved.begin());
    const std::uint32_t bodyLength = header.u32(Check::HeaderSize);
    // The body length must count every byte from kBodyLengthOffset to the end of the stream.
    if (bodyLength != stream.size() - kBodyLengthOffset) {
        throw DesignError(Check::BodyLength, kBodyLengthOffset);
    }
}

// A text is a 2-byte length, that many bytes and a NUL; an empty text is still followed by its
// NUL. The NUL's offset is taken before reading it so an error names that byte.
Text readText(ByteCursor& value) {
    const std::uint16_t length = value.u16(Check::ValuePastEndMark);
    Text text{toString(value.bytes(length, Check::ValuePastEndMark))};
    const std::size_t nulAt = value.position();
    if (value.u8(Check::ValuePastEndMark) != 0) throw DesignError(Check::TextNul, nulAt);
    return text;
}

// Layout after the version byte: character set (2), style flags (1), weight (2), size (4), face
// length (1) and the face bytes, 11 bytes plus the face; unlike a text, the face has no trailing
// NUL.
FontRecord readFont(ByteCursor& value) {
    const std::size_t versionAt = value.position();
    if (value.u8(Check::ValuePastEndMark) != kFontVersion) {
        throw DesignError(Check::FontVersion, versionAt);
    }
    FontRecord font;
    font.characterSet = value.u16(Check::ValuePastEndMark);
    font.styleFlags = value.u8(Check::ValuePastEndMark);
    font.weight = value.u16(Check::ValuePastEndMark);
    font.size = value.u32(Check::ValuePastEndMark);
    const std::uint8_t faceLength = value.u8(Check::ValuePastEndMark);
    font.faceName = toString(value.bytes(faceLength, Check::ValuePastEndMark));
    return font;
}

// A picture is an outer length, a 4-byte tag, an inner size and the file bytes; the outer length
// covers the tag and size field plus the file, so a 100-byte file gives 108.
PictureRecord readPicture(ByteCursor& value) {
    const std::size_t lengthAt = value.position();
    const std::uint32_t length = value.u32(Check::ValuePastEndMark);
    const std::size_t tagAt = value.position();
    if (!std::ranges::equal(value.bytes(4, Check::ValuePastEndMark), kPictureTag)) {
        throw DesignError(Check::PictureTag, tagAt);
    }
    const std::uint32_t size = value.u32(Check::ValuePastEndMark);
    // Widening to 64 bits keeps size + 8 from wrapping: in 32 bits a size of 0xFFFFFFF8 plus 8
    // would give 0 and could match a zero length.
    if (length != std::uint64_t{size} + 8) throw DesignError(Check::PictureLength, lengthAt);
    return PictureRecord{value.bytes(size, Check::ValuePastEndMark)};
}

// Decodes one value whose encoding comes from the class table; each case reads a fixed layout in
// stored order. Signed fields are stored as unsigned and reinterpreted by the cast, so 0xFFFF in a
// Position becomes -1.
PropertyValue readValue(Encoding encoding, ByteCursor& value) {
    constexpr Check past = Check::ValuePastEndMark;
    switch (encoding) {
    case Encoding::Text:
        return readText(value);
    case Encoding::Colour:
        return Colour{value.u32(past)};
    case Encoding::Position: {
        Position position;
        position.left = static_cast<std::int16_t>(value.u16(past));
        position.top = static_cast<std::int16_t>(value.u16(past));
        position.width = static_cast<std::int16_t>(value.u16(past));
        position.height = static_cast<std::int16_t>(value.u16(past));
        return position;
    }
    case Encoding::ClientArea: {
        ClientArea area;
        area.left = static_cast<std::int32_t>(value.u32(past));
        area.top = static_cast<std::int32_t>(value.u32(past));
        area.width = static_cast<std::int32_t>(value.u32(past));
        area.height = static_cast<std::int32_t>(value.u32(past));
        return area;
    }
    case Encoding::Number16:
        return Number16{value.u16(past)};
    case Encoding::OneByte:
        return OneByte{value.u8(past)};
    case Encoding::Font:
        return readFont(value);
    case Encoding::Picture:
        return readPicture(value);
    }
    // Reached only if encoding holds a value outside the named enumerators, since each of them
    // returns above.
    throw DesignError(Check::UnknownProperty, value.position()); // not reached
}

// Reads the properties of a known class from `start` up to the end mark at `endMark`.
std::vector<Property> readProperties(std::span<const std::uint8_t> stream, ClassCode classCode,
                                     std::size_t start, std::size_t endMark) {
    std::vector<Property> properties;
    std::size_t at = start;
    for (;;) {
        // Values never pass endMark, and the byte at endMark is FF, so `at` stays in bounds.
        const std::uint8_t code = stream[at];
        // An FF where a code is expected ends the list, but it must be the record's own end mark;
        // one found earlier means the properties stopped short of it.
        if (code == kEndMark) {
            if (at != endMark) throw DesignError(Check::EarlyEndMark, at);
            return properties;
        }
        const std::optional<Encoding> encoding = encodingOf(classCode, code);
        if (!encoding) throw DesignError(Check::UnknownProperty, at);
        // Codes must rise strictly; the repeat and the lower code are told apart so each gets its
        // own error.
        if (!properties.empty()) {
            if (code == properties.back().code) throw DesignError(Check::PropertyRepeated, at);
            if (code < properties.back().code) throw DesignError(Check::PropertyOutOfOrder, at);
        }
        // The cursor starts after the code byte and stops before endMark, so a value that would
        // reach or pass the end mark throws instead of consuming it.
        ByteCursor value(stream, at + 1, endMark);
        properties.push_back(Property{code, readValue(*encoding, value)});
        // The next code starts right where this value ended.
        at = value.position();
    }
}

// Reads the record at p; gives the object (parent not yet set) and the record's length.
std::pair<ObjectRecord, std::size_t> readRecord(std::span<const std::uint8_t> stream,
                                                std::size_t p) {
    // Fewer than 4 bytes left at p fails here with RecordPastStream.
    ByteCursor lengthField(stream, p, stream.size());
    const std::uint32_t length = lengthField.u32(Check::RecordPastStream);
    // The length counts from p, including its own 4 bytes; comparing with the bytes left avoids
    // computing p + length, which could overflow.
    if (length > stream.size() - p) throw DesignError(Check::RecordPastStream, p);
    // Length, control id, name length, NUL, class code and end mark: 10 bytes at least.
    if (length < 10) throw DesignError(Check::RecordTooShort, p);
    // The record's last byte is its end mark: a record at 93 with length 10 has it at 102.
    const std::size_t endMark = p + length - 1;

    ObjectRecord object;
    // Bounded by endMark so the fixed fields and the name can never read the end mark byte.
    ByteCursor fields(stream, p + 4, endMark);
    object.controlId = fields.u8(Check::RecordTooShort);
    const std::uint16_t nameLength = fields.u16(Check::RecordTooShort);
    // The name adds to the 10-byte minimum: a 5-byte name needs a length of at least 15.
    if (length < 10u + nameLength) throw DesignError(Check::RecordTooShort, p);
    if (stream[endMark] != kEndMark) throw DesignError(Check::EndMark, endMark);
    object.name = toString(fields.bytes(nameLength, Check::RecordTooShort));
    const std::size_t nulAt = fields.position();
    if (fields.u8(Check::RecordTooShort) != 0) throw DesignError(Check::NameNul, nulAt);
    // The class code is not checked against any table; an unknown one keeps the record, with raw
    // property bytes below.
    object.classCode = static_cast<ClassCode>(fields.u8(Check::RecordTooShort));

    const std::size_t propertiesAt = fields.position();
    if (isKnownClass(object.classCode)) {
        object.properties = readProperties(stream, object.classCode, propertiesAt, endMark);
    } else {
        // The raw bytes run up to but not including the end mark; with no properties the span is
        // empty.
        object.rawProperties.bytes = stream.subspan(propertiesAt, endMark - propertiesAt);
    }
    // The length lets the caller find the structure bytes at p + length.
    return {std::move(object), length};
}

} // namespace

FormDesign readFormDesign(std::span<const std::uint8_t> stream, const Guid& expectedFormType) {
    FormDesign design;
    readHeader(stream, expectedFormType, design);

    std::vector<std::size_t> openParents; // indices into design.objects, innermost last
    std::size_t p = kHeaderSize;
    for (;;) {
        auto [object, length] = readRecord(stream, p);
        // The first object is the form and gets no parent. A later record is reached only after
        // ChildrenFollow, which pushes, or NextSibling, which needs an open parent, so openParents
        // is not empty here.
        if (!design.objects.empty()) object.parent = openParents.back();
        design.objects.push_back(std::move(object));

        // Structure bytes up to the next record, or to the end of the form data.
        std::size_t at = p + length;
        // True only for the first structure byte after a record, so ChildrenFollow cannot follow
        // an EndOfChildren.
        bool rightAfterRecord = true;
        for (;;) {
            // Every record must be followed by structure bytes ending in EndOfForm; running off
            // the stream is an error.
            if (at >= stream.size()) throw DesignError(Check::StructurePastStream, at);
            const auto structure = static_cast<StructureByte>(stream[at]);
            switch (structure) {
            case StructureByte::ChildrenFollow:
                if (!rightAfterRecord) throw DesignError(Check::ChildrenNotAfterRecord, at);
                // The record just read becomes the innermost parent; its children follow.
                openParents.push_back(design.objects.size() - 1);
                break;
            case StructureByte::NextSibling:
                // The next record is another child of the innermost open parent; right after the
                // form, with nothing open, a sibling is rejected.
                if (openParents.empty()) throw DesignError(Check::NoOpenParent, at);
                break;
            case StructureByte::EndOfChildren:
                if (openParents.empty()) throw DesignError(Check::NoOpenParent, at);
                // Closes the innermost parent and reads another structure byte, so several can
                // close in a row; no record follows an EndOfChildren.
                openParents.pop_back();
                rightAfterRecord = false;
                ++at;
                continue;
            case StructureByte::EndOfForm:
                if (!openParents.empty()) throw DesignError(Check::ParentOpenAtEnd, at);
                // EndOfForm must be the stream's last byte.
                if (at + 1 != stream.size()) throw DesignError(Check::BytesAfterEnd, at + 1);
                return design;
            default:
                throw DesignError(Check::UnknownStructure, at);
            }
            p = at + 1; // 01 and 03: a record follows
            break;
        }
    }
}

} // namespace design

#pragma once
// The one failure of reading a form design stream: which check failed, and where.
#include <cstddef>
#include <stdexcept>
#include <string_view>

namespace design {

enum class Check {
    // Header
    HeaderSize, // the stream is shorter than the 93-byte header
    Signature,  // offsets 0 and 1 are not FF CC
    FormType,   // the form type GUID differs from the expected one
    BodyLength, // the body length is not the stream's size less 89
    // Records
    RecordPastStream,   // the record's length field or its length runs past the stream
    RecordTooShort,     // the record length is below 10 + the name's length
    EndMark,            // the record's last byte is not FF
    NameNul,            // the name is not followed by 00
    EarlyEndMark,       // FF stands as a property code before the record's last byte
    UnknownProperty,    // the code is not in the class's table
    PropertyOutOfOrder, // the code is below the previous code of the record
    PropertyRepeated,   // the code equals the previous code of the record
    ValuePastEndMark,   // a value runs into or past the record's end mark
    TextNul,            // a text is not followed by 00
    FontVersion,        // a font's version is not 1
    PictureLength,      // a picture's length field is not its size plus 8
    PictureTag,         // a picture's tag is not 6C 74 00 00
    // Structure bytes
    StructurePastStream,    // the stream ends where a structure byte must stand
    UnknownStructure,       // a structure byte other than 01, 02, 03, 04
    NoOpenParent,           // 02 or 03 with no parent open
    ChildrenNotAfterRecord, // 01 that does not follow a record's end mark
    ParentOpenAtEnd,        // 04 while a parent is still open
    BytesAfterEnd,          // bytes follow the 04
};

// A short description of the check, for messages.
std::string_view describe(Check check);

class DesignError : public std::runtime_error {
  public:
    DesignError(Check check, std::size_t offset);

    Check check() const { return check_; }
    // Offset in the stream of the byte or field at which the check failed.
    std::size_t offset() const { return offset_; }

  private:
    Check check_;
    std::size_t offset_;
};

} // namespace design

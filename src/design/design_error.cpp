/*
 * Produces the messages of DesignError. describe maps each Check to a short phrase. The
 * constructor builds what() from "form design: ", that phrase, " at offset " and the decimal
 * offset, and also keeps check and offset for callers that test them directly. For example,
 * Check::Signature at offset 0 gives "form design: signature is not FF CC at offset 0".
 */
#include "design/design_error.h"

#include <string>

namespace design {

std::string_view describe(Check check) {
    // Every enumerator has its own case and there is no default, so only a value outside the enum,
    // such as one cast from a stray integer, leaves the switch.
    switch (check) {
    case Check::HeaderSize:
        return "stream shorter than its 93-byte header";
    case Check::Signature:
        return "signature is not FF CC";
    case Check::FormType:
        return "form type GUID is not the expected one";
    case Check::BodyLength:
        return "body length is not the stream size less 89";
    case Check::RecordPastStream:
        return "record runs past the end of the stream";
    case Check::RecordTooShort:
        return "record length too short for its fixed fields";
    case Check::EndMark:
        return "record does not end with the end mark FF";
    case Check::NameNul:
        return "object name not followed by NUL";
    case Check::EarlyEndMark:
        return "end mark FF before the record's last byte";
    case Check::UnknownProperty:
        return "property code not known for the record's class";
    case Check::PropertyOutOfOrder:
        return "property code below the previous code";
    case Check::PropertyRepeated:
        return "property code repeated";
    case Check::ValuePastEndMark:
        return "property value runs past the record's end mark";
    case Check::TextNul:
        return "text not followed by NUL";
    case Check::FontVersion:
        return "font version is not 1";
    case Check::PictureLength:
        return "picture length field is not the picture size plus 8";
    case Check::PictureTag:
        return "picture tag is not 6C 74 00 00";
    case Check::StructurePastStream:
        return "stream ends where a structure byte must stand";
    case Check::UnknownStructure:
        return "unknown structure byte";
    case Check::NoOpenParent:
        return "end of children or next sibling with no parent open";
    case Check::ChildrenNotAfterRecord:
        return "children follow, but not right after a record";
    case Check::ParentOpenAtEnd:
        return "end of form data while a parent is open";
    case Check::BytesAfterEnd:
        return "bytes after the end of form data";
    }
    // Reached only for such out-of-range values, so the message still has some text.
    return "unknown check";
}

// The message is built in the initializer because it must exist when the std::runtime_error base
// is constructed.
DesignError::DesignError(Check check, std::size_t offset)
    : std::runtime_error("form design: " + std::string(describe(check)) + " at offset " +
                         std::to_string(offset)),
      check_(check), offset_(offset) {}

} // namespace design

/*
 * Builds the executable's fixed start-up records as named chunks, each laid out field by field at
 * explicit offsets, whose address fields refer to other records or data-area slots by place name.
 * startUpRecords and objectListRecords return the records in the order the caller adds them, and
 * programDataArea reserves the data area and labels its slots at fixed offsets. Shared constants
 * such as the locale, the object and form counts and the class flags are written into several
 * records so that they agree. static_asserts pin derived values at compile time, and
 * programDataArea checks its slot layout when the image is built.
 */
#include "app/project_records.h"

#include <stdexcept>
#include <string>
#include <string_view>

#include "app/project_texts.h"
#include "forms/employee/event_binding.h"
#include "forms/employee/form_design.h"
#include "forms/employee/places.h"

namespace app {
namespace {

// Written at the header's 0x24 and at the object table's 0x44 and 0x48, so all three stay equal.
constexpr std::uint32_t kLocale = 0x409;
constexpr std::uint16_t kFormCount = 1;     // FormTableEntry records in the form table
constexpr std::uint16_t kObjectCount = 1;   // ObjectDescriptor records, ObjectList entries
constexpr std::uint32_t kExternalCount = 1; // ExternalTable entries
// Written at the project header's 0x40.
constexpr std::uint32_t kThreadCount = 1;

// The name of the stored design's first object, the form.
constexpr std::string_view kFormName = "FrmEmployee";

// One bit for each class code of the stored design that the form uses, and further bits that
// the run-time library expects.
constexpr std::uint32_t classBit(unsigned classCode) {
    // The class code must be below 32, or the shift is undefined.
    return 1u << classCode;
}
constexpr std::uint32_t kUsedClassBits = classBit(0x02)    // TextBox
                                         | classBit(0x03)  // Frame
                                         | classBit(0x04)  // CommandButton
                                         | classBit(0x0D)  // Form
                                         | classBit(0x18); // Image
// These bit numbers are set in addition to the class codes the design uses.
constexpr std::uint32_t kFurtherClassBits =
    classBit(12) | classBit(14) | classBit(15) | classBit(20) | classBit(21);
constexpr std::uint32_t kControlClassFlags = kUsedClassBits | kFurtherClassBits;
// Worked sum: the used codes give 0x4, 0x8, 0x10, 0x2000 and 0x1000000; the further bits give
// 0x1000, 0x4000, 0x8000, 0x100000 and 0x200000; together that is 0x0130F01C.
static_assert(kControlClassFlags == 0x0130F01C);
// Written at the project header's 0x38, beside the first flag word.
constexpr std::uint32_t kControlClassFlags2 = 0xFFFFFF00; // bits 8 to 31

// The thread space runs from its offset to the end of the data area.
constexpr std::uint32_t kThreadSpaceSize = place::kProgramDataAreaSize - place::kThreadSpaceOffset;
// Pins the derived size, so a change to the data-area size or to the thread-space offset fails the
// compile until this value is updated.
static_assert(kThreadSpaceSize == 0x9F0);

constexpr std::uint32_t kProjectPathFieldSize = 528;
// The path in UTF-16 with its NUL unit must fit the field: a 263-unit path takes exactly 2 × 264 =
// 528 bytes. This also keeps the zero count in projectInfo from wrapping around.
static_assert(2 * (texts::kProjectPath.size() + 1) <= kProjectPathFieldSize);

// Narrows the size to the 32-bit width that offset fields use.
std::uint32_t length(std::string_view text) {
    return static_cast<std::uint32_t>(text.size());
}
std::uint32_t length16(std::u16string_view text) {
    return static_cast<std::uint32_t>(text.size());
}

// A text in a fixed field: its characters, then NUL bytes to the end of the field.
void fixedText(image::Chunk& chunk, std::string_view text, std::uint32_t fieldSize) {
    // The text is written with its NUL, so a text of n characters gets fieldSize − n − 1 zeros.
    // For example, "*" in 14 bytes is 1 + 1 + 12 = 14. The text must be shorter than the field, or
    // the unsigned count wraps.
    chunk.text(text).zeros(fieldSize - length(text) - 1);
}

// clang-format off
image::Chunk projectHeader() {
    using namespace texts;
    // The four texts back to back from 0x78, each with its NUL; the header ends with the last.
    constexpr std::uint32_t kTextsOffset = 0x78;
    // Each text starts just past the previous text and its NUL. For example, a 10-character
    // description at 0x78 puts the executable name at 0x78 + 11 = 0x83.
    const std::uint32_t descriptionAt = kTextsOffset;
    const std::uint32_t executableNameAt = descriptionAt + length(kProjectDescription) + 1;
    const std::uint32_t helpFileAt = executableNameAt + length(kExecutableName) + 1;
    const std::uint32_t projectNameAt = helpFileAt + length(kHelpFileName) + 1;
    constexpr std::uint8_t kMagic[] = {'V', 'B', '5', '!'};

    // The 16 zero bytes at 0x68 run exactly to 0x78, where the texts begin, so the header's length
    // depends on the four texts.
    image::Chunk h(place::kProjectHeader);
    h.at(0x00).bytes(kMagic)
        .at(0x04).u16(0x1FF0);       // run-time build
    // The 14-byte field spans 0x06 to 0x13 and ends where the second name field starts at 0x14;
    // that field in turn ends at 0x22.
    fixedText(h.at(0x06), "*", 14);  // primary language-library name
    fixedText(h.at(0x14), "~", 14);  // secondary language-library name
    h.at(0x22).u16(0x000A)           // run-time revision
        .at(0x24).u32(kLocale)
        .at(0x28).u32(0)             // second locale
        .at(0x2C).u32(0)             // start-up procedure: none, so the form starts the project
        .at(0x30).address(place::kProjectInfo)
        .at(0x34).u32(kControlClassFlags)
        .at(0x38).u32(kControlClassFlags2)
        .at(0x3C).u32(0x8)           // thread flags
        .at(0x40).u32(kThreadCount)
        .at(0x44).u16(kFormCount)
        .at(0x46).u16(0)             // external components
        .at(0x48).u32(0xE9)          // thunk count
        .at(0x4C).address(place::kFormTable)
        .at(0x50).address(place::kExternalTable)
        .at(0x54).address(place::kRegistrationRecord)
        .at(0x58).u32(descriptionAt)
        .at(0x5C).u32(executableNameAt)
        .at(0x60).u32(helpFileAt)
        .at(0x64).u32(projectNameAt)
        .at(0x68).zeros(16)
        .at(descriptionAt).text(kProjectDescription)
        .at(executableNameAt).text(kExecutableName)
        .at(helpFileAt).text(kHelpFileName)
        .at(projectNameAt).text(kProjectName);
    return h;
}

image::Chunk projectInfo() {
    image::Chunk info(place::kProjectInfo);
    // The object table and native-code range addresses resolve to chunks built here and in
    // addNativeCode, and the thread space is labelled in programDataArea.
    info.at(0x000).u32(500) // record version
        .at(0x004).address(place::kObjectTable)
        .at(0x008).u32(0)
        .at(0x00C).address(place::kNativeCodeStart)
        .at(0x010).address(place::kNativeCodeEnd)
        .at(0x014).u32(kThreadSpaceSize)
        .at(0x018).address(place::kThreadSpace)
        .at(0x01C).address(place::importStub("__vbaExceptHandler"))
        .at(0x020).address(place::kProgramDataArea)
        .at(0x024);
    // The project path, UTF-16LE, its NUL unit, then zeros to the end of the field.
    for (char16_t unit : texts::kProjectPath) info.u16(unit);
    // The path starts at 0x24, and its 528-byte field (0x210) ends at 0x234, where the
    // external-table address is written next.
    info.u16(0).zeros(kProjectPathFieldSize - 2 * (length16(texts::kProjectPath) + 1));
    info.at(0x234).address(place::kExternalTable)
        .at(0x238).u32(kExternalCount)
        .at(0x23C);
    return info;
}

image::Chunk objectTable() {
    image::Chunk t(place::kObjectTable);
    // The data-slot and object-list-head addresses point into the data area and to objectListHead.
    // kObjectCount fills all three count fields from 0x2A to 0x2E.
    t.at(0x00).u32(0)
        .at(0x04).address(place::kDataSlot2C)
        .at(0x08).address(place::kObjectListHead)
        .at(0x0C).u32(0xFFFFFFFF)
        .at(0x10).u32(0)
        .at(0x14).address(place::kDataSlot1C)
        .at(0x18).guid("{4E7254AD-221A-4742-9C04-D8770924F2A3}")
        .at(0x28).u16(0x000A)       // compile state
        .at(0x2A).u16(kObjectCount)
        .at(0x2C).u16(kObjectCount) // compiled objects
        .at(0x2E).u16(kObjectCount)
        .at(0x30).address(place::kObjectDescriptor)
        .at(0x34).zeros(12)
        .at(0x40).address(place::kProjectNameCopy)
        .at(0x44).u32(kLocale)
        .at(0x48).u32(kLocale)
        .at(0x4C).u32(0)
        .at(0x50).u32(2)
        .at(0x54);
    return t;
}

image::Chunk objectDescriptor() {
    image::Chunk d(place::kObjectDescriptor);
    // The procedure count here and the length of procedureNameTable both come from
    // employee::kProcedureCount, so the count and the table agree.
    d.at(0x00).address(place::kObjectInfo)
        .at(0x04).u32(0xFFFFFFFF)
        .at(0x08).address(place::kObjectDescriptorBlock)
        .at(0x0C).zeros(12)
        .at(0x18).address(place::kObjectName)
        .at(0x1C).u32(employee::kProcedureCount)
        .at(0x20).address(place::kProcedureNameTable)
        .at(0x24).u32(0x0000FFFF)
        .at(0x28).u32(0x00018083) // object type flags
        .at(0x2C).u32(0)
        .at(0x30);
    return d;
}

image::Chunk objectDescriptorBlock() {
    image::Chunk block(place::kObjectDescriptorBlock);
    block.at(0).u16(0x000C)
        .at(2).u16(0x0060)
        .at(4).zeros(8)
        .at(12);
    return block;
}

image::Chunk formTable(std::uint32_t designSize) {
    image::Chunk entry(place::kFormTable);
    // The entry is 0x50 bytes long. The runtime benchmark reads this layout back: the 16-byte GUID
    // at +4, the design length at +0x40 and the design address at +0x48. Moving these fields
    // breaks that reader.
    entry.at(0x00).u32(0x50) // size of this entry
        .at(0x04).label(place::kFormTypeField).guid(employee::kFormTypeGuid)
        .at(0x14).zeros(20)
        .at(0x28).u32(0x410)
        .at(0x2C).zeros(20)
        .at(0x40).u32(designSize)
        .at(0x44).u32(0)
        .at(0x48).address(place::kFormDesign)
        .at(0x4C).u32(0x4C)
        .at(0x50);
    return entry;
}

image::Chunk externalTable() {
    image::Chunk t(place::kExternalTable);
    // One entry, matching kExternalCount written in projectInfo.
    t.at(0x00).u32(6) // entry type: an ExternalObjectRecord
        .at(0x04).address(place::kExternalObjectRecord)
        .at(0x08);
    return t;
}

image::Chunk externalObjectRecord() {
    image::Chunk r(place::kExternalObjectRecord);
    r.at(0x00).address(place::kGlobalClassId)
        .at(0x04).address(place::kGlobalReference)
        .at(0x08);
    return r;
}

image::Chunk libraryRecord() {
    image::Chunk r(place::kLibraryRecord);
    // Refers to the GUID, path and short-name chunks built in startUpRecords and to the library
    // slot labelled in programDataArea.
    r.at(0x00).address(place::kLibraryGuid)
        .at(0x04).u32(0)
        .at(0x08).u32(6)
        .at(0x0C).u32(9)
        .at(0x10).address(place::kLibraryPath)
        .at(0x14).address(place::kLibraryShortName)
        .at(0x18).address(place::kLibrarySlot)
        .at(0x1C).u32(0)
        .at(0x20).u32(0)
        .at(0x24).u32(0x00196C08)
        .at(0x28);
    return r;
}

image::Chunk registrationRecord() {
    // These offsets are relative to the record's start and are stored at 0x04 and 0x08. The
    // 16-byte name field ends at 0x40 and the 4-byte help field at 0x44, where the record ends.
    constexpr std::uint32_t kProjectNameAt = 0x30;
    constexpr std::uint32_t kHelpDirectoryAt = 0x40;
    image::Chunk r(place::kRegistrationRecord);
    r.at(0x00).u32(0)
        .at(0x04).u32(kProjectNameAt)
        .at(0x08).u32(kHelpDirectoryAt)
        .at(0x0C).u32(0)
        .at(0x10).guid("{1A6595BF-9A8A-4C48-8887-0611912631B3}") // type library
        .at(0x20).u32(0) // type library locale
        .at(0x24).u16(0)
        .at(0x26).u16(1) // major version
        .at(0x28).u16(0) // minor version
        .at(0x2A).zeros(6);
    fixedText(r.at(kProjectNameAt), texts::kProjectName, 16);
    fixedText(r.at(kHelpDirectoryAt), "", 4); // no help directory
    r.at(0x44);
    return r;
}

image::Chunk objectList() {
    image::Chunk list(place::kObjectList);
    // A 12-byte record whose first word points at the single entry.
    list.at(0x00).address(place::kObjectListEntry)
        .at(0x04).u32(0)
        .at(0x08).u32(0)
        .at(0x0C);
    return list;
}

image::Chunk objectListEntry() {
    image::Chunk e(place::kObjectListEntry);
    e.at(0x00).u32(0)
        .at(0x04).address(place::kObjectInfo)
        .at(0x08).u32(0xFFFFFFFF)
        .at(0x0C).zeros(12)
        .at(0x18).address(place::kObjectList, 4) // the list's second word
        .at(0x1C).u32(0)
        .at(0x20).address(place::kObjectList)
        .at(0x24).address(place::kObjectList)
        .at(0x28).address(place::kObjectList)
        .at(0x2C).zeros(12)
        .at(0x38).u32(0x60)
        .at(0x3C).u32(4)
        .at(0x40);
    return e;
}

image::Chunk objectListHead() {
    image::Chunk h(place::kObjectListHead);
    // The head links back to the object table and forward to the object list.
    h.at(0x00).u32(0)
        .at(0x04).address(place::kObjectTable)
        .at(0x08).u32(0xFFFFFFFF)
        .at(0x0C).u32(0)
        .at(0x10).address(place::kObjectList)
        .at(0x14).zeros(12)
        .at(0x20).u32(0xFFFFFFFF)
        .at(0x24).u32(0)
        .at(0x28);
    return h;
}
// clang-format on

image::Chunk textChunk(const std::string& name, std::string_view text) {
    image::Chunk chunk(name);
    // Padded so that the chunk's length is a multiple of 4.
    chunk.text(text).alignTo(4);
    return chunk;
}

// A word for each procedure and no name: no procedure name is stored.
image::Chunk procedureNameTable() {
    image::Chunk table(place::kProcedureNameTable);
    // One identical word per procedure; the count must match the descriptor's field at 0x1C.
    for (std::uint32_t i = 0; i < employee::kProcedureCount; ++i)
        table.u32(0xC14F66B7);
    return table;
}

image::Chunk libraryGuid() {
    image::Chunk guid(place::kLibraryGuid);
    guid.guid("{FCFB3D2E-A0FA-1068-A738-08002B3371B5}");
    return guid;
}

image::Chunk secondFormGuidCopy() {
    image::Chunk copy(place::kSecondFormGuidCopy);
    copy.guid(employee::kSecondFormGuid);
    return copy;
}

// Each text with its NUL, zero-filled to a multiple of 4 bytes.
image::Chunk nameList() {
    constexpr std::string_view kNames[] = {texts::kDevelopmentLibrary, "__vbaFreeObj",
                                           "__vbaHresultCheckObj", "__vbaObjSetAddref",
                                           "__vbaNew2"};
    image::Chunk list(place::kNameList);
    // Each name carries its own padding, so every name starts on a 4-byte boundary.
    for (std::string_view name : kNames)
        list.text(name).alignTo(4);
    return list;
}

} // namespace

std::vector<image::Chunk> startUpRecords(std::uint32_t designSize) {
    // The chunks are returned in the order pushed, starting with the project header, and the
    // caller adds them in that order.
    std::vector<image::Chunk> records;
    records.push_back(projectHeader());
    records.push_back(projectInfo());
    records.push_back(objectTable());
    records.push_back(textChunk(place::kProjectNameCopy, texts::kProjectName));
    records.push_back(objectDescriptor());
    records.push_back(objectDescriptorBlock());
    records.push_back(procedureNameTable());
    records.push_back(textChunk(place::kObjectName, kFormName));
    records.push_back(formTable(designSize));
    records.push_back(externalTable());
    records.push_back(externalObjectRecord());
    records.push_back(libraryRecord());
    records.push_back(libraryGuid());
    records.push_back(textChunk(place::kLibraryPath, texts::kLibraryPath));
    records.push_back(textChunk(place::kLibraryShortName, texts::kLibraryShortName));
    records.push_back(registrationRecord());
    records.push_back(secondFormGuidCopy());
    records.push_back(nameList());
    return records;
}

std::vector<image::Chunk> objectListRecords() {
    std::vector<image::Chunk> records;
    records.push_back(objectList());
    records.push_back(objectListEntry());
    records.push_back(objectListHead());
    return records;
}

image::Chunk programDataArea() {
    // Reserved space is labelled at fixed offsets, and other records refer to those labels by
    // name.
    image::Chunk area =
        image::Chunk::reserved(place::kProgramDataArea, place::kProgramDataAreaSize);
    area.labelAt(place::kThreadSpace, place::kThreadSpaceOffset)
        .labelAt(place::kDataSlot1C, place::kDataSlot1COffset)
        .labelAt(place::kDataSlot2C, place::kDataSlot2COffset)
        .labelAt(place::kLibrarySlot, place::kLibrarySlotOffset)
        .labelAt(place::kGlobalReference, place::kGlobalReferenceOffset);
    std::uint32_t slot = place::kControlClassSlotsOffset;
    // Each control class gets one 4-byte slot, laid out in the order controlClasses() returns.
    for (const employee::ControlClass& cls : employee::controlClasses()) {
        area.labelAt(place::controlClassSlot(cls.name), slot);
        slot += 4;
    }
    // The form's class-object slot follows the control-class slots.
    if (slot != place::kFormClassObjectSlotOffset)
        throw std::logic_error("control-class slots overlap the form's class-object slot");
    area.labelAt(place::kFormClassObjectSlot, place::kFormClassObjectSlotOffset);
    return area;
}

} // namespace app

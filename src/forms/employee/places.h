#pragma once
// Names of the places in Tolvane.exe that records and code refer to. Records name each other
// by these names; the image builder gives them addresses.
#include <cstdint>
#include <string>

namespace place {

// Imports of the run-time library: "iat.<key>" is the address-table slot, "stub.<key>" the
// jump stub.
inline std::string importSlot(const std::string& key) { return "iat." + key; }
inline std::string importStub(const std::string& key) { return "stub." + key; }
inline constexpr const char* kStartRoutineKey = "StartRoutine"; // ordinal 100

// The Load handler and its records.
inline constexpr const char* kOnLoad = "OnLoad";
inline constexpr const char* kOnLoadExit = "OnLoad.exit";
inline constexpr const char* kOnLoadCleanup = "OnLoad.cleanup";
inline constexpr const char* kUnwindRecord = "UnwindRecord";
inline constexpr const char* kGlobalClassCreationRecord = "GlobalClassCreationRecord";
inline constexpr const char* kGlobalClassId = "Global.clsid";
inline constexpr const char* kGlobalInterfaceId = "Global.iid";

// The form's second procedure, and each procedure's two entries: the event entry, named by an
// event slot, and the call entry, named by the procedure table.
inline constexpr const char* kEmptyProcedure = "EmptyProcedure";
inline std::string eventEntry(const std::string& procedure) { return procedure + ".eventEntry"; }
inline std::string callEntry(const std::string& procedure) { return procedure + ".callEntry"; }

// The form's event binding records.
inline constexpr const char* kObjectInfo = "ObjectInfo";
inline constexpr const char* kObjectInfoOptional = "ObjectInfo.optional";
inline constexpr const char* kFirstGuidList = "ObjectInfo.firstGuidList";
inline constexpr const char* kSecondGuidList = "ObjectInfo.secondGuidList";
// The GUIDs that the optional part and the second GUID list name.
inline constexpr const char* kObjectInfoGuid = "ObjectInfo.guid";
inline constexpr const char* kSecondListGuid = "ObjectInfo.secondListGuid";
inline constexpr const char* kControlTable = "ControlTable";
inline std::string controlRecord(const std::string& control) { return "ControlRecord." + control; }
inline std::string controlName(const std::string& control) { return "ControlName." + control; }
inline std::string eventTable(const std::string& control) { return "EventTable." + control; }
inline std::string eventInterface(const std::string& controlClass) {
    return "EventInterface." + controlClass;
}
inline constexpr const char* kProcedureTable = "ProcedureTable";
inline constexpr const char* kControlClassTable = "ControlClassTable";

// Project records.
inline constexpr const char* kEntryPoint = "EntryPoint";
inline constexpr const char* kProjectHeader = "ProjectHeader";
inline constexpr const char* kProjectInfo = "ProjectInfo";
inline constexpr const char* kObjectTable = "ObjectTable";
inline constexpr const char* kProjectNameCopy = "ProjectName";
inline constexpr const char* kObjectDescriptor = "ObjectDescriptor";
inline constexpr const char* kObjectDescriptorBlock = "ObjectDescriptor.block";
inline constexpr const char* kProcedureNameTable = "ObjectDescriptor.procedureNames";
inline constexpr const char* kObjectName = "ObjectDescriptor.name";
inline constexpr const char* kObjectListHead = "ObjectListHead";
inline constexpr const char* kObjectList = "ObjectList";
inline constexpr const char* kObjectListEntry = "ObjectListEntry";
inline constexpr const char* kFormTable = "FormTable";             // its FormTableEntry records
inline constexpr const char* kFormTypeField = "FormTable.formType"; // the GUID field of the entry
inline constexpr const char* kExternalTable = "ExternalTable";
inline constexpr const char* kExternalObjectRecord = "ExternalObjectRecord";
inline constexpr const char* kLibraryRecord = "LibraryRecord";
inline constexpr const char* kLibraryGuid = "LibraryRecord.guid";
inline constexpr const char* kLibraryPath = "LibraryRecord.path";
inline constexpr const char* kLibraryShortName = "LibraryRecord.shortName";
inline constexpr const char* kRegistrationRecord = "RegistrationRecord";
inline constexpr const char* kSecondFormGuidCopy = "SecondFormGuid";
inline constexpr const char* kNameList = "NameList";

// The stored form design, and the native code range that holds the procedures.
inline constexpr const char* kFormDesign = "FormDesign";
inline constexpr const char* kNativeCodeStart = "NativeCode.start";
inline constexpr const char* kNativeCodeEnd = "NativeCode.end";

// The writable data area and the slots that records and code name.
inline constexpr const char* kProgramDataArea = "ProgramDataArea";
inline constexpr std::uint32_t kProgramDataAreaSize = 0x9F8;
inline constexpr const char* kThreadSpace = "ProgramDataArea.threadSpace";
inline constexpr std::uint32_t kThreadSpaceOffset = 0x008;
inline constexpr const char* kGlobalReference = "ProgramDataArea.global";
inline constexpr std::uint32_t kGlobalReferenceOffset = 0x2D4;
inline constexpr const char* kDataSlot1C = "ProgramDataArea.slot1C";
inline constexpr std::uint32_t kDataSlot1COffset = 0x01C;
inline constexpr const char* kDataSlot2C = "ProgramDataArea.slot2C";
inline constexpr std::uint32_t kDataSlot2COffset = 0x02C;
inline constexpr const char* kLibrarySlot = "ProgramDataArea.library";
inline constexpr std::uint32_t kLibrarySlotOffset = 0x2D0;
// One control-class slot per class that the form uses, consecutive in the order of the
// control-class table from this offset on; the form's class-object slot follows them.
inline std::string controlClassSlot(const std::string& controlClass) {
    return "ProgramDataArea.controlClass." + controlClass;
}
inline constexpr std::uint32_t kControlClassSlotsOffset = 0x2D8;
inline constexpr const char* kFormClassObjectSlot = "ProgramDataArea.formClassObject";
inline constexpr std::uint32_t kFormClassObjectSlotOffset = 0x2EC;

} // namespace place

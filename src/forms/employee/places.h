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

// Project records.
inline constexpr const char* kEntryPoint = "EntryPoint";
inline constexpr const char* kProjectHeader = "ProjectHeader";

// The writable data area and the slots that records and code name.
inline constexpr const char* kProgramDataArea = "ProgramDataArea";
inline constexpr std::uint32_t kProgramDataAreaSize = 0x9F8;
inline constexpr const char* kThreadSpace = "ProgramDataArea.threadSpace";
inline constexpr std::uint32_t kThreadSpaceOffset = 0x008;
inline constexpr const char* kGlobalReference = "ProgramDataArea.global";
inline constexpr std::uint32_t kGlobalReferenceOffset = 0x2D4;

} // namespace place

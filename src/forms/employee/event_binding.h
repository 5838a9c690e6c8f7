#pragma once
// The constant records through which the run-time library finds the form's controls, connects
// each control's events to the form and finds the form's procedures; and the form's second
// procedure, EmptyProcedure.
#include <cstdint>
#include <span>
#include <vector>

#include "image/chunk.h"

namespace employee {

// A class of control that the form uses, in the order of the control-class table (the order in
// which the classes first appear in the control table).
struct ControlClass {
    const char* name;
    const char* eventInterface;   // GUID of the class's event interface
    std::uint16_t eventSlots;     // slots of an event table of this class
    std::uint32_t recordConstant; // the word at 0x1C of every control record of this class
};
std::span<const ControlClass> controlClasses();

// The form's procedures: OnLoad and EmptyProcedure.
inline constexpr std::uint32_t kProcedureCount = 2;

// The GUIDs and control names that the records point to, each stored once.
image::Chunk bindingConstants();

// In layout order: ObjectInfo (fixed part, then its optional part), the two GUID lists, the
// control table, the procedure table, the nine event tables in control-table order, then each
// procedure's event entry directly followed by its call entry.
std::vector<image::Chunk> eventBindingRecords();

// One entry per control class: the library record, the class's event interface, its slot in
// the data area. Nothing points to it; it lies after the object list records.
image::Chunk controlClassTable();

// Takes the form (with or without the event flag), reads nothing and returns 0.
image::Chunk emptyProcedure();

} // namespace employee

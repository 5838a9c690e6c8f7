#pragma once
// Raising an event of a control on a form: slot n of the control's EventTable names the event
// entry of the procedure that handles it, called with the control's event sink in the form.
#include <cstdint>
#include <optional>
#include <string>

#include "runtime/cpu.h"
#include "runtime/library.h"
#include "runtime/startup_records.h"

namespace runtime {

// Number of the Load event among the Form class's events.
inline constexpr std::uint16_t kLoadEvent = 6;

// Empty when the slot is 0: the form has no procedure for the event and no program code runs.
std::optional<GuestCallResult> raiseEvent(Library& library, std::uint32_t form,
                                          const ControlRecordInfo& record, std::uint16_t event,
                                          const std::string& eventName);

} // namespace runtime

/*
 * Calls the guest procedure that handles one event of a control. It checks the event number
 * against the record's slot count and reads the slot from the control's EventTable. An empty slot
 * returns nothing. Otherwise it checks that the entry lies inside the image and calls it with the
 * control's sink address in the form as its one argument. Each step is traced.
 */
#include "runtime/events.h"

#include "runtime/text.h"
#include "text/quoted.h"

namespace runtime {

std::optional<GuestCallResult> raiseEvent(Library& library, std::uint32_t form,
                                          const ControlRecordInfo& record, std::uint16_t event,
                                          const std::string& eventName) {
    const std::string name = text::quoted(record.name);
    if (event >= record.eventCount)
        throw LoadError(name + " has no event " + std::to_string(event) + " (" +
                        std::to_string(record.eventCount) + " slots)");
    // Slots begin 0x18 into the EventTable, four bytes each: event 6 is read at eventTable + 0x30.
    const std::uint32_t entry = library.cpu.read32(record.eventTable + 0x18 + 4u * event);
    const std::uint32_t sink = form + record.sinkOffset;
    if (entry == 0) {
        library.trace.note("raise", eventName + " of " + name + ": no procedure");
        return std::nullopt;
    }
    // Only the entry's first byte is checked against the image.
    if (!library.image.contains(entry, 1))
        throw LoadError("event slot " + std::to_string(event) + " of " + name + " names " +
                        hex(entry) + ", outside the image");
    library.trace.note("raise", eventName + " of " + name + ": event entry " + hex(entry) +
                                    " with sink " + hex(sink));
    // Nothing on the stack but the sink. Guest faults propagate as GuestFault from call().
    const GuestCallResult result = library.cpu.call(entry, {sink});
    library.trace.note("raise", eventName + " of " + name + " returned " + hex(result.eax));
    return result;
}

} // namespace runtime

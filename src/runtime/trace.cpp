/*
 * Stores entries in the order they are added and renders one entry as a text line; add returns the
 * entry's index, so a caller can fill in the result later through at.
 */
#include "runtime/trace.h"

#include "runtime/text.h"

namespace runtime {

std::size_t Trace::add(TraceEntry entry) {
    entries_.push_back(std::move(entry));
    return entries_.size() - 1;
}

std::string Trace::format(const TraceEntry& entry) {
    std::string line = entry.name;
    // A call with a result but no arguments still shows empty parentheses, as name() -> 0x....
    if (!entry.arguments.empty() || entry.result) {
        line += '(';
        for (std::size_t i = 0; i < entry.arguments.size(); ++i)
            line += (i ? ", " : "") + hex(entry.arguments[i]);
        line += ')';
    }
    if (entry.result) line += " -> " + hex(*entry.result);
    if (!entry.note.empty()) line += (line.empty() ? "" : ": ") + entry.note;
    return line;
}

} // namespace runtime

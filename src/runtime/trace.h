#pragma once
// What the library did, in order: each service the guest called with its arguments and result,
// and the steps of the program's life (records read, form created, event raised, process ended).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace runtime {

struct TraceEntry {
    std::string name;                     // a service, or a step such as "start" or "raise"
    std::vector<std::uint32_t> arguments; // in the order the service declares them
    std::optional<std::uint32_t> result;  // EAX when the service returned
    std::string note;                     // anything else worth telling
};

class Trace {
  public:
    // Returns the entry's index, so a service can fill in its result when it ends.
    std::size_t add(TraceEntry entry);
    void note(std::string name, std::string note) {
        add({std::move(name), {}, {}, std::move(note)});
    }
    TraceEntry& at(std::size_t index) { return entries_[index]; }
    const std::vector<TraceEntry>& entries() const { return entries_; }

    // One line: "name(0x..., 0x...) -> 0x...  note".
    static std::string format(const TraceEntry& entry);

  private:
    std::vector<TraceEntry> entries_;
};

} // namespace runtime

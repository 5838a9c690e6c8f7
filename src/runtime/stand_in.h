#pragma once
// The stand-in run-time as a whole: loads an executable and runs it from its entry point, or,
// for tests, lets a caller drive single procedures with a form object of its own.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runtime/failures.h"
#include "runtime/startup_records.h"
#include "runtime/trace.h"

namespace runtime {

class Library;

struct RunResult {
    int status = 0;
    std::string message; // for standard error; empty when there is nothing to say
};

struct ProcedureResult {
    std::uint32_t result = 0;          // EAX as the procedure returned it
    bool returned = false;             // false: the run was stopped before it returned
    std::optional<RuntimeError> error; // a run-time error that left the procedure
};

class StandIn {
  public:
    // Loads the executable; throws LoadError when it cannot be run. With an open descriptor of
    // the same file, the machine's image memory shares the file's pages instead of copying them.
    explicit StandIn(std::span<const std::uint8_t> file, int fd = -1);
    static std::unique_ptr<StandIn> fromFile(const std::filesystem::path& path);
    ~StandIn();

    // Runs the program from its entry point until the process ends. Never throws.
    RunResult run();

    // For tests: a loaded form object with the library's reference, at an even address.
    std::uint32_t createForm(const std::string& name = "Form");
    // Calls a procedure with its one argument. Throws GuestFault when the guest faults.
    ProcedureResult callProcedure(std::uint32_t address, std::uint32_t argument);
    // The control records of the start-up form, read from the project header down.
    std::vector<ControlRecordInfo> controlRecords(std::uint32_t projectHeader);
    // Raises event n of a control on a form, as the start routine raises Load; empty when the
    // event's slot is 0 and no program code runs.
    std::optional<ProcedureResult> raiseEvent(std::uint32_t form, const ControlRecordInfo& control,
                                              std::uint16_t event);
    void setUnloadResult(std::optional<std::int32_t> result);
    void setCreationFails(bool fails);
    void setBlockLimit(std::uint64_t blocks);

    const std::vector<TraceEntry>& trace() const;
    std::uint32_t read32(std::uint32_t address) const;
    // Counted references to one of the library's objects; empty for an unknown address.
    std::optional<std::uint32_t> referenceCount(std::uint32_t object) const;
    bool isLoaded(std::uint32_t form) const;
    std::optional<std::uint32_t> globalObject() const;

  private:
    std::unique_ptr<Library> library_;
};

} // namespace runtime

#pragma once
// The stand-in library's state while it runs one executable: the machine, the loaded image,
// the objects it created, the trace, a run-time error on its way, and how the process ended.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/pe_reader.h"
#include "runtime/cpu.h"
#include "runtime/failures.h"
#include "runtime/objects.h"
#include "runtime/trace.h"

namespace runtime {

struct LoadedImage {
    std::uint32_t base = 0;
    std::uint32_t size = 0; // page-aligned
    std::uint32_t entry = 0;
    std::vector<image::PeSection> sections;

    bool contains(std::uint32_t address, std::uint32_t length) const {
        return address >= base && address - base <= size && length <= size - (address - base);
    }
};

// Ways a test makes a service misbehave.
struct TestSettings {
    std::optional<std::int32_t> unloadResult; // Global.Unload returns this instead of 0
    bool creationFails = false;               // __vbaNew2 raises "can't create object"
};

// Exit statuses of the runner.
namespace exit_status {
constexpr int kSuccess = 0;
constexpr int kRuntimeError = 1;  // a run-time error reached the default handling
constexpr int kLoadError = 2;     // the executable or its records cannot be used
constexpr int kFormDisplayed = 3; // a form is still loaded and would now be displayed
constexpr int kGuestFault = 4;    // the guest crashed or ran away
constexpr int kUsage = 64;
} // namespace exit_status

class Library {
  public:
    Cpu cpu;
    Trace trace;
    ObjectStore objects;
    LoadedImage image;
    TestSettings settings;

    std::uint32_t exceptHandlerStub = 0; // the host stub of __vbaExceptHandler
    std::uint32_t globalMethods = 0;     // method tables in guest memory
    std::uint32_t formMethods = 0;
    std::optional<std::uint32_t> global; // the one Global object, once created

    // Controls of unloaded forms, kept with their decoded pictures until the library ends:
    // freeing megabytes of pictures in the middle of the program's run would hold it up for
    // what the end of the process does anyway.
    std::vector<std::vector<Control>> unloadedControls;

    std::optional<RuntimeError> pendingError; // raised, not yet given the default handling
    bool unwinding = false;                   // a clean-up block is running
    std::optional<int> exitStatus;            // set when the process has ended
    std::string exitMessage;                  // what the runner prints on standard error

    // A loaded form object at an even address, with the library's own reference.
    std::uint32_t createForm(std::string name, std::uint32_t size = form_layout::kSize);
    // The one Global object, created on first use with no reference yet counted.
    std::uint32_t globalObject();

    // Reference counting: host-side for our objects, through the object's own method table for
    // any other. Return the new count.
    std::uint32_t addRef(std::uint32_t object);
    std::uint32_t release(std::uint32_t object);

    // Removes a loaded form and its controls and drops the library's reference to it.
    void unloadForm(GuestObject& form);

    // Ends the process: the innermost guest run stops and the runner reports the status.
    void endProcess(int status, std::string message = {});

    // Reads an 8-bit text ending in NUL from guest memory.
    std::string readText(std::uint32_t address, std::uint32_t maxLength = 1024) const;
};

} // namespace runtime

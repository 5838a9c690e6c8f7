#pragma once
// A run-time error raised inside a service, on its way to the guest: the exception-registration
// chain at fs:[0] leads to the frame of the procedure that called the service; its clean-up block
// runs, and the guest resumes at the frame's exit sequence, which releases what the frame holds,
// unlinks the registration and returns. The error stays pending for the default handling.
#include "runtime/failures.h"
#include "runtime/library.h"

namespace runtime {

// Thrown by a service to raise a run-time error; caught by the service's stub before it could
// reach the emulator, which then hands the error to raiseInGuest.
struct RaisedError {
    RuntimeError error;
};

// Frame layout that procedures register with the library's handler.
namespace frame {
constexpr std::uint32_t kRegistrationToEbp = 0x14; // EBP = registration + 0x14
constexpr std::uint32_t kUnwindRecord = 8;         // [EBP-8]
constexpr std::uint32_t kExitStack = 0x0C;         // [EBP-0x0C]
constexpr std::uint32_t kRecordExit = 4;           // exit sequence in the UnwindRecord
constexpr std::uint32_t kRecordCleanUp = 12;       // clean-up block in the UnwindRecord
} // namespace frame

// Called inside a service's stub. Either the guest resumes at a frame's exit sequence, or, with
// no frame of the library's handler to go to, the current guest run stops.
void raiseInGuest(Library& library, const RuntimeError& error);

// Whether a registration's handler is the library's __vbaExceptHandler: its stub, or a jump
// stub `jmp dword [slot]` whose slot holds it.
bool isLibraryHandler(const Library& library, std::uint32_t handler);

} // namespace runtime

#pragma once
// The ways a run goes wrong, each its own type so the runner can tell them apart.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace runtime {

// The executable cannot be run: not a PE32 i386 file, an import we do not provide, start-up
// records that do not hold together.
class LoadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The guest did something a real machine would stop it for: touched unmapped memory, ran an
// invalid instruction, ran away, or handed a service an unusable pointer.
class GuestFault : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A run-time error raised inside one of the library's services. It travels to the guest through
// the exception-registration chain, never as a C++ exception across the emulator.
struct RuntimeError {
    std::uint32_t hresult = 0;
    std::string source; // the service that raised it
};

// The number and text that the default handling shows for an error.
struct ErrorReport {
    std::int64_t number = 0;
    std::string description;
};

// The one place that turns an HRESULT into the number and text shown to the user: an HRESULT of
// the run-time's own facility (0x800Axxxx) shows its low 16 bits and that error's text; any other
// shows the HRESULT as a signed number with "Automation error".
ErrorReport reportFor(std::uint32_t hresult);

// The whole message of the default handling, two lines.
std::string defaultHandlingMessage(std::uint32_t hresult);

namespace hresult {
constexpr std::uint32_t kOk = 0;
constexpr std::uint32_t kNotImplemented = 0x80004001;
constexpr std::uint32_t kNoInterface = 0x80004002;
constexpr std::uint32_t kInvalidArgument = 0x800A0005;    // error 5
constexpr std::uint32_t kCannotCreateObject = 0x800A01AD; // error 429
constexpr std::uint32_t kNoSuchInterface = 0x800A01AE;    // error 430
constexpr std::uint32_t kCannotUnload = 0x800A0169;       // error 361
} // namespace hresult

} // namespace runtime

#pragma once
// The library's routines and the methods of its objects, as one declarative table each: name
// (or ordinal), the stdcall byte count the routine pops, whether it takes ECX, and the host
// function that serves it.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runtime/library.h"

namespace runtime {

struct ServiceDefinition {
    std::string name;
    std::optional<std::uint16_t> ordinal; // imported by ordinal alone when set
    std::uint16_t stackBytes = 0;         // arguments popped by the stub's `ret`
    bool takesEcx = false;                // first argument in ECX (it is listed first)
    std::function<std::uint32_t(Library&, std::span<const std::uint32_t>)> run;
};

// The routines of MSVBVM60.DLL that the stand-in provides.
const std::vector<ServiceDefinition>& libraryRoutines();

// The DLL whose imports the stand-in serves.
inline constexpr const char* kLibraryName = "MSVBVM60.DLL";

// Puts a service on the stub page, wrapped so that each call is traced and a run-time error it
// raises goes to the guest. Returns the stub's address.
std::uint32_t addServiceStub(Library& library, const ServiceDefinition& service);

// Builds the method tables of Global and of forms in guest memory.
void createMethodTables(Library& library);

// Global's class and interface identifiers, and IUnknown's.
inline constexpr const char* kGlobalClassId = "{FCFB3D23-A0FA-1068-A738-08002B3371B5}";
inline constexpr const char* kGlobalInterfaceId = "{FCFB3D22-A0FA-1068-A738-08002B3371B5}";
inline constexpr const char* kUnknownInterfaceId = "{00000000-0000-0000-C000-000000000046}";

} // namespace runtime

#pragma once
// The import chunks for one library: the import address table, one jump stub per routine, and
// the import directory (descriptor, lookup table, hint/name entries, the library's name).
//
// Places: "ImportAddressTable" .. "ImportAddressTable.end"; "iat.<key>" for each slot;
// "stub.<key>" for each jump stub (`jmp dword [slot]`); "ImportDirectory" ..
// "ImportDirectory.end" for the descriptors.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/image_builder.h"

namespace image {

struct ImportedRoutine {
    std::string key;                      // names its places
    std::optional<std::uint16_t> ordinal; // imported by ordinal alone when set
    std::string name;                     // imported by name otherwise
};

// Adds the address table and the stubs to the code section, then the directory.
void addImports(ImageBuilder& builder, const std::string& library,
                const std::vector<ImportedRoutine>& routines);

} // namespace image

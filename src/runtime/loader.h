#pragma once
// Maps a PE32 i386 executable into the machine at its preferred base (it carries no relocations)
// and binds each of its imports to one of the library's services.
//
// Loading has two steps so that a file that cannot run is refused before a machine is made:
// checkExecutable reads and checks the file alone; loadExecutable maps what it checked.
#include <cstdint>
#include <span>
#include <vector>

#include "image/pe_reader.h"
#include "runtime/library.h"
#include "runtime/services.h"

namespace runtime {

// An import address table slot and the service it is bound to.
struct BoundImport {
    std::uint32_t slotRva = 0;
    const ServiceDefinition* service = nullptr;
};

// A file found to be a PE32 i386 executable that can sit at its base, with its entry point in
// code and every import one the library provides. The file's bytes must outlive it.
struct CheckedExecutable {
    image::PeFile pe;
    std::vector<BoundImport> imports;
};

// Throws LoadError naming what is wrong: not PE32 i386, an image that cannot sit at its base,
// an import we do not provide.
CheckedExecutable checkExecutable(std::span<const std::uint8_t> file);

// Fills library.image and the import address table. With an open descriptor of the same file,
// sections whose bytes start on a page of the file are backed by its pages instead of copies.
void loadExecutable(Library& library, const CheckedExecutable& executable, int fd = -1);

} // namespace runtime

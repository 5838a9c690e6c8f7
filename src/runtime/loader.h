#pragma once
// Maps a PE32 i386 executable into the machine at its preferred base (it carries no relocations)
// and binds each of its imports to one of the library's services.
#include <span>

#include "runtime/library.h"

namespace runtime {

// Fills library.image and the import address table. Throws LoadError naming what is wrong:
// not PE32 i386, an image that cannot sit at its base, an import we do not provide.
// The file's bytes are needed only while this runs.
void loadExecutable(Library& library, std::span<const std::uint8_t> file);

} // namespace runtime

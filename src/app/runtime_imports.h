#pragma once
#include "image/image_builder.h"

namespace app {

// The routines the program imports from the form run-time library MSVBVM60.DLL: the start
// routine by ordinal 100 alone, the others by name.
void addRuntimeImports(image::ImageBuilder& builder);

} // namespace app

#pragma once
#include "image/image_builder.h"

namespace app {

// Lays out the whole of Tolvane.exe: imports, entry point, records, the form's design, its
// procedures, the data area and the resources.
image::BuiltImage buildExecutable();

} // namespace app

#pragma once
// The executable's resources: the application icon (icon group 1 with its icon 30001, the same
// image as the form's icon) and the version information.
#include "image/chunk.h"

namespace app {

// The resource section's one chunk, places "Resources" .. "Resources.end".
image::Chunk applicationResources();

} // namespace app

#pragma once
// The resource section: a three-level directory tree (type, name, language), all by number,
// then the data entries, then the data. Offsets in the tree count from the section's start;
// data entries hold the data's RVA.
#include <cstdint>
#include <vector>

#include "image/chunk.h"

namespace image {

struct Resource {
    std::uint16_t type;
    std::uint16_t name;
    std::uint16_t language;
    std::uint32_t codePage;
    Bytes data;
};

// One chunk holding the whole tree and the data; places "Resources" and "Resources.end".
// The tables' time stamp is fixed at 0 so the file stays reproducible.
Chunk resourceSection(std::vector<Resource> resources);

} // namespace image

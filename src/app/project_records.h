#pragma once
// The tree of constant records through which the program describes itself to its run-time
// library, from ProjectHeader down, and the program's writable data area.
#include <cstdint>
#include <vector>

#include "image/chunk.h"

namespace app {

// In layout order: ProjectHeader, ProjectInfo, ObjectTable with its copy of the project name,
// ObjectDescriptor with its block, procedure-name table and name, the form table (one entry,
// giving the stored design of `designSize` bytes), ExternalTable, ExternalObjectRecord,
// LibraryRecord with its GUID and texts, RegistrationRecord, then the copy of the design's
// second GUID and the name list, which nothing points to.
std::vector<image::Chunk> startUpRecords(std::uint32_t designSize);

// ObjectList, ObjectListEntry and ObjectListHead, in this order.
std::vector<image::Chunk> objectListRecords();

// The data area, zero at start, with its named slots.
image::Chunk programDataArea();

} // namespace app

#pragma once
// The start routine: runs the program from its ProjectHeader and ends the process.
#include <cstdint>

#include "runtime/library.h"

namespace runtime {

// Reads the start-up records, creates the start-up form, raises its Load event and ends the
// process. Throws LoadError when the records do not hold together.
void runStartRoutine(Library& library, std::uint32_t projectHeader);

} // namespace runtime

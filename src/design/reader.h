#pragma once
// Reads a form design stream into its model, making every check of the format.
#include "design/form_design.h"

#include <cstdint>
#include <span>

namespace design {

// Reads `stream`, whose header must name `expectedFormType`. Throws DesignError, naming
// the check and the offset, for a stream that is not a well-formed design; never reads
// outside the stream. The returned pictures and raw property bytes are views into
// `stream`, which must outlive the result.
//
// Beyond the checks of the format:
// - the header's word 0x0031, its byte and its reserved bytes are kept as found, not
//   required;
// - a record of a class the tables do not know is kept, with its property bytes as stored
//   (the record's length bounds them), and its children are read as any others;
// - a 01 (children follow) is accepted only right after a record's end mark: after a 02 it
//   would give an object whose children are already complete a second list of children.
FormDesign readFormDesign(std::span<const std::uint8_t> stream, const Guid& expectedFormType);

} // namespace design

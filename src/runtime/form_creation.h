#pragma once
// Creates a form and its controls from the form's stored design and its control table: the
// form object in guest memory with an event sink per control record, each control with its
// stored properties and its class's defaults, every picture decoded.
#include <cstdint>

#include "runtime/library.h"
#include "runtime/startup_records.h"

namespace runtime {

// Returns the form object's address. Throws LoadError for a design that cannot be read, a
// control record with no control in the design, or a picture that does not decode.
std::uint32_t createFormFromDesign(Library& library, const FormRecords& records);

} // namespace runtime

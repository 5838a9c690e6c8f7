#pragma once
// Writes a form design stream from its model, computing every length.
#include "design/form_design.h"

#include <cstdint>
#include <vector>

namespace design {

// Writes `design`: the header as held, then every object's record with its properties in
// ascending code order, the structure bytes that its parent indices call for, and 04.
// Throws std::invalid_argument for a model that no stream can hold: no objects; a parent
// that is not the previous object or one of its open ancestors (objects must be in stored,
// depth-first order); a code its class does not know, repeated, or with a value of another
// encoding; raw property bytes on a known class or properties on an unknown one; a text,
// name, face name, picture, record or body too long for its length field.
std::vector<std::uint8_t> writeFormDesign(const FormDesign& design);

} // namespace design

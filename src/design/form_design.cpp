/*
 * Lookups over the flat object tree, both by linear scan: find over one record's properties,
 * children over the objects stored after index.
 */
#include "design/form_design.h"

namespace design {

const PropertyValue* ObjectRecord::find(std::uint8_t code) const {
    for (const Property& property : properties) {
        if (property.code == code) return &property.value;
    }
    return nullptr;
}

std::vector<std::size_t> FormDesign::children(std::size_t index) const {
    std::vector<std::size_t> result;
    for (std::size_t i = index + 1; i < objects.size(); ++i) {
        if (objects[i].parent == index) result.push_back(i);
    }
    return result;
}

} // namespace design

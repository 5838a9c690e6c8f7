/*
 * Keeps the guest objects in a map keyed by interface address, so a lookup is direct and every
 * scan runs in ascending address order. Entries are never erased, which lets released objects
 * still be found.
 */
#include "runtime/objects.h"

namespace runtime {

GuestObject& ObjectStore::add(GuestObject object) {
    const std::uint32_t address = object.address;
    // An object added at an address already in use replaces the earlier entry.
    return objects_.insert_or_assign(address, std::move(object)).first->second;
}

GuestObject* ObjectStore::find(std::uint32_t address) {
    const auto found = objects_.find(address);
    return found == objects_.end() ? nullptr : &found->second;
}

GuestObject* ObjectStore::formOfSink(std::uint32_t sinkAddress, std::uint32_t* sinkOffset) {
    for (auto& [address, object] : objects_) {
        // This scan is linear; each form at or below the sink address is tried, and the first one,
        // by address, whose sinks contain the offset is returned.
        if (object.kind != ObjectKind::Form || sinkAddress < address) continue;
        const std::uint32_t offset = sinkAddress - address;
        if (object.sinks.count(offset)) {
            if (sinkOffset) *sinkOffset = offset;
            return &object;
        }
    }
    return nullptr;
}

std::vector<GuestObject*> ObjectStore::loadedForms() {
    std::vector<GuestObject*> forms;
    for (auto& [address, object] : objects_)
        if (object.kind == ObjectKind::Form && object.loaded) forms.push_back(&object);
    return forms;
}

} // namespace runtime

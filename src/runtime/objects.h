#pragma once
// The objects the library creates in guest memory: `Global` and forms. Each is an interface
// pointer to a word holding its method table's address; every method table entry is a stub
// served by the host. Reference counts and what the object stands for are kept host-side.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pictures/decode.h"

namespace runtime {

// Byte offsets in the form object's memory.
namespace form_layout {
constexpr std::uint32_t kFirstSink = 0x34; // event sinks, one word per control-table record
constexpr std::uint32_t kSinkCount = 9;
constexpr std::uint32_t kSize = kFirstSink + 4 * kSinkCount;
} // namespace form_layout

enum class ObjectKind { Global, Form };

// A control of a form as the library keeps it: its stored properties and, for the rest, its
// class's defaults, resolved by whoever creates the form.
struct Control {
    std::string name;
    std::uint8_t classCode = 0;
    std::uint16_t controlId = 0;
    std::uint32_t sinkOffset = 0; // 0 when no control record names the control
    std::uint32_t eventTable = 0;
    std::map<std::string, std::string> properties; // property name -> value as text
    // Decoded pictures by property name; a picture stored twice is decoded once and shared.
    std::map<std::string, std::shared_ptr<const pictures::DecodedPicture>> pictures;
};

struct GuestObject {
    ObjectKind kind = ObjectKind::Form;
    std::uint32_t address = 0; // the interface pointer
    std::uint32_t references = 0;
    bool alive = true;   // false once the last reference is released
    bool loaded = false; // forms: until unloaded
    std::string name;
    std::vector<Control> controls;                // forms: the form's own record first
    std::map<std::uint32_t, std::uint32_t> sinks; // sink offset -> control record
};

class ObjectStore {
  public:
    GuestObject& add(GuestObject object);
    // The object whose interface pointer this is, alive or not; null for an unknown address.
    GuestObject* find(std::uint32_t address);
    // The form owning an event sink's address, and the sink's offset in it.
    GuestObject* formOfSink(std::uint32_t sinkAddress, std::uint32_t* sinkOffset);
    std::vector<GuestObject*> loadedForms();

  private:
    std::map<std::uint32_t, GuestObject> objects_;
};

} // namespace runtime

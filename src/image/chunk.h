#pragma once
// A chunk of an image: a run of bytes that knows its size and alignment, names places inside
// itself, and refers to other named places by name. References stay symbolic until layout
// gives every place its address; then the chunk writes itself.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <asmjit/x86.h>

#include "image/guid.h"

namespace image {

using Bytes = std::vector<std::uint8_t>;

// Gives the final address of a named place.
using AddressOf = std::function<std::uint32_t(const std::string&)>;

enum class ReferenceKind {
    Absolute32,      // the place's address (the image loads at its preferred base)
    ImageRelative32, // the place's address less the image base (an RVA)
};

struct Reference {
    std::uint32_t offset; // of the 32-bit field within the chunk
    ReferenceKind kind;
    std::string target;
    std::int32_t addend;
};

struct Label {
    std::string name;
    std::uint32_t offset;
};

class CodeWriter;

class Chunk {
  public:
    explicit Chunk(std::string name, std::uint32_t alignment = 4);

    // Code: the emitter runs once to learn the size and once more with the final addresses.
    using Emitter = std::function<void(CodeWriter&)>;
    static Chunk code(std::string name, Emitter emitter, std::uint32_t alignment = 1);

    // A chunk with no file bytes that takes address space only (a zeroed data area).
    static Chunk reserved(std::string name, std::uint32_t size, std::uint32_t alignment = 4);

    Chunk& u8(std::uint8_t value);
    Chunk& u16(std::uint16_t value);
    Chunk& u32(std::uint32_t value);
    Chunk& bytes(std::span<const std::uint8_t> data);
    Chunk& zeros(std::uint32_t count);
    Chunk& text(std::string_view chars); // the characters and one NUL
    Chunk& guid(std::string_view braced);
    Chunk& address(std::string target, std::int32_t addend = 0);
    Chunk& rva(std::string target, std::int32_t addend = 0);
    Chunk& label(std::string name);                         // names the current end of the chunk
    Chunk& labelAt(std::string name, std::uint32_t offset); // names a place inside the chunk
    Chunk& alignTo(std::uint32_t boundary);                 // zero bytes up to the boundary
    // Checks that the next field starts at this offset: records are written against their
    // tables, and a slip shows at build time.
    Chunk& at(std::uint32_t offset);
    // Overwrites a little-endian word written earlier (a length known only later).
    Chunk& patchU16(std::uint32_t offset, std::uint16_t value);
    Chunk& patchU32(std::uint32_t offset, std::uint32_t value);

    const std::string& name() const { return name_; }
    std::uint32_t alignment() const { return alignment_; }
    std::uint32_t size() const;
    bool hasFileBytes() const { return !reservedOnly_; }
    const std::vector<Label>& labels() const { return labels_; }

    // Writes the final bytes once every place has its address.
    void writeTo(std::span<std::uint8_t> out, std::uint32_t address, std::uint32_t imageBase,
                 const AddressOf& addressOf) const;

  private:
    std::string name_;
    std::uint32_t alignment_;
    Bytes bytes_;
    std::vector<Reference> references_;
    std::vector<Label> labels_;
    Emitter emitter_;
    std::uint32_t reservedSize_ = 0;
    bool reservedOnly_ = false;
};

// What a code emitter sees: the assembler and the addresses of named places.
class CodeWriter {
  public:
    CodeWriter(asmjit::x86::Assembler& assembler, const AddressOf& addressOf,
               std::vector<Label>& labels)
        : a(assembler), addressOf_(addressOf), labels_(labels) {}

    asmjit::x86::Assembler& a;

    std::uint32_t address(const std::string& name) const { return addressOf_(name); }
    // Names the current position of the code.
    void place(const std::string& name);
    // Branches to a named place, always in the 5-byte rel32 form so the size never changes.
    void callTo(const std::string& name);
    void jumpTo(const std::string& name);

  private:
    const AddressOf& addressOf_;
    std::vector<Label>& labels_;
};

} // namespace image

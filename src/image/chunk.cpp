/*
 * Builds the named pieces of the image and writes them once addresses are known. A Chunk holds
 * data fields appended in order, with named places and zeroed 32-bit references to other places,
 * or only a reserved size, or machine code from an emitter. Code is assembled twice: first with
 * every name at one sizing address, to fix its length and places for layout, then in writeTo at
 * its final address. The second run must give the same length.
 */
#include "image/chunk.h"

#include <asmjit/x86.h>

#include <stdexcept>

namespace image {
namespace {

// Any address in the image needs a full 32-bit field, so code sized with this stand-in address
// has the same length as code written with the final ones.
constexpr std::uint32_t kSizingAddress = 0x00400000;

// Keeps only the first assembler error, so that emitCode can finish all its steps and then throw
// once with that message.
class RecordingErrorHandler : public asmjit::ErrorHandler {
  public:
    void handleError(asmjit::Error, const char* message, asmjit::BaseEmitter*) override {
        if (first.empty()) first = message;
    }
    std::string first;
};

struct EmittedCode {
    Bytes bytes;
    std::vector<Label> labels;
};

// Assembles the emitter's code for 32-bit x86 as if it starts at base, with addressOf giving the
// CodeWriter the addresses of named places. The places that CodeWriter::place records come back as
// offsets from the start.
EmittedCode emitCode(const std::string& name, const Chunk::Emitter& emitter, std::uint32_t base,
                     const AddressOf& addressOf) {
    asmjit::CodeHolder holder;
    RecordingErrorHandler errors;
    holder.init(asmjit::Environment(asmjit::Arch::kX86), base);
    holder.setErrorHandler(&errors);
    asmjit::x86::Assembler assembler(&holder);
    EmittedCode out;
    CodeWriter writer(assembler, addressOf, out.labels);
    emitter(writer);
    holder.flatten();
    holder.resolveUnresolvedLinks();
    holder.relocateToBase(base);
    // Checked only after relocation, so an error from any step, emitting included, is reported.
    if (!errors.first.empty())
        throw std::runtime_error("cannot assemble " + name + ": " + errors.first);
    out.bytes.resize(holder.codeSize());
    holder.copyFlattenedData(out.bytes.data(), out.bytes.size());
    return out;
}

} // namespace

void CodeWriter::place(const std::string& name) {
    labels_.push_back({name, static_cast<std::uint32_t>(a.offset())});
}

// The long_ prefix forces the 32-bit displacement form, so the length does not depend on the
// target's distance. Otherwise the sizing run and the final run could differ in size and writeTo
// would throw.
void CodeWriter::callTo(const std::string& name) {
    a.long_().call(asmjit::imm(static_cast<std::uint64_t>(address(name))));
}

void CodeWriter::jumpTo(const std::string& name) {
    a.long_().jmp(asmjit::imm(static_cast<std::uint64_t>(address(name))));
}

Chunk::Chunk(std::string name, std::uint32_t alignment)
    : name_(std::move(name)), alignment_(alignment) {
    // Rejects 0 and any value with more than one bit set: 6 & 5 is 4, while 8 & 7 is 0.
    if (alignment_ == 0 || (alignment_ & (alignment_ - 1)) != 0)
        throw std::invalid_argument("alignment of " + name_ + " is not a power of two");
}

// The sizing run's bytes give size() during layout, and its labels are the ones kept. The emitter
// is stored to run again in writeTo.
Chunk Chunk::code(std::string name, Emitter emitter, std::uint32_t alignment) {
    Chunk chunk(std::move(name), alignment);
    AddressOf sizing = [](const std::string&) { return kSizingAddress; };
    EmittedCode sized = emitCode(chunk.name_, emitter, kSizingAddress, sizing);
    chunk.bytes_ = std::move(sized.bytes);
    chunk.labels_ = std::move(sized.labels);
    chunk.emitter_ = std::move(emitter);
    return chunk;
}

// Has a size but no bytes: writeTo leaves its part of the output untouched.
Chunk Chunk::reserved(std::string name, std::uint32_t size, std::uint32_t alignment) {
    Chunk chunk(std::move(name), alignment);
    chunk.reservedOnly_ = true;
    chunk.reservedSize_ = size;
    return chunk;
}

std::uint32_t Chunk::size() const {
    return reservedOnly_ ? reservedSize_ : static_cast<std::uint32_t>(bytes_.size());
}

Chunk& Chunk::u8(std::uint8_t value) {
    bytes_.push_back(value);
    return *this;
}

Chunk& Chunk::u16(std::uint16_t value) {
    bytes_.push_back(static_cast<std::uint8_t>(value));
    bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
    return *this;
}

Chunk& Chunk::u32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return *this;
}

Chunk& Chunk::bytes(std::span<const std::uint8_t> data) {
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return *this;
}

Chunk& Chunk::zeros(std::uint32_t count) {
    bytes_.insert(bytes_.end(), count, 0);
    return *this;
}

Chunk& Chunk::text(std::string_view chars) {
    bytes_.insert(bytes_.end(), chars.begin(), chars.end());
    bytes_.push_back(0);
    return *this;
}

Chunk& Chunk::guid(std::string_view braced) {
    GuidBytes value = parseGuid(braced);
    return bytes(value);
}

Chunk& Chunk::address(std::string target, std::int32_t addend) {
    // The reference is recorded before the four zero bytes, so its offset is the start of the
    // field that writeTo fills.
    references_.push_back({size(), ReferenceKind::Absolute32, std::move(target), addend});
    return u32(0);
}

Chunk& Chunk::rva(std::string target, std::int32_t addend) {
    references_.push_back({size(), ReferenceKind::ImageRelative32, std::move(target), addend});
    return u32(0);
}

Chunk& Chunk::label(std::string name) {
    labels_.push_back({std::move(name), size()});
    return *this;
}

Chunk& Chunk::labelAt(std::string name, std::uint32_t offset) {
    if (offset > size()) throw std::out_of_range(name_ + ": place " + name + " past the end");
    labels_.push_back({std::move(name), offset});
    return *this;
}

Chunk& Chunk::alignTo(std::uint32_t boundary) {
    while (bytes_.size() % boundary != 0)
        bytes_.push_back(0);
    return *this;
}

// Writes nothing; it only checks that the next field starts at offset, so a record's layout is
// checked as it is built.
Chunk& Chunk::at(std::uint32_t offset) {
    if (size() != offset)
        throw std::logic_error(name_ + ": field expected at offset " + std::to_string(offset) +
                               " but the record is " + std::to_string(size()) + " bytes so far");
    return *this;
}

Chunk& Chunk::patchU16(std::uint32_t offset, std::uint16_t value) {
    if (offset + 2 > bytes_.size()) throw std::out_of_range(name_ + ": patch past the end");
    bytes_[offset] = static_cast<std::uint8_t>(value);
    bytes_[offset + 1] = static_cast<std::uint8_t>(value >> 8);
    return *this;
}

Chunk& Chunk::patchU32(std::uint32_t offset, std::uint32_t value) {
    if (offset + 4 > bytes_.size()) throw std::out_of_range(name_ + ": patch past the end");
    for (int i = 0; i < 4; ++i)
        bytes_[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return *this;
}

void Chunk::writeTo(std::span<std::uint8_t> out, std::uint32_t address, std::uint32_t imageBase,
                    const AddressOf& addressOf) const {
    if (reservedOnly_) return;
    if (out.size() < bytes_.size()) throw std::logic_error(name_ + ": no room to write");
    // Code is emitted again at its final address with the real addresses. A change of length would
    // move everything laid out after it, so it is an error.
    if (emitter_) {
        EmittedCode final = emitCode(name_, emitter_, address, addressOf);
        if (final.bytes.size() != bytes_.size())
            throw std::logic_error(name_ + ": code changed size between layout and writing");
        std::copy(final.bytes.begin(), final.bytes.end(), out.begin());
        return;
    }
    std::copy(bytes_.begin(), bytes_.end(), out.begin());
    for (const Reference& ref : references_) {
        // The addend is added modulo 2^32, so a negative addend subtracts. For an image-relative
        // reference, a target at 0x00401000 with imageBase 0x00400000 gives 0x1000. The value is
        // written little-endian at the reference's offset.
        std::uint32_t value = addressOf(ref.target) + static_cast<std::uint32_t>(ref.addend);
        if (ref.kind == ReferenceKind::ImageRelative32) value -= imageBase;
        for (int i = 0; i < 4; ++i)
            out[ref.offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

} // namespace image

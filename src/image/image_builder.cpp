/*
 * Turns the chunks added to each section into a PE32 file in two passes. The first pass gives each
 * non-empty section an RVA and a file offset, and each chunk an offset within its section. It
 * records every chunk name and label as an absolute address in places. The second pass lets every
 * chunk with file bytes write itself, resolving references through a lookup over those places. The
 * headers are written last, over the zeroed start of the file, because they need the final sizes
 * and the entry point's address. formatPlaceMap prints the places sorted by address.
 */
#include "image/image_builder.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace image {
namespace {

constexpr std::uint32_t kDosHeaderSize = 0x80; // DOS header and its stub program
constexpr std::uint32_t kCoffHeaderSize = 20;
constexpr std::uint32_t kOptionalHeaderSize = 224;
constexpr std::uint32_t kSectionHeaderSize = 40;
constexpr std::uint32_t kDataDirectoryCount = 16;

// Rounds up to a multiple of boundary: alignUp(0x1F0, 0x1000) is 0x1000, and alignUp(0x1000,
// 0x1000) stays 0x1000.
std::uint32_t alignUp(std::uint32_t value, std::uint32_t boundary) {
    return (value + boundary - 1) / boundary * boundary;
}

// Writes little-endian fields at a movable position. Because u8 goes through at(), a write past
// the buffer throws std::out_of_range instead of growing it, so the file must already have its
// final size.
class FileWriter {
  public:
    explicit FileWriter(Bytes& out) : out_(out) {}
    void seek(std::uint32_t offset) { at_ = offset; }
    void u8(std::uint8_t v) { out_.at(at_++) = v; }
    void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v));
        u8(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    void bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        for (std::size_t i = 0; i < size; ++i)
            u8(p[i]);
    }
    std::uint32_t offset() const { return at_; }

  private:
    Bytes& out_;
    std::uint32_t at_ = 0;
};

// The customary real-mode stub: prints a line and exits when started under DOS.
void writeDosHeader(FileWriter& w) {
    w.seek(0);
    w.bytes("MZ", 2);
    w.u16(0x90);   // bytes on the last page
    w.u16(3);      // pages
    w.u16(0);      // relocations
    w.u16(4);      // header size in paragraphs
    w.u16(0);      // minimum extra paragraphs
    w.u16(0xFFFF); // maximum extra paragraphs
    w.u16(0);      // SS
    w.u16(0xB8);   // SP
    w.u16(0);      // checksum
    w.u16(0);      // IP
    w.u16(0);      // CS
    w.u16(0x40);   // relocation table offset
    // The field at 0x3C points to the PE signature; the stub code starts right after the 64-byte
    // header.
    w.seek(0x3C);
    w.u32(kDosHeaderSize); // offset of the PE signature
    static const std::uint8_t stub[] = {0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09,
                                        0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21};
    static const char message[] = "This program cannot be run in DOS mode.\r\r\n$";
    w.seek(0x40);
    w.bytes(stub, sizeof stub);
    w.bytes(message, sizeof message - 1);
}

} // namespace

void ImageBuilder::add(SectionKind section, Chunk chunk) {
    sections_[static_cast<int>(section)].chunks.push_back(std::move(chunk));
}

void ImageBuilder::setDirectory(DataDirectory directory, std::string begin, std::string end) {
    directories_.push_back({directory, std::move(begin), std::move(end)});
}

BuiltImage ImageBuilder::build() const {
    // Holds, for each non-empty section, its RVA, its size in memory, its size and offset in the
    // file, and each chunk's offset from the section start, in the order of section->chunks.
    struct Placed {
        const Section* section;
        std::uint32_t rva = 0;
        std::uint32_t virtualSize = 0;
        std::uint32_t rawSize = 0;
        std::uint32_t rawOffset = 0;
        std::vector<std::uint32_t> chunkOffsets;
    };
    std::vector<Placed> placed;
    // Sections without chunks get no header and no address space, so the section count written
    // later counts only the others.
    for (const Section& section : sections_)
        if (!section.chunks.empty()) placed.push_back(Placed{&section, 0, 0, 0, 0, {}});

    // With three sections this is 0x80 + 4 + 20 + 224 + 3 × 40 = 0x1F0, which rounds up to 0x1000
    // bytes of headers.
    const std::uint32_t headersEnd = kDosHeaderSize + 4 + kCoffHeaderSize + kOptionalHeaderSize +
                                     kSectionHeaderSize * static_cast<std::uint32_t>(placed.size());
    const std::uint32_t sizeOfHeaders = alignUp(headersEnd, kFileAlignment);

    // Layout: addresses for every section and chunk, and the named places.
    BuiltImage out;
    // Sections start at the first section boundary after the headers. In the file they follow one
    // another, each rounded to the file alignment.
    std::uint32_t rva = alignUp(sizeOfHeaders, kSectionAlignment);
    std::uint32_t fileOffset = sizeOfHeaders;
    for (Placed& p : placed) {
        p.rva = rva;
        std::uint32_t offset = 0;
        bool fileBytes = false;
        for (const Chunk& chunk : p.section->chunks) {
            offset = alignUp(offset, chunk.alignment());
            p.chunkOffsets.push_back(offset);
            // Here rva is still this section's start, so a place's address is base + section RVA +
            // in-section offset. An empty name is skipped. A name used twice anywhere in the image
            // throws.
            auto name = [&](const std::string& n, std::uint32_t at) {
                if (n.empty()) return;
                if (!out.places.emplace(n, kImageBase + rva + at).second)
                    throw std::logic_error("place named twice: " + n);
            };
            name(chunk.name(), offset);
            for (const Label& label : chunk.labels())
                name(label.name, offset + label.offset);
            offset += chunk.size();
            // A section holding only reserved chunks gets no file bytes: its raw size and raw
            // offset stay 0, but its virtual size still takes address space.
            fileBytes = fileBytes || chunk.hasFileBytes();
        }
        p.virtualSize = offset;
        if (fileBytes) {
            p.rawSize = alignUp(offset, kFileAlignment);
            p.rawOffset = fileOffset;
            fileOffset += p.rawSize;
        }
        rva = alignUp(rva + offset, kSectionAlignment);
    }
    const std::uint32_t sizeOfImage = rva;

    // Looks names up in the finished place map. A reference to a name that was never placed throws
    // std::logic_error while chunks are written.
    AddressOf addressOf = [&out](const std::string& name) -> std::uint32_t {
        auto it = out.places.find(name);
        if (it == out.places.end()) throw std::logic_error("reference to unknown place: " + name);
        return it->second;
    };
    auto rvaOf = [&](const std::string& name) { return addressOf(name) - kImageBase; };

    // The file starts zeroed, so alignment gaps and the tail of each raw section stay zero.
    out.file.assign(fileOffset, 0);
    for (const Placed& p : placed) {
        for (std::size_t i = 0; i < p.section->chunks.size(); ++i) {
            const Chunk& chunk = p.section->chunks[i];
            if (!chunk.hasFileBytes()) continue;
            if (p.rawSize == 0) throw std::logic_error("file bytes in a section without any");
            // The chunk's file position and its load address add the same in-section offset, one
            // to the section's raw offset and the other to its RVA.
            std::uint32_t at = p.rawOffset + p.chunkOffsets[i];
            chunk.writeTo(std::span(out.file).subspan(at, chunk.size()),
                          kImageBase + p.rva + p.chunkOffsets[i], kImageBase, addressOf);
        }
    }

    // Sections are matched by their characteristics because empty sections are absent from placed.
    // A null result means that section has no chunks.
    auto findPlaced = [&](std::uint32_t characteristics) -> const Placed* {
        for (const Placed& p : placed)
            if (p.section->characteristics == characteristics) return &p;
        return nullptr;
    };
    const Placed* code = findPlaced(sections_[0].characteristics);
    const Placed* data = findPlaced(sections_[1].characteristics);
    const Placed* resources = findPlaced(sections_[2].characteristics);

    FileWriter w(out.file);
    writeDosHeader(w);
    w.seek(kDosHeaderSize);
    w.bytes("PE\0\0", 4);
    // COFF header.
    w.u16(0x014C); // i386
    w.u16(static_cast<std::uint16_t>(placed.size()));
    w.u32(0); // time stamp: fixed, so every build gives the same bytes
    w.u32(0); // symbol table
    w.u32(0); // symbols
    w.u16(kOptionalHeaderSize);
    // executable image, relocations stripped, line numbers and local symbols stripped, 32-bit
    w.u16(0x0001 | 0x0002 | 0x0004 | 0x0008 | 0x0100);
    // Optional header.
    w.u16(0x010B); // PE32
    w.u8(6);       // linker version
    w.u8(0);
    w.u32(code ? code->rawSize : 0);                                 // size of code
    w.u32(resources ? resources->rawSize : 0);                       // size of initialised data
    // The data section is counted as zeroed data, using its virtual size rounded up to the section
    // alignment.
    w.u32(data ? alignUp(data->virtualSize, kSectionAlignment) : 0); // size of zeroed data
    w.u32(entryPoint_.empty() ? 0 : rvaOf(entryPoint_));
    w.u32(code ? code->rva : 0); // base of code
    w.u32(data ? data->rva : 0); // base of data
    w.u32(kImageBase);
    w.u32(kSectionAlignment);
    w.u32(kFileAlignment);
    w.u16(4); // operating system version 4.0
    w.u16(0);
    w.u16(1); // image version 1.0
    w.u16(0);
    w.u16(4); // subsystem version 4.0
    w.u16(0);
    w.u32(0); // Win32 version value
    w.u32(sizeOfImage);
    w.u32(sizeOfHeaders);
    w.u32(0); // checksum, not required for an application
    w.u16(2); // Windows GUI
    w.u16(0); // DLL characteristics: no dynamic base, the image loads at its preferred base
    w.u32(0x00100000); // stack reserve
    w.u32(0x00001000); // stack commit
    w.u32(0x00100000); // heap reserve
    w.u32(0x00001000); // heap commit
    w.u32(0);          // loader flags
    w.u32(kDataDirectoryCount);
    // Directories that were never set stay zero from the zeroed file. Each set directory lands at
    // slot index × 8 (Import at +8) and holds the begin RVA and the byte distance to end.
    const std::uint32_t directoriesAt = w.offset();
    for (const Directory& d : directories_) {
        w.seek(directoriesAt + 8 * static_cast<std::uint32_t>(d.index));
        w.u32(rvaOf(d.begin));
        w.u32(addressOf(d.end) - addressOf(d.begin));
    }
    // setDirectory calls can leave the writer in any slot, so the section table must be positioned
    // past all 16 slots explicitly.
    w.seek(directoriesAt + 8 * kDataDirectoryCount);
    // Section table.
    for (const Placed& p : placed) {
        // Section names are copied into eight NUL-padded bytes.
        char name[8] = {};
        std::copy_n(p.section->name, std::char_traits<char>::length(p.section->name), name);
        w.bytes(name, 8);
        w.u32(p.virtualSize);
        w.u32(p.rva);
        w.u32(p.rawSize);
        w.u32(p.rawOffset);
        w.u32(0); // relocations
        w.u32(0); // line numbers
        // Relocation and line-number counts.
        w.u16(0);
        w.u16(0);
        w.u32(p.section->characteristics);
    }
    return out;
}

// Sorts by address, then by name on ties. Each place is written as its name followed by the
// address in eight uppercase hex digits.
std::string formatPlaceMap(const std::map<std::string, std::uint32_t>& places) {
    std::vector<std::pair<std::uint32_t, std::string>> byAddress;
    for (const auto& [name, address] : places)
        byAddress.emplace_back(address, name);
    std::sort(byAddress.begin(), byAddress.end());
    std::string text;
    char line[32];
    for (const auto& [address, name] : byAddress) {
        std::snprintf(line, sizeof line, " 0x%08X\n", address);
        text += name + line;
    }
    return text;
}

} // namespace image

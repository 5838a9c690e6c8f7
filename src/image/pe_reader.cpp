/*
 * Parses a PE32 image held in memory and reads from it by RVA. The constructor checks the DOS,
 * COFF and optional headers, the data directories and the section table. It throws PeError on the
 * first problem, naming the offending offset or value. The read helpers map an RVA either into the
 * headers or into one section's raw bytes, zero-filling anything past a section's file data.
 * imports() walks the import directory only through those helpers, so every descriptor, table
 * entry and name goes through the same bounds checks.
 */
#include "image/pe_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "text/quoted.h"

namespace image {

namespace {

// Only the 64-byte DOS header is needed; its field at 0x3C gives the offset of the PE signature.
constexpr std::uint32_t kDosHeaderSize = 0x40;
constexpr std::uint32_t kCoffHeaderSize = 20;
constexpr std::uint32_t kOptionalFixedSize = 96; // PE32 fields before the data directories
constexpr std::uint32_t kSectionHeaderSize = 40;
constexpr std::uint32_t kImportDescriptorSize = 20;
// Bounds that keep a hostile file from making the reader loop for long.
constexpr std::uint32_t kMaxImportLibraries = 1024;
constexpr std::uint32_t kMaxImportsPerLibrary = 65536;

// Formats uppercase hex with a 0x prefix for messages, such as 0x1000.
std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// These overloads turn each fmt argument into text: strings pass through unchanged, and numbers go
// through std::to_string.
std::string chunk(const std::string& text) {
    return text;
}
std::string chunk(const char* text) {
    return text;
}
template <typename Number> std::string chunk(Number value) {
    return std::to_string(value);
}

// Fills each "{}" of the pattern with the next argument.
template <typename... Args> std::string fmt(std::string_view pattern, const Args&... args) {
    // Every argument is converted to text up front. A "{}" left after the arguments run out is
    // copied literally, and extra arguments are dropped; for example, fmt("{} of {}", 3, "a")
    // gives "3 of a".
    const std::string chunks[] = {chunk(args)...};
    std::string text;
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}' &&
            next < sizeof...(Args)) {
            text += chunks[next++];
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}

bool isPowerOfTwo(std::uint32_t value) {
    // Clearing the lowest set bit leaves zero only for powers of two: 0x1000 & 0x0FFF is 0, but
    // 0x1800 & 0x17FF is 0x1000.
    return value != 0 && (value & (value - 1)) == 0;
}

// A range [offset, offset + size) inside a buffer of the given length, without overflow.
bool fits(std::uint64_t offset, std::uint64_t size, std::uint64_t length) {
    // Compares size with the room left instead of adding, so offset + size cannot wrap. For
    // example, offset 0xFFFFFFF0 with size 0x20 against length 0x100 already fails the first test.
    return offset <= length && size <= length - offset;
}

// Reads fixed-size fields of the file, each checked against its end.
class FileCursor {
  public:
    explicit FileCursor(std::span<const std::uint8_t> file) : file_(file) {}

    // u16 and u32 do no checking of their own, so every read must be covered by an earlier
    // require.
    void require(std::uint32_t offset, std::uint32_t size, const char* what) const {
        if (!fits(offset, size, file_.size()))
            throw PeError(fmt("file truncated: {} at file offset {} needs {} bytes, the "
                              "file has {}",
                              what, hex(offset), size, file_.size()));
    }
    std::uint16_t u16(std::uint32_t offset) const {
        std::uint16_t value;
        std::memcpy(&value, file_.data() + offset, 2);
        return value;
    }
    std::uint32_t u32(std::uint32_t offset) const {
        std::uint32_t value;
        std::memcpy(&value, file_.data() + offset, 4);
        return value;
    }

  private:
    std::span<const std::uint8_t> file_;
};

} // namespace

PeFile::PeFile(std::span<const std::uint8_t> file) : file_(file) {
    readHeaders();
}

void PeFile::readHeaders() {
    FileCursor in(file_);
    if (file_.empty()) throw PeError("file is empty");
    if (file_.size() < 2 || file_[0] != 'M' || file_[1] != 'Z')
        throw PeError("not an executable: no MZ signature");
    in.require(0, kDosHeaderSize, "DOS header");
    // The PE signature may sit anywhere the DOS header says; require confirms its four bytes lie
    // in the file before the memcmp.
    const std::uint32_t peOffset = in.u32(0x3C);
    in.require(peOffset, 4, "PE signature");
    if (std::memcmp(file_.data() + peOffset, "PE\0\0", 4) != 0)
        throw PeError(fmt("bad PE signature at file offset {}", hex(peOffset)));

    const std::uint32_t coff = peOffset + 4;
    in.require(coff, kCoffHeaderSize, "COFF header");
    machine_ = in.u16(coff);
    const std::uint16_t sectionCount = in.u16(coff + 2);
    // Offsets 2, 16 and 18 of the COFF header hold the section count, the optional header size and
    // the characteristics.
    const std::uint16_t optionalSize = in.u16(coff + 16);
    characteristics_ = in.u16(coff + 18);

    const std::uint32_t optional = coff + kCoffHeaderSize;
    in.require(optional, 2, "optional header");
    magic_ = in.u16(optional);
    if (magic_ != pe::kMagicPe32)
        throw PeError(
            fmt("not a PE32 file: optional header magic {} (PE32 is 0x10B)", hex(magic_)));
    // The fixed part must exist before fields up to offset 92 are read. The next require checks
    // that the whole declared size lies in the file.
    if (optionalSize < kOptionalFixedSize)
        throw PeError(fmt("optional header too small: {} bytes", optionalSize));
    in.require(optional, optionalSize, "optional header");
    entryRva_ = in.u32(optional + 16);
    imageBase_ = in.u32(optional + 28);
    sectionAlignment_ = in.u32(optional + 32);
    fileAlignment_ = in.u32(optional + 36);
    sizeOfImage_ = in.u32(optional + 56);
    sizeOfHeaders_ = in.u32(optional + 60);
    subsystem_ = in.u16(optional + 68);
    dllCharacteristics_ = in.u16(optional + 70);
    const std::uint32_t directoryCount = in.u32(optional + 92);

    if (!isPowerOfTwo(sectionAlignment_))
        throw PeError(fmt("bad section alignment {}", hex(sectionAlignment_)));
    if (!isPowerOfTwo(fileAlignment_))
        throw PeError(fmt("bad file alignment {}", hex(fileAlignment_)));
    if (sizeOfImage_ == 0) throw PeError("size of image is 0");
    // The section table follows the optional header at its declared size, not at a fixed offset.
    const std::uint32_t sectionTable = optional + optionalSize;
    in.require(sectionTable, static_cast<std::uint32_t>(sectionCount) * kSectionHeaderSize,
               "section table");
    // read serves RVAs below sizeOfHeaders_ straight from the file, and this bound keeps those
    // reads inside it.
    if (sizeOfHeaders_ > file_.size() || sizeOfHeaders_ > sizeOfImage_)
        throw PeError(
            fmt("size of headers {} runs past the file or the image", hex(sizeOfHeaders_)));
    // At most 16 directories are allowed, and all must fit in the declared optional header: 96 + 8
    // × 16 = 224 bytes.
    if (directoryCount > 16 || kOptionalFixedSize + 8 * directoryCount > optionalSize)
        throw PeError(fmt("bad data directory count {}", directoryCount));
    // Each directory holds an RVA and a size. With fewer than 16, directory() returns a zero entry
    // for the rest.
    for (std::uint32_t i = 0; i < directoryCount; ++i) {
        const std::uint32_t at = optional + kOptionalFixedSize + 8 * i;
        directories_.push_back({in.u32(at), in.u32(at + 4)});
    }
    readSections(sectionTable, sectionCount);
}

void PeFile::readSections(std::uint32_t offset, std::uint16_t count) {
    FileCursor in(file_);
    in.require(offset, static_cast<std::uint32_t>(count) * kSectionHeaderSize, "section table");
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint32_t at = offset + i * kSectionHeaderSize;
        PeSection section;
        const char* rawName = reinterpret_cast<const char*>(file_.data() + at);
        // Names fill 8 bytes and carry a NUL only when shorter, so strnlen caps the length at 8.
        section.name.assign(rawName, strnlen(rawName, 8));
        section.virtualSize = in.u32(at + 8);
        section.virtualAddress = in.u32(at + 12);
        section.rawSize = in.u32(at + 16);
        section.rawPointer = in.u32(at + 20);
        section.characteristics = in.u32(at + 36);
        // Raw data is checked only when present, so a section without file bytes may have any raw
        // pointer.
        if (section.rawSize != 0 && !fits(section.rawPointer, section.rawSize, file_.size()))
            throw PeError(fmt("section {} data ({} bytes at file offset {}) runs past the "
                              "end of the file ({} bytes)",
                              text::quoted(section.name), section.rawSize, hex(section.rawPointer),
                              file_.size()));
        // Sections must lie between the end of the headers and the image size, which lets read
        // tell header bytes from section bytes.
        if (section.virtualAddress < sizeOfHeaders_ ||
            !fits(section.virtualAddress, section.loadedSize(), sizeOfImage_))
            throw PeError(fmt("section {} at RVA {} size {} lies outside the image "
                              "(headers {}, image size {})",
                              text::quoted(section.name), hex(section.virtualAddress),
                              hex(section.loadedSize()), hex(sizeOfHeaders_), hex(sizeOfImage_)));
        if (section.virtualAddress % sectionAlignment_ != 0)
            throw PeError(fmt("section {} at RVA {} is not aligned to {}",
                              text::quoted(section.name), hex(section.virtualAddress),
                              hex(sectionAlignment_)));
        // Sections must come in ascending RVA order. Each one is compared only with the one before
        // it, and starting inside that section counts as an overlap.
        if (!sections_.empty()) {
            const PeSection& previous = sections_.back();
            if (section.virtualAddress < previous.virtualAddress + previous.loadedSize())
                throw PeError(fmt("section {} overlaps section {}", text::quoted(section.name),
                                  text::quoted(previous.name)));
        }
        sections_.push_back(std::move(section));
    }
}

PeDirectoryEntry PeFile::directory(int index) const {
    // An index outside the directories read gives a zero entry, which callers treat as absent.
    if (index < 0 || static_cast<std::size_t>(index) >= directories_.size()) return {};
    return directories_[index];
}

const PeSection* PeFile::sectionAt(std::uint32_t rva) const {
    for (const PeSection& section : sections_)
        if (rva >= section.virtualAddress && rva - section.virtualAddress < section.loadedSize())
            return &section;
    return nullptr;
}

std::vector<std::uint8_t> PeFile::read(std::uint32_t rva, std::uint32_t size) const {
    // RVAs inside the headers map to the same file offset.
    if (fits(rva, size, sizeOfHeaders_)) {
        auto begin = file_.begin() + rva;
        return {begin, begin + size};
    }
    const PeSection* section = sectionAt(rva);
    if (section == nullptr) throw PeError(fmt("RVA {} lies in no section", hex(rva)));
    const std::uint32_t offset = rva - section->virtualAddress;
    if (!fits(offset, size, section->loadedSize()))
        throw PeError(fmt("{} bytes at RVA {} run past the end of section {}", size, hex(rva),
                          text::quoted(section->name)));
    std::vector<std::uint8_t> bytes(size, 0);
    // Bytes past the section's raw data read as zero. With rawSize 0x200, offset 0x1F0 and size
    // 0x20, 0x10 bytes are copied and 0x10 stay zero.
    if (offset < section->rawSize) {
        const std::uint32_t available = std::min(size, section->rawSize - offset);
        std::memcpy(bytes.data(), file_.data() + section->rawPointer + offset, available);
    }
    return bytes;
}

std::uint32_t PeFile::read32(std::uint32_t rva) const {
    // read throws unless all four bytes lie in the image, so value is always filled.
    const auto bytes = read(rva, 4);
    std::uint32_t value;
    std::memcpy(&value, bytes.data(), 4);
    return value;
}

std::uint16_t PeFile::read16(std::uint32_t rva) const {
    const auto bytes = read(rva, 2);
    std::uint16_t value;
    std::memcpy(&value, bytes.data(), 2);
    return value;
}

std::string PeFile::readText(std::uint32_t rva, std::uint32_t maxLength) const {
    std::string text;
    // Reads one byte at a time, so a string may run into a section's zero-filled tail. Up to
    // maxLength characters plus the NUL pass; with a maxLength of 256, a 257-character string
    // throws.
    for (std::uint32_t i = 0; i <= maxLength; ++i) {
        if (rva + i < rva) break; // wrapped around
        std::uint8_t byte;
        try {
            // Any failure of the single-byte read is reported as running off the section.
            byte = read(rva + i, 1)[0];
        } catch (const PeError&) {
            throw PeError(fmt("text at RVA {} runs off the end of its section", hex(rva)));
        }
        if (byte == 0) return text;
        text.push_back(static_cast<char>(byte));
    }
    throw PeError(fmt("text at RVA {} is longer than {} characters", hex(rva), maxLength));
}

std::vector<std::uint8_t> PeFile::readVa(std::uint32_t va, std::uint32_t size) const {
    // A VA maps to an RVA by subtracting imageBase_, as for an image loaded at its preferred base.
    if (va < imageBase_) throw PeError(fmt("address {} lies below the image", hex(va)));
    return read(va - imageBase_, size);
}

std::vector<PeImportedLibrary> PeFile::imports() const {
    std::vector<PeImportedLibrary> libraries;
    const PeDirectoryEntry directory = this->directory(pe::kDirectoryImport);
    // A zero RVA, or a missing import directory slot, means there are no imports.
    if (directory.rva == 0) return libraries;
    for (std::uint32_t index = 0;; ++index) {
        if (index == kMaxImportLibraries)
            throw PeError("import directory has no end: too many libraries");
        const std::uint32_t at = directory.rva + index * kImportDescriptorSize;
        const auto descriptor = read(at, kImportDescriptorSize);
        // An all-zero descriptor ends the list.
        if (std::all_of(descriptor.begin(), descriptor.end(), [](auto b) { return b == 0; })) break;
        // Reads the descriptor fields at 0, 12 and 16: the lookup table RVA, the library name RVA
        // and the address table RVA.
        auto field = [&](int offset) {
            std::uint32_t value;
            std::memcpy(&value, descriptor.data() + offset, 4);
            return value;
        };
        PeImportedLibrary library;
        try {
            library.name = readText(field(12), 256);
        } catch (const PeError& error) {
            throw PeError(fmt("import library name: {}", error.what()));
        }
        const std::uint32_t addressTable = field(16);
        // Without a lookup table the address table is walked instead.
        const std::uint32_t lookupTable = field(0) != 0 ? field(0) : addressTable;
        if (addressTable == 0)
            throw PeError(fmt("import of {} has no address table", text::quoted(library.name)));
        for (std::uint32_t i = 0;; ++i) {
            if (i == kMaxImportsPerLibrary)
                throw PeError(fmt("import table of {} has no end", text::quoted(library.name)));
            // Lookup and address table entries run in step at four bytes each, and a zero lookup
            // entry ends the routines.
            const std::uint32_t entry = read32(lookupTable + 4 * i);
            if (entry == 0) break;
            PeImport routine;
            routine.slotRva = addressTable + 4 * i;
            // The bytes are discarded; the call is made only for its bounds check.
            read(routine.slotRva, 4); // the slot itself must lie in the image
            // With the top bit set, the low 16 bits are the ordinal. Otherwise the entry is the
            // RVA of a 2-byte hint followed by the NUL-terminated name.
            if (entry & 0x80000000u) {
                routine.ordinal = static_cast<std::uint16_t>(entry & 0xFFFF);
            } else {
                try {
                    routine.hint = read16(entry);
                    routine.name = readText(entry + 2, 1024);
                } catch (const PeError& error) {
                    throw PeError(fmt("import {} of {}: name: {}", i, text::quoted(library.name),
                                      error.what()));
                }
            }
            library.routines.push_back(std::move(routine));
        }
        libraries.push_back(std::move(library));
    }
    return libraries;
}

} // namespace image

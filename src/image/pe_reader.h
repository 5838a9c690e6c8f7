#pragma once
// Reads a PE32 file from its bytes: headers, section table, import directory, resource tree and
// the bytes at any address of the loaded image. Every offset and size is checked before it is
// used; a malformed file fails with a PeError that names what is wrong.
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace image {

class PeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct PeDirectoryEntry {
    std::uint32_t rva = 0;
    std::uint32_t size = 0;
};

struct PeSection {
    std::string name;
    std::uint32_t virtualSize = 0;
    std::uint32_t virtualAddress = 0; // RVA
    std::uint32_t rawSize = 0;
    std::uint32_t rawPointer = 0;
    std::uint32_t characteristics = 0;

    // Bytes the section takes in the loaded image.
    std::uint32_t loadedSize() const { return virtualSize != 0 ? virtualSize : rawSize; }
};

struct PeImport {
    std::optional<std::uint16_t> ordinal; // set when imported by ordinal alone
    std::uint16_t hint = 0;               // by name only
    std::string name;                     // by name only
    std::uint32_t slotRva = 0;            // its import address table slot
};

struct PeImportedLibrary {
    std::string name;
    std::vector<PeImport> routines;
};

// A resource name or type: a number, or a UTF-16 text (held as its code units).
struct PeResourceId {
    std::optional<std::u16string> name;
    std::uint32_t id = 0;
};

struct PeResource {
    PeResourceId type;
    PeResourceId name;
    std::uint32_t language = 0;
    std::uint32_t dataRva = 0;
    std::uint32_t size = 0;
    std::uint32_t codePage = 0;
    std::vector<std::uint8_t> bytes;
};

namespace pe {
constexpr std::uint16_t kMachineI386 = 0x014C;
constexpr std::uint16_t kMagicPe32 = 0x010B;
constexpr int kDirectoryImport = 1;
constexpr int kDirectoryResource = 2;
constexpr int kDirectoryBaseRelocation = 5;
constexpr int kDirectoryImportAddressTable = 12;
constexpr std::uint32_t kSectionExecute = 0x20000000;
constexpr std::uint32_t kSectionRead = 0x40000000;
constexpr std::uint32_t kSectionWrite = 0x80000000;
} // namespace pe

// The file's bytes must outlive the reader.
class PeFile {
  public:
    explicit PeFile(std::span<const std::uint8_t> file);

    std::uint16_t machine() const { return machine_; }
    std::uint16_t characteristics() const { return characteristics_; }
    std::uint16_t magic() const { return magic_; }
    std::uint32_t imageBase() const { return imageBase_; }
    std::uint32_t entryRva() const { return entryRva_; }
    std::uint32_t sectionAlignment() const { return sectionAlignment_; }
    std::uint32_t fileAlignment() const { return fileAlignment_; }
    std::uint32_t sizeOfImage() const { return sizeOfImage_; }
    std::uint32_t sizeOfHeaders() const { return sizeOfHeaders_; }
    std::uint16_t subsystem() const { return subsystem_; }
    std::uint16_t dllCharacteristics() const { return dllCharacteristics_; }
    const std::vector<PeDirectoryEntry>& directories() const { return directories_; }
    PeDirectoryEntry directory(int index) const;
    const std::vector<PeSection>& sections() const { return sections_; }
    std::span<const std::uint8_t> file() const { return file_; }

    // The section whose loaded range holds the RVA, or null.
    const PeSection* sectionAt(std::uint32_t rva) const;

    // Bytes of the loaded image: the headers, or a section's file bytes with zeros past them.
    // Throws PeError when the range leaves the image or crosses into unmapped space.
    std::vector<std::uint8_t> read(std::uint32_t rva, std::uint32_t size) const;
    std::uint32_t read32(std::uint32_t rva) const;
    std::uint16_t read16(std::uint32_t rva) const;
    // An 8-bit text ending in NUL, at most maxLength characters.
    std::string readText(std::uint32_t rva, std::uint32_t maxLength = 4096) const;
    std::vector<std::uint8_t> readVa(std::uint32_t va, std::uint32_t size) const;

    std::vector<PeImportedLibrary> imports() const;
    std::vector<PeResource> resources() const;

  private:
    void readHeaders();
    void readSections(std::uint32_t offset, std::uint16_t count);

    std::span<const std::uint8_t> file_;
    std::uint16_t machine_ = 0;
    std::uint16_t characteristics_ = 0;
    std::uint16_t magic_ = 0;
    std::uint32_t imageBase_ = 0;
    std::uint32_t entryRva_ = 0;
    std::uint32_t sectionAlignment_ = 0;
    std::uint32_t fileAlignment_ = 0;
    std::uint32_t sizeOfImage_ = 0;
    std::uint32_t sizeOfHeaders_ = 0;
    std::uint16_t subsystem_ = 0;
    std::uint16_t dllCharacteristics_ = 0;
    std::vector<PeDirectoryEntry> directories_;
    std::vector<PeSection> sections_;
};

} // namespace image

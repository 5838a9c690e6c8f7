// The resource tree of a PE32 file: type, name and language directories, then data entries.
#include <cstring>
#include <string>

#include "image/pe_reader.h"

namespace image {

namespace {

constexpr std::uint32_t kDirectoryHeaderSize = 16;
constexpr std::uint32_t kEntrySize = 8;
constexpr std::uint32_t kDataEntrySize = 16;
constexpr std::uint32_t kSubdirectoryBit = 0x80000000u;
// A tree can name one subdirectory from many entries; this bounds what a hostile file costs.
constexpr std::size_t kMaxResources = 65536;

std::uint32_t u32At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    std::uint32_t value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

std::uint16_t u16At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    std::uint16_t value;
    std::memcpy(&value, bytes.data() + offset, 2);
    return value;
}

class ResourceTreeReader {
  public:
    ResourceTreeReader(const PeFile& file, std::uint32_t rootRva) : file_(file), root_(rootRva) {}

    std::vector<PeResource> read() {
        readDirectory(0, 0, {});
        return std::move(resources_);
    }

  private:
    struct Entry {
        PeResourceId id;
        std::uint32_t target; // offset from the tree's root, subdirectory bit cleared
        bool subdirectory;
    };

    // level 0: types, 1: names, 2: languages.
    void readDirectory(std::uint32_t offset, int level, PeResource path) {
        const auto header = readTree(offset, kDirectoryHeaderSize, "resource directory");
        const std::uint32_t count = u16At(header, 12) + u16At(header, 14);
        const auto entries = readTree(offset + kDirectoryHeaderSize, count * kEntrySize,
                                      "resource directory entries");
        for (std::uint32_t i = 0; i < count; ++i) {
            const Entry entry = readEntry(entries, i);
            if (entry.subdirectory != (level < 2))
                throw PeError("resource tree: entry at level " + std::to_string(level + 1) +
                              (entry.subdirectory ? " names a directory where data belongs"
                                                  : " names data where a directory belongs"));
            PeResource next = path;
            if (level == 0) next.type = entry.id;
            if (level == 1) next.name = entry.id;
            if (level == 2) {
                next.language = entry.id.id;
                readData(entry.target, std::move(next));
            } else {
                readDirectory(entry.target, level + 1, std::move(next));
            }
        }
    }

    Entry readEntry(const std::vector<std::uint8_t>& entries, std::uint32_t index) {
        const std::uint32_t nameField = u32At(entries, index * kEntrySize);
        const std::uint32_t offsetField = u32At(entries, index * kEntrySize + 4);
        Entry entry;
        if (nameField & kSubdirectoryBit) {
            const std::uint32_t at = nameField & ~kSubdirectoryBit;
            const auto length = u16At(readTree(at, 2, "resource name"), 0);
            const auto units = readTree(at + 2, 2u * length, "resource name");
            std::u16string name(length, u'\0');
            std::memcpy(name.data(), units.data(), units.size());
            entry.id.name = std::move(name);
        } else {
            entry.id.id = nameField;
        }
        entry.subdirectory = (offsetField & kSubdirectoryBit) != 0;
        entry.target = offsetField & ~kSubdirectoryBit;
        return entry;
    }

    void readData(std::uint32_t offset, PeResource resource) {
        if (resources_.size() == kMaxResources) throw PeError("resource tree has too many entries");
        const auto entry = readTree(offset, kDataEntrySize, "resource data entry");
        resource.dataRva = u32At(entry, 0);
        resource.size = u32At(entry, 4);
        resource.codePage = u32At(entry, 8);
        try {
            resource.bytes = file_.read(resource.dataRva, resource.size);
        } catch (const PeError& error) {
            throw PeError(std::string("resource data: ") + error.what());
        }
        resources_.push_back(std::move(resource));
    }

    std::vector<std::uint8_t> readTree(std::uint32_t offset, std::uint32_t size, const char* what) {
        if (root_ + offset < root_) throw PeError(std::string(what) + " lies outside the image");
        try {
            return file_.read(root_ + offset, size);
        } catch (const PeError& error) {
            throw PeError(std::string(what) + ": " + error.what());
        }
    }

    const PeFile& file_;
    std::uint32_t root_;
    std::vector<PeResource> resources_;
};

} // namespace

std::vector<PeResource> PeFile::resources() const {
    const PeDirectoryEntry directory = this->directory(pe::kDirectoryResource);
    if (directory.rva == 0) return {};
    return ResourceTreeReader(*this, directory.rva).read();
}

} // namespace image

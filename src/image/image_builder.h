#pragma once
// Lays out the chunks of a PE32 image for i386 and writes the file. Layout first: every
// section's chunks receive their addresses; then every chunk writes itself with the final
// addresses of the places it refers to.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "image/chunk.h"

namespace image {

constexpr std::uint32_t kImageBase = 0x00400000;
constexpr std::uint32_t kSectionAlignment = 0x1000;
constexpr std::uint32_t kFileAlignment = 0x1000;

enum class SectionKind { Code, Data, Resources };

enum class DataDirectory : int { Import = 1, Resource = 2, ImportAddressTable = 12 };

struct BuiltImage {
    Bytes file;
    std::map<std::string, std::uint32_t> places; // every named place and its address
};

class ImageBuilder {
  public:
    // Adds a chunk at the end of a section. Chunks keep the order in which they are added.
    void add(SectionKind section, Chunk chunk);
    void setEntryPoint(std::string place) { entryPoint_ = std::move(place); }
    // A data directory spans from one named place to another.
    void setDirectory(DataDirectory directory, std::string begin, std::string end);

    BuiltImage build() const;

  private:
    struct Section {
        const char* name;
        std::uint32_t characteristics;
        std::vector<Chunk> chunks;
    };
    struct Directory {
        DataDirectory index;
        std::string begin;
        std::string end;
    };

    Section sections_[3] = {
        {".text", 0x60000020, {}}, // code, executable, readable
        {".data", 0xC0000080, {}}, // zeroed data, readable, writable, no file bytes
        {".rsrc", 0x40000040, {}}, // initialised data, readable
    };
    std::string entryPoint_;
    std::vector<Directory> directories_;
};

// Writes the named places, one "name 0xADDRESS" line each in address order, for tests and
// for reading a trace against the image.
std::string formatPlaceMap(const std::map<std::string, std::uint32_t>& places);

} // namespace image

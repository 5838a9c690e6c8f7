/*
 * Loads the built executable's bytes, builds a PE reader from them, and parses the map file next
 * to it, which holds whitespace-separated pairs of a name and a hexadecimal address, into a sorted
 * lookup. All reading happens in the constructor, so a missing file throws before a test gets the
 * object. bytes_ is declared before pe_, so it is filled first. Copying is deleted.
 */
#pragma once
// The built Tolvane.exe for tests: its bytes, a PE reader over them, and the map of named
// places that the builder writes beside it.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/pe_reader.h"

namespace testsupport {

inline std::vector<std::uint8_t> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    // The istreambuf_iterator pair reads the whole file without skipping whitespace.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class BuiltExecutable {
  public:
    explicit BuiltExecutable(const std::string& path = TOLVANE_EXE)
        : bytes_(readFileBytes(path)), pe_(bytes_) {
        // Replaces the last four characters with ".map", so "…/Tolvane.exe" becomes
        // "…/Tolvane.map".
        std::string mapPath = path.substr(0, path.size() - 4) + ".map";
        std::ifstream map(mapPath);
        if (!map) throw std::runtime_error("cannot open " + mapPath);
        std::string name, address;
        while (map >> name >> address)
            places_[name] = static_cast<std::uint32_t>(std::stoul(address, nullptr, 16));
    }
    BuiltExecutable(const BuiltExecutable&) = delete;

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    const image::PeFile& pe() const { return pe_; }
    std::uint32_t place(const std::string& name) const {
        auto it = places_.find(name);
        // An unknown name throws rather than giving 0.
        if (it == places_.end()) throw std::runtime_error("no place named " + name);
        return it->second;
    }
    const std::map<std::string, std::uint32_t>& places() const { return places_; }
    std::vector<std::uint8_t> at(std::uint32_t address, std::uint32_t size) const {
        return pe_.readVa(address, size);
    }
    std::uint32_t word(std::uint32_t address) const {
        // Takes a virtual address and subtracts the image base to get the relative address that
        // read32 expects.
        return pe_.read32(address - pe_.imageBase());
    }

  private:
    std::vector<std::uint8_t> bytes_;
    image::PeFile pe_;
    std::map<std::string, std::uint32_t> places_;
};

} // namespace testsupport

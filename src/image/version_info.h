#pragma once
// A version resource (VS_VERSIONINFO) in the standard layout: the fixed part, a VarFileInfo
// block with one translation, then a StringFileInfo block with one string table.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "image/chunk.h"

namespace image {

struct VersionInfo {
    std::uint32_t fileVersionHigh, fileVersionLow;
    std::uint32_t productVersionHigh, productVersionLow;
    std::uint32_t flagsMask, flags;
    std::uint32_t operatingSystem, fileType, fileSubtype;
    std::uint32_t dateHigh, dateLow;
    std::uint16_t language, codePage;
    // Key and value pairs in the order they are stored (ASCII texts, stored as UTF-16).
    std::vector<std::pair<std::string, std::string>> strings;
};

Bytes versionResource(const VersionInfo& info);

} // namespace image

/*
 * Builds the executable's resource section from three entries: an icon group, the icon image taken
 * from the employee form's pictures, and the version information. iconGroup writes a one-entry
 * directory whose size field is taken from the icon bytes and whose last field is kIconName, which
 * is how the group points at the icon entry. The group must therefore be built from the same bytes
 * that are then stored as the icon.
 */
#include "app/resources.h"

#include "forms/employee/pictures.h"
#include "image/byte_output.h"
#include "image/resource_tree.h"
#include "image/version_info.h"

namespace app {
namespace {

using image::appendU16;
using image::appendU32;

constexpr std::uint16_t kIconType = 3;
constexpr std::uint16_t kIconGroupType = 14;
constexpr std::uint16_t kVersionType = 16;
constexpr std::uint16_t kIconName = 30001;
constexpr std::uint16_t kIconGroupName = 1;
constexpr std::uint16_t kVersionName = 1;
constexpr std::uint16_t kNeutral = 0;
constexpr std::uint16_t kEnglishUnitedStates = 0x0409;
constexpr std::uint32_t kUnicodeCodePage = 1200;

// Icon group 1: the directory and one entry that names icon 30001.
image::Bytes iconGroup(const image::Bytes& icon) {
    // Only the size field comes from icon; width, height, colour count, planes and bit depth are
    // written as fixed values.
    image::Bytes g;
    appendU16(g, 0);  // reserved
    appendU16(g, 1);  // resource kind: icon
    appendU16(g, 1);  // entries
    g.push_back(50);  // width
    g.push_back(50);  // height
    g.push_back(0);   // colour count: 256 or more
    g.push_back(0);   // reserved
    appendU16(g, 1);  // planes
    appendU16(g, 24); // bits per pixel
    appendU32(g, static_cast<std::uint32_t>(icon.size()));
    appendU16(g, kIconName);
    return g;
}

image::Bytes versionInformation() {
    image::VersionInfo v{};
    // The high word of a version sits in the upper 16 bits, so 0x00010000 is major 1, minor 0.
    v.fileVersionHigh = 0x00010000; // 1.0
    v.fileVersionLow = 0;           // .0.0
    v.productVersionHigh = 0x00010000;
    v.productVersionLow = 0;
    v.operatingSystem = 4; // 32-bit Windows
    v.fileType = 1;        // an application
    v.language = kEnglishUnitedStates;
    v.codePage = kUnicodeCodePage;
    v.strings = {
        {"ProductName", "Marvolen"},         {"FileVersion", "1.00"},
        {"ProductVersion", "1.00"},          {"InternalName", "Tolvane"},
        {"OriginalFilename", "Tolvane.exe"},
    };
    return image::versionResource(v);
}

} // namespace

image::Chunk applicationResources() {
    image::Bytes icon = employee::iconImage();
    // group is made while icon still holds its bytes; both are moved into the entry list below
    // only after that.
    image::Bytes group = iconGroup(icon);
    return image::resourceSection({
        {kIconGroupType, kIconGroupName, kNeutral, kUnicodeCodePage, std::move(group)},
        {kIconType, kIconName, kNeutral, kUnicodeCodePage, std::move(icon)},
        {kVersionType, kVersionName, kEnglishUnitedStates, kUnicodeCodePage, versionInformation()},
    });
}

} // namespace app

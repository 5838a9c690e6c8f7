/*
 * Builds the bytes of a resource section from numbered resources. It sorts them by type, name and
 * language, then groups them into a type, name and languages map. Before writing anything it works
 * out the offset of every directory in breadth-first order: root, type directories, name
 * directories, then one 16-byte data entry per resource. That way each entry can point forward to
 * the offset of its child. The data entries refer to each datum by its label through rva, and the
 * data is then placed after them under those labels, each aligned to four.
 */
#include "image/resource_tree.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>

namespace image {
namespace {

constexpr std::uint32_t kSubdirectory = 0x80000000;
constexpr std::uint32_t kDirectoryHeaderSize = 16;
constexpr std::uint32_t kEntrySize = 8;
constexpr std::uint32_t kDataEntrySize = 16;

// Every entry is written as a numbered one, so the named count is always 0 and all entries go into
// the id count.
void directoryHeader(Chunk& p, std::size_t idEntries) {
    p.u32(0)    // characteristics
        .u32(0) // time stamp
        .u16(0) // major version
        .u16(0) // minor version
        .u16(0) // named entries
        .u16(static_cast<std::uint16_t>(idEntries));
}

// For example, 3 entries take 16 + 3 * 8 = 40 bytes.
std::uint32_t directorySize(std::size_t entries) {
    return kDirectoryHeaderSize + kEntrySize * static_cast<std::uint32_t>(entries);
}

} // namespace

Chunk resourceSection(std::vector<Resource> resources) {
    // Sorting puts each directory's entries in ascending id order. It also makes index i match the
    // order of the data entries and data labels written below.
    std::sort(resources.begin(), resources.end(), [](const Resource& a, const Resource& b) {
        return std::tie(a.type, a.name, a.language) < std::tie(b.type, b.name, b.language);
    });
    // type -> name -> index of the resource (one language each name is all this needs, but
    // several are allowed).
    std::map<std::uint16_t, std::map<std::uint16_t, std::vector<std::size_t>>> tree;
    for (std::size_t i = 0; i < resources.size(); ++i) {
        auto& languages = tree[resources[i].type][resources[i].name];
        // After the sort, repeats of the same type, name and language are adjacent, so comparing
        // with the last index kept finds every duplicate.
        if (!languages.empty() && resources[languages.back()].language == resources[i].language)
            throw std::invalid_argument("resource defined twice");
        languages.push_back(i);
    }

    // Offsets, breadth first: root, type directories, name directories, data entries, data.
    std::uint32_t offset = directorySize(tree.size());
    std::map<std::uint16_t, std::uint32_t> typeAt;
    for (const auto& [type, names] : tree) {
        typeAt[type] = offset;
        offset += directorySize(names.size());
    }
    std::map<std::pair<std::uint16_t, std::uint16_t>, std::uint32_t> nameAt;
    for (const auto& [type, names] : tree)
        for (const auto& [name, languages] : names) {
            nameAt[{type, name}] = offset;
            offset += directorySize(languages.size());
        }
    const std::uint32_t dataEntriesAt = offset;

    Chunk p("Resources");
    directoryHeader(p, tree.size());
    for (const auto& [type, names] : tree)
        p.u32(type).u32(kSubdirectory | typeAt[type]);
    for (const auto& [type, names] : tree) {
        // Writing must visit directories in the same order as the offset pass above, or entries
        // would point at the wrong bytes.
        p.at(typeAt[type]);
        directoryHeader(p, names.size());
        for (const auto& [name, languages] : names)
            p.u32(name).u32(kSubdirectory | nameAt[{type, name}]);
    }
    for (const auto& [type, names] : tree)
        for (const auto& [name, languages] : names) {
            p.at(nameAt[{type, name}]);
            directoryHeader(p, languages.size());
            // Resource i's data entry lies at dataEntriesAt + 16 * i, since the data entries are
            // written below in sorted index order.
            for (std::size_t index : languages)
                p.u32(resources[index].language)
                    .u32(dataEntriesAt + kDataEntrySize * static_cast<std::uint32_t>(index));
        }
    p.at(dataEntriesAt);
    for (std::size_t i = 0; i < resources.size(); ++i)
        p.rva("Resources.data." + std::to_string(i))
            .u32(static_cast<std::uint32_t>(resources[i].data.size()))
            .u32(resources[i].codePage)
            .u32(0);
    for (std::size_t i = 0; i < resources.size(); ++i) {
        // Each datum starts on a multiple of four, but the size in its data entry counts only the
        // datum and not this padding.
        p.alignTo(4).label("Resources.data." + std::to_string(i)).bytes(resources[i].data);
    }
    p.label("Resources.end");
    return p;
}

} // namespace image

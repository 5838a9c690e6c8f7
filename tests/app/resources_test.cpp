// The executable's resources read back from Tolvane.exe: the icon group and its icon, the
// version information, and what independent readers make of them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "built_executable.h"
#include "forms/employee/pictures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads a little-endian 16-bit value; vector::at throws std::out_of_range past the end, so a short
// resource fails the test instead of reading beyond it. For example, bytes 0x31 0x75 give 0x7531,
// which is 30001.
std::uint16_t le16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8);
}
// Two 16-bit halves, low half first, so 28 1F 00 00 gives 8040.
std::uint32_t le32(const Bytes& b, std::size_t at) {
    return le16(b, at) | static_cast<std::uint32_t>(le16(b, at + 2)) << 16;
}

// Runs a shell command with standard error merged into standard output and returns everything it
// printed. A nonzero exit status records a failure but does not stop the test.
std::string run(const std::string& command) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    std::string out;
    char buf[4096];
    // fread returns 0 at the end of the output, which ends the loop.
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe))
        out.append(buf, n);
    int status = pclose(pipe);
    EXPECT_EQ(status, 0) << command << "\n" << out;
    return out;
}

// Returns the first resource whose numeric type matches; when none matches it throws, which fails
// the calling test.
const image::PeResource& find(const std::vector<image::PeResource>& all, std::uint32_t type) {
    for (const auto& r : all)
        if (r.type.id == type) return r;
    throw std::runtime_error("no resource of type " + std::to_string(type));
}

TEST(Resources, ExactlyTheThreeResourcesWithTheirIdentities) {
    testsupport::BuiltExecutable exe;
    auto all = exe.pe().resources();
    // The table below also fixes the order in which resources() must list them: type 3, then 14,
    // then 16.
    ASSERT_EQ(all.size(), 3u);
    struct Expected {
        std::uint32_t type, name, language, size;
    };
    const Expected table[] = {
        {3, 30001, 0, 8040}, // icon
        {14, 1, 0, 20},      // icon group
        {16, 1, 1033, 476},  // version information: the standard layout of its texts
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(all[i].type.name.has_value());
        EXPECT_FALSE(all[i].name.name.has_value());
        EXPECT_EQ(all[i].type.id, table[i].type);
        EXPECT_EQ(all[i].name.id, table[i].name);
        EXPECT_EQ(all[i].language, table[i].language);
        EXPECT_EQ(all[i].size, table[i].size);
        // Code page 1200 is UTF-16 little-endian.
        EXPECT_EQ(all[i].codePage, 1200u);
    }
    // The resource directory entry must be set and must point into the section named .rsrc.
    const auto dir = exe.pe().directory(image::pe::kDirectoryResource);
    EXPECT_NE(dir.rva, 0u);
    EXPECT_EQ(exe.pe().sectionAt(dir.rva)->name, ".rsrc");
}

TEST(Resources, IconGroupAgreesWithTheIcon) {
    testsupport::BuiltExecutable exe;
    auto all = exe.pe().resources();
    const Bytes& group = find(all, 14).bytes;
    const Bytes& icon = find(all, 3).bytes;
    // The group header is reserved 0, type 1, one entry; the entry holds width 50, height 50,
    // colour count 0, reserved 0, planes 1, bit count 24, the icon's byte size, and the icon's
    // resource name 30001.
    EXPECT_EQ(le16(group, 0), 0);
    EXPECT_EQ(le16(group, 2), 1);
    EXPECT_EQ(le16(group, 4), 1);
    EXPECT_EQ(group[6], 50);
    EXPECT_EQ(group[7], 50);
    EXPECT_EQ(group[8], 0);
    EXPECT_EQ(group[9], 0);
    EXPECT_EQ(le16(group, 10), 1);
    EXPECT_EQ(le16(group, 12), 24);
    EXPECT_EQ(le32(group, 14), icon.size());
    EXPECT_EQ(le16(group, 18), 30001);

    // 8040 = 40 header bytes + 8000 image bytes. The 8000 are 50 colour rows of 152 bytes (7600)
    // plus 50 mask rows of 8 bytes (400), because 50 one-bit pixels round up to 8 bytes.
    ASSERT_EQ(icon.size(), 8040u);
    EXPECT_EQ(le32(icon, 0), 40u);  // header size
    EXPECT_EQ(le32(icon, 4), 50u);  // width
    EXPECT_EQ(le32(icon, 8), 100u); // colour rows and mask rows
    EXPECT_EQ(le16(icon, 12), 1);
    EXPECT_EQ(le16(icon, 14), 24);
    EXPECT_EQ(le32(icon, 16), 0u); // no compression
    EXPECT_EQ(le32(icon, 20), 8000u);
    // Offsets 24 and 28 are the horizontal and vertical resolution fields, which must be equal.
    EXPECT_EQ(le32(icon, 24), 3780u);
    EXPECT_EQ(le32(icon, 28), 3780u);
    EXPECT_EQ(le32(icon, 32), 0u);
    EXPECT_EQ(le32(icon, 36), 0u);
    // Each row holds 50 pixels of 3 bytes (150), padded to 152 so that rows stay on 4-byte
    // boundaries.
    for (int row = 0; row < 50; ++row) { // 150 bytes of pixels and 2 zero bytes a row
        EXPECT_EQ(icon[40 + row * 152 + 150], 0);
        EXPECT_EQ(icon[40 + row * 152 + 151], 0);
    }
    // Past offset 7640 (40 + 7600) lies the one-bit mask, which must be all zero.
    for (std::size_t i = 40 + 7600; i < icon.size(); ++i)
        ASSERT_EQ(icon[i], 0) << "mask byte " << i;
    EXPECT_EQ(icon, employee::iconImage());
    // The form's icon file carries the same image after its directory and entry.
    Bytes file = employee::iconFile();
    // The icon file has a 6-byte directory and one 16-byte entry, so its image starts at offset
    // 22.
    EXPECT_EQ(Bytes(file.begin() + 22, file.end()), icon);
    // The first 18 bytes agree: the 6-byte header plus 12 entry bytes up to the byte size. After
    // that the file stores an image offset where the group stores the resource name.
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 18), Bytes(group.begin(), group.begin() + 18));
}

// One node of the version block, as the standard layout stores it.
struct VersionNode {
    // length counts the whole node with its children; valueLength counts bytes, or UTF-16 units
    // when type is 1.
    std::uint16_t length, valueLength, type;
    std::string key;
    Bytes value;
    std::vector<VersionNode> children;
};

// Reads a NUL-terminated UTF-16LE string, keeping the low byte of each unit, and sets *end just
// past the terminator. For example, 56 00 53 00 00 00 at 6 gives "VS" and *end = 12.
std::string narrow(const Bytes& b, std::size_t at, std::size_t* end) {
    std::string s;
    while (le16(b, at) != 0) {
        s.push_back(static_cast<char>(le16(b, at)));
        at += 2;
    }
    *end = at + 2;
    return s;
}

// Reads the three header words and the key, pads to 4, then takes the value, with type 1 meaning
// text counted in UTF-16 units. It then parses each child at the next 4-byte boundary until the
// node's length is used up. Example: the key "VS_VERSION_INFO" runs from 6 to 38, the value starts
// at 40, and 52 value bytes put the first child at 92.
VersionNode parseNode(const Bytes& b, std::size_t at) {
    VersionNode n;
    n.length = le16(b, at);
    n.valueLength = le16(b, at + 2);
    n.type = le16(b, at + 4);
    std::size_t p;
    n.key = narrow(b, at + 6, &p);
    // Rounds up to a multiple of 4, so 38 becomes 40 and 40 stays 40.
    p = (p + 3) & ~std::size_t{3};
    const std::size_t valueBytes = n.type == 1 ? n.valueLength * 2u : n.valueLength;
    n.value.assign(b.begin() + static_cast<long>(p), b.begin() + static_cast<long>(p + valueBytes));
    p += valueBytes;
    const std::size_t end = at + n.length;
    EXPECT_LE(end, b.size());
    while (true) {
        p = (p + 3) & ~std::size_t{3};
        // Padding after the last child can reach or pass end, and this check stops the loop there.
        if (p >= end) break;
        n.children.push_back(parseNode(b, p));
        p += n.children.back().length;
    }
    return n;
}

// Turns a text value into a string; end is not needed.
std::string text(const Bytes& utf16) {
    std::size_t end;
    return narrow(utf16, 0, &end);
}

TEST(Resources, VersionInformationInTheStandardLayout) {
    testsupport::BuiltExecutable exe;
    const auto all = exe.pe().resources();
    const Bytes& v = find(all, 16).bytes;
    VersionNode root = parseNode(v, 0);
    EXPECT_EQ(root.key, "VS_VERSION_INFO");
    EXPECT_EQ(root.length, v.size());
    // 52 bytes are the 13 32-bit words of the fixed block checked below, the first being its
    // signature.
    ASSERT_EQ(root.valueLength, 52);
    const std::uint32_t fixed[] = {0xFEEF04BD, 0x00010000, 0x00010000, 0, 0x00010000, 0, 0,
                                   0,          4,          1,          0, 0,          0};
    for (std::size_t i = 0; i < 13; ++i)
        EXPECT_EQ(le32(root.value, 4 * i), fixed[i]) << "fixed word " << i;

    ASSERT_EQ(root.children.size(), 2u);
    const VersionNode& var = root.children[0];
    const VersionNode& strings = root.children[1];
    EXPECT_EQ(var.key, "VarFileInfo"); // before StringFileInfo
    ASSERT_EQ(var.children.size(), 1u);
    EXPECT_EQ(var.children[0].key, "Translation");
    // The translation is two little-endian words, 0x0409 and 0x04B0, the same pair that names the
    // string table "040904B0".
    EXPECT_EQ(var.children[0].value, (Bytes{0x09, 0x04, 0xB0, 0x04}));

    EXPECT_EQ(strings.key, "StringFileInfo");
    ASSERT_EQ(strings.children.size(), 1u);
    const VersionNode& table = strings.children[0];
    EXPECT_EQ(table.key, "040904B0");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"ProductName", "Marvolen"},         {"FileVersion", "1.00"},
        {"ProductVersion", "1.00"},          {"InternalName", "Tolvane"},
        {"OriginalFilename", "Tolvane.exe"},
    };
    ASSERT_EQ(table.children.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(table.children[i].key, expected[i].first);
        EXPECT_EQ(text(table.children[i].value), expected[i].second);
        EXPECT_EQ(table.children[i].type, 1);
        // The count is in UTF-16 units and includes the NUL, so "Marvolen" gives 9.
        EXPECT_EQ(table.children[i].valueLength, expected[i].second.size() + 1);
    }
    // The lengths of the standard layout.
    EXPECT_EQ(var.length, 68);
    EXPECT_EQ(strings.length, 316);
    EXPECT_EQ(table.length, 280);
}

TEST(Resources, IndependentReadersAgree) {
    // The executable is checked by three outside tools: wrestool lists and extracts resources,
    // icotool reads the extracted group, and Python's pefile reads the string table.
    const std::string listing = run("wrestool -l " TOLVANE_EXE);
    EXPECT_NE(listing.find("--type=3 --name=30001 --language=0"), std::string::npos) << listing;
    EXPECT_NE(listing.find("--type=14 --name=1 --language=0"), std::string::npos) << listing;
    EXPECT_NE(listing.find("--type=16 --name=1 --language=1033"), std::string::npos) << listing;

    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "icons";
    // The directory is emptied first so that files left by an earlier run are not listed.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    run("wrestool -x --type=14 -o " + dir.string() + " " TOLVANE_EXE);
    std::string icons;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        icons += run("icotool -l " + entry.path().string());
    EXPECT_NE(icons.find("--width=50 --height=50 --bit-depth=24"), std::string::npos) << icons;

    const std::string version =
        run("/usr/bin/python3 -c \"import pefile; pe = pefile.PE('" TOLVANE_EXE "'); "
            "[print(k.decode(), v.decode()) for fi in pe.FileInfo[0] if hasattr(fi, 'StringTable') "
            "for t in fi.StringTable for k, v in t.entries.items()]\"");
    for (const char* line : {"ProductName Marvolen", "FileVersion 1.00", "ProductVersion 1.00",
                             "InternalName Tolvane", "OriginalFilename Tolvane.exe"})
        EXPECT_NE(version.find(line), std::string::npos) << version;
}

} // namespace

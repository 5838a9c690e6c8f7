// The image builder: layout, references resolved after layout, code sized once and written
// with its final addresses, and the PE headers that follow from the layout.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "image/image_builder.h"
#include "image/imports.h"

namespace {

// Uses at(), so reading past the file throws std::out_of_range. The top byte is widened before the
// shift by 24, because a byte promoted to int and shifted by 24 could exceed int's range.
std::uint32_t le32(const image::Bytes& b, std::size_t at) {
    return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 |
           static_cast<std::uint32_t>(b.at(at + 3)) << 24;
}
std::uint16_t le16(const image::Bytes& b, std::size_t at) {
    return b.at(at) | b.at(at + 1) << 8;
}

// A small image: a record pointing at code and at the data area, code branching to a record.
image::BuiltImage smallImage() {
    image::ImageBuilder builder;
    // "first" is imported by ordinal 7 and "second" by the name "Second". The objdump test finds
    // the ordinal entry as 80000007, with the top bit marking an ordinal.
    image::addImports(builder, "LIB.DLL", {{"first", 7, ""}, {"second", std::nullopt, "Second"}});
    image::Chunk record("Record");
    // Four words at offsets 0, 4, 8 and 12: a constant, Code's absolute address, Data.slot as an
    // image-relative address, and Data's address + 0x10. They are checked in that order below.
    record.u32(0x11111111).address("Code").rva("Data.slot").address("Data", 0x10);
    builder.add(image::SectionKind::Code, std::move(record));
    // The trailing 16 matches the check code % 16 == 0 in CodeBranchesLandOnTheirTargets.
    builder.add(image::SectionKind::Code, image::Chunk::code(
                                              "Code",
                                              [](image::CodeWriter& w) {
                                                  // nop takes one byte, so Code.target lands at code +
                                                  // 1. The jmp rel32 then runs from + 1 to + 6 and the
                                                  // call rel32 from + 6 to + 11.
                                                  w.a.nop();
                                                  w.place("Code.target");
                                                  w.jumpTo("Record");
                                                  w.callTo("stub.second");
                                              },
                                              16));
    // Reserves 0x9F8 bytes with no file bytes; HeadersFollowTheLayout finds a raw size of 0.
    image::Chunk data = image::Chunk::reserved("Data", 0x9F8);
    data.labelAt("Data.slot", 0x2D4);
    builder.add(image::SectionKind::Data, std::move(data));
    builder.setEntryPoint("Code");
    // Directory sizes come from the end label minus the start label. Import: 40 = two 20-byte
    // descriptors. Address table: 12 = three 4-byte slots.
    builder.setDirectory(image::DataDirectory::Import, "ImportDirectory", "ImportDirectory.end");
    builder.setDirectory(image::DataDirectory::ImportAddressTable, "ImportAddressTable",
                         "ImportAddressTable.end");
    return builder.build();
}

TEST(ImageBuilder, ResolvesAbsoluteAndImageRelativeReferences) {
    image::BuiltImage built = smallImage();
    const std::uint32_t record = built.places.at("Record");
    const std::size_t at = record - image::kImageBase; // .text's file offset equals its RVA here
    EXPECT_EQ(le32(built.file, at), 0x11111111u);
    EXPECT_EQ(le32(built.file, at + 4), built.places.at("Code"));
    // An image-relative value leaves out kImageBase, unlike the absolute addresses at + 4 and +
    // 12.
    EXPECT_EQ(le32(built.file, at + 8), built.places.at("Data") + 0x2D4 - image::kImageBase);
    EXPECT_EQ(le32(built.file, at + 12), built.places.at("Data") + 0x10);
}

TEST(ImageBuilder, CodeBranchesLandOnTheirTargets) {
    image::BuiltImage built = smallImage();
    const std::uint32_t code = built.places.at("Code");
    EXPECT_EQ(code % 16, 0u);
    EXPECT_EQ(built.places.at("Code.target"), code + 1);
    const std::size_t at = code - image::kImageBase;
    ASSERT_EQ(built.file.at(at + 1), 0xE9); // jmp rel32
    // A rel32 operand counts from the end of its instruction: code + 1 + 5 = code + 6.
    EXPECT_EQ(code + 6 + le32(built.file, at + 2), built.places.at("Record"));
    ASSERT_EQ(built.file.at(at + 6), 0xE8); // call rel32
    EXPECT_EQ(code + 11 + le32(built.file, at + 7), built.places.at("stub.second"));
    // The stub jumps through its address-table slot.
    const std::size_t stub = built.places.at("stub.second") - image::kImageBase;
    // FF 25 is jmp dword ptr [abs32], and the absolute operand is the slot's address.
    EXPECT_EQ(built.file.at(stub), 0xFF);
    EXPECT_EQ(built.file.at(stub + 1), 0x25);
    EXPECT_EQ(le32(built.file, stub + 2), built.places.at("iat.second"));
}

TEST(ImageBuilder, HeadersFollowTheLayout) {
    image::BuiltImage built = smallImage();
    const image::Bytes& f = built.file;
    // The word at 0x3C gives the offset of the PE signature. The COFF header follows the 4
    // signature bytes, and the optional header follows 20 bytes later.
    ASSERT_EQ(le32(f, 0x3C), 0x80u);
    EXPECT_EQ(std::memcmp(&f[0x80], "PE\0\0", 4), 0);
    const std::size_t coff = 0x84, opt = coff + 20;
    EXPECT_EQ(le16(f, coff), 0x014C);
    EXPECT_EQ(le16(f, coff + 2), 2);          // .text and .data
    EXPECT_TRUE(le16(f, coff + 18) & 0x0001); // relocations stripped
    EXPECT_EQ(le16(f, opt), 0x010B);
    EXPECT_EQ(le32(f, opt + 16), built.places.at("Code") - image::kImageBase); // entry
    EXPECT_EQ(le32(f, opt + 28), image::kImageBase);
    EXPECT_EQ(le16(f, opt + 68), 2); // GUI
    // The data directories start 96 bytes into the optional header, 8 bytes each: index 1 is
    // import, 5 is base relocation and 12 is the import address table.
    const std::size_t dirs = opt + 96;
    EXPECT_EQ(le32(f, dirs + 8 * 1), built.places.at("ImportDirectory") - image::kImageBase);
    EXPECT_EQ(le32(f, dirs + 8 * 1 + 4), 40u);  // one descriptor and the null one
    EXPECT_EQ(le32(f, dirs + 8 * 5), 0u);       // no relocation directory
    EXPECT_EQ(le32(f, dirs + 8 * 12 + 4), 12u); // two slots and the null one
    // The section table follows the 224-byte optional header. Each entry is 40 bytes, so .data is
    // the second entry.
    const std::size_t data = opt + 224 + 40;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[data])), ".data");
    EXPECT_EQ(le32(f, data + 8), 0x9F8u); // virtual size
    EXPECT_EQ(le32(f, data + 16), 0u);    // no file bytes
    EXPECT_EQ(le32(f, data + 20), 0u);
    // 0x3000 = 3 × 0x1000.
    EXPECT_EQ(le32(f, opt + 56), 0x3000u); // size of image: headers, .text, .data
    // The file ends after .text, because .data contributes no file bytes.
    EXPECT_EQ(f.size(), 0x2000u);
}

// Building twice must give identical bytes, so the layout cannot depend on anything but the input.
TEST(ImageBuilder, SameInputGivesTheSameBytes) {
    EXPECT_EQ(smallImage().file, smallImage().file);
}

TEST(ImageBuilder, LayoutMistakesAreRefused) {
    image::Chunk r("R");
    r.u32(1);
    // Writing at offset 8 of a 4-byte chunk throws at once.
    EXPECT_THROW(r.at(8), std::logic_error);

    image::ImageBuilder unknown;
    image::Chunk p("P");
    p.address("Nowhere");
    unknown.add(image::SectionKind::Code, std::move(p));
    // A reference to an unknown label is refused only when build() resolves references.
    EXPECT_THROW(unknown.build(), std::logic_error);

    image::ImageBuilder twice;
    twice.add(image::SectionKind::Code, image::Chunk("Same").u32(0));
    twice.add(image::SectionKind::Code, image::Chunk("Same").u32(0));
    // Two chunks with the same name are both accepted by add(); the duplicate is refused by
    // build().
    EXPECT_THROW(twice.build(), std::logic_error);
}

// An independent reader sees the same headers, imports and sections, and no relocations.
TEST(ImageBuilder, ObjdumpReadsTheSmallImage) {
    image::BuiltImage built = smallImage();
    const std::string path = testing::TempDir() + "small.exe";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(built.file.data()),
               static_cast<std::streamsize>(built.file.size()));
    // 2>&1 sends objdump's errors into out, so the pclose assertion can show them. The cross
    // objdump has to be on PATH.
    FILE* pipe = popen(("i686-w64-mingw32-objdump -p -h " + path + " 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[4096];
    // Reads until fread returns 0.
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe))
        out.append(buf, n);
    ASSERT_EQ(pclose(pipe), 0) << out;
    EXPECT_NE(out.find("pei-i386"), std::string::npos);
    EXPECT_NE(out.find("relocations stripped"), std::string::npos);
    EXPECT_NE(out.find("DLL Name: LIB.DLL"), std::string::npos);
    EXPECT_NE(out.find("80000007"), std::string::npos);
    EXPECT_NE(out.find("Second"), std::string::npos);
    EXPECT_NE(out.find(".text"), std::string::npos);
    EXPECT_NE(out.find(".data"), std::string::npos);
}

} // namespace

// The PE reader on malformed files (each fails with a message naming the fault, never reading
// out of bounds) and on the built executable, held against i686-w64-mingw32-objdump.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "image/pe_reader.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies v in host byte order into the file's little-endian fields.
void put16(Bytes& b, std::size_t at, std::uint16_t v) {
    std::memcpy(b.data() + at, &v, 2);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}

// A small valid PE32 file: headers in 0x200 bytes, one code section at RVA 0x1000 with 0x200 file
// bytes, one data section without file bytes, an import directory in the code section
// importing "A.DLL": ordinal 7 and "Run". Offsets are fixed so cases can break one field each.
namespace small {
// 0x80 + 4 + 20 + 224 = 0x178 is where the section table starts.
constexpr std::size_t kPe = 0x80;
constexpr std::size_t kCoff = kPe + 4;
constexpr std::size_t kOptional = kCoff + 20;
constexpr std::size_t kSections = kOptional + 224;
constexpr std::size_t kCode = 0x200; // file offset of the code section
// Each RVA maps to file offset 0x200 + (RVA - 0x1000), so the DLL name at 0x1070 is at 0x270.
constexpr std::uint32_t kImportRva = 0x1000;
constexpr std::uint32_t kLookupRva = 0x1040;
constexpr std::uint32_t kIatRva = 0x1050;
constexpr std::uint32_t kHintNameRva = 0x1060;
constexpr std::uint32_t kDllNameRva = 0x1070;

// 0x400 bytes: headers in the first 0x200 and .text's file bytes in the next 0x200. Everything not
// set stays zero, which ends every table.
Bytes make() {
    Bytes b(0x400, 0);
    b[0] = 'M';
    b[1] = 'Z';
    put32(b, 0x3C, kPe);
    std::memcpy(b.data() + kPe, "PE\0\0", 4);
    put16(b, kCoff, 0x14C);
    put16(b, kCoff + 2, 2);
    put16(b, kCoff + 16, 224);
    // 0x0103 sets relocations stripped (0x0001), executable (0x0002) and 32-bit machine (0x0100).
    // The executable test checks the first of these flags.
    put16(b, kCoff + 18, 0x0103);
    put16(b, kOptional, 0x10B);
    put32(b, kOptional + 16, 0x1100);   // entry
    put32(b, kOptional + 28, 0x400000); // image base
    put32(b, kOptional + 32, 0x1000);   // section alignment
    put32(b, kOptional + 36, 0x200);    // file alignment
    put32(b, kOptional + 56, 0x3000);   // size of image
    put32(b, kOptional + 60, 0x200);    // size of headers
    put16(b, kOptional + 68, 2);        // GUI
    // 16 is the most allowed; TooManyDirectories writes 17.
    put32(b, kOptional + 92, 16);       // directories
    put32(b, kOptional + 96 + 8, kImportRva);
    // 40 bytes: one 20-byte descriptor plus the null descriptor left as zeros.
    put32(b, kOptional + 96 + 12, 40);
    // .text
    std::memcpy(b.data() + kSections, ".text", 5);
    put32(b, kSections + 8, 0x200);
    put32(b, kSections + 12, 0x1000);
    put32(b, kSections + 16, 0x200);
    put32(b, kSections + 20, kCode);
    // The flags mark code that can be executed and read.
    put32(b, kSections + 36, 0x60000020);
    // .data: no file bytes
    std::memcpy(b.data() + kSections + 40, ".data", 5);
    put32(b, kSections + 40 + 8, 0x100);
    put32(b, kSections + 40 + 12, 0x2000);
    // The flags mark uninitialised data that can be read and written.
    put32(b, kSections + 40 + 36, 0xC0000080);
    // Import directory: one descriptor, then the null one.
    auto code = [](std::uint32_t rva) { return kCode + (rva - 0x1000); };
    // The lookup table goes at descriptor + 0, the name at + 12 and the address table at + 16.
    put32(b, code(kImportRva), kLookupRva);
    put32(b, code(kImportRva) + 12, kDllNameRva);
    put32(b, code(kImportRva) + 16, kIatRva);
    // The first entry is ordinal 7, marked by the top bit, and the second is the RVA of the hint
    // and name. The zero word after them ends each table.
    put32(b, code(kLookupRva), 0x80000007);
    put32(b, code(kLookupRva) + 4, kHintNameRva);
    put32(b, code(kIatRva), 0x80000007);
    put32(b, code(kIatRva) + 4, kHintNameRva);
    put16(b, code(kHintNameRva), 3);
    // Four bytes copy "Run" with its terminator, straight after the 2-byte hint.
    std::memcpy(b.data() + code(kHintNameRva) + 2, "Run", 4);
    std::memcpy(b.data() + code(kDllNameRva), "A.DLL", 6);
    return b;
}
} // namespace small

TEST(PeReader, ReadsTheSmallFile) {
    const Bytes bytes = small::make();
    const image::PeFile pe(bytes);
    EXPECT_EQ(pe.machine(), 0x14C);
    EXPECT_EQ(pe.imageBase(), 0x400000u);
    EXPECT_EQ(pe.entryRva(), 0x1100u);
    ASSERT_EQ(pe.sections().size(), 2u);
    EXPECT_EQ(pe.sections()[1].name, ".data");
    // Bytes with no file backing read back as zeros.
    EXPECT_EQ(pe.read(0x2000, 0x100), Bytes(0x100, 0)) << "no file bytes read as zeros";
    const auto imports = pe.imports();
    ASSERT_EQ(imports.size(), 1u);
    EXPECT_EQ(imports[0].name, "A.DLL");
    ASSERT_EQ(imports[0].routines.size(), 2u);
    EXPECT_EQ(imports[0].routines[0].ordinal, 7);
    EXPECT_EQ(imports[0].routines[0].slotRva, small::kIatRva);
    // The named routine has an empty ordinal.
    EXPECT_FALSE(imports[0].routines[1].ordinal);
    EXPECT_EQ(imports[0].routines[1].name, "Run");
    EXPECT_EQ(imports[0].routines[1].hint, 3);
    EXPECT_EQ(imports[0].routines[1].slotRva, small::kIatRva + 4);
    EXPECT_TRUE(pe.resources().empty());
}

// When duringImports is false, the PeFile constructor must throw. When it is true, the headers
// must be accepted and imports() must throw.
struct Malformed {
    const char* name;
    std::function<void(Bytes&)> damage;
    const char* expected; // part of the message
    bool duringImports = false;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Malformed& value, std::ostream* out) {
    *out << value.name;
}

class PeReaderRejects : public ::testing::TestWithParam<Malformed> {};

TEST_P(PeReaderRejects, WithAMessageNamingTheFault) {
    Bytes bytes = small::make();
    GetParam().damage(bytes);
    // Exactly sized, so ASan sees any read past the end.
    const auto heap = std::make_unique<std::uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), heap.get());
    const std::span<const std::uint8_t> view(heap.get(), bytes.size());
    try {
        const image::PeFile pe(view);
        // A case that expects a header failure stops here if the constructor accepts the file.
        ASSERT_TRUE(GetParam().duringImports) << "headers accepted";
        pe.imports();
        FAIL() << "imports accepted";
    } catch (const image::PeError& error) {
        // Only a substring of the message is compared.
        EXPECT_NE(std::string(error.what()).find(GetParam().expected), std::string::npos)
            << error.what();
    }
}

// Uses the same RVA-to-file mapping as the lambda in small::make.
constexpr std::size_t inCode(std::uint32_t rva) {
    return small::kCode + (rva - 0x1000);
}

// Each case damages one field of small::make(). For example, SectionDataPastTheFile ends at 0x300
// + 0x200 = 0x500, past the 0x400-byte file. SectionDataOffsetWraps adds 0xFFFFFF00 + 0x200, which
// wraps to 0x100 in 32 bits. SectionOutsideTheImage puts .data at 0x3000 to 0x3100, past the
// 0x3000 image size.
INSTANTIATE_TEST_SUITE_P(
    Files, PeReaderRejects,
    ::testing::Values(
        Malformed{"Empty", [](Bytes& b) { b.clear(); }, "empty"},
        Malformed{"OneByte", [](Bytes& b) { b.resize(1); }, "no MZ"},
        Malformed{"TruncatedDosHeader", [](Bytes& b) { b.resize(0x20); }, "DOS header"},
        Malformed{"TruncatedBeforeSignature", [](Bytes& b) { b.resize(small::kPe + 2); },
                  "PE signature"},
        Malformed{"TruncatedCoffHeader", [](Bytes& b) { b.resize(small::kCoff + 10); },
                  "COFF header"},
        Malformed{"TruncatedOptionalHeader", [](Bytes& b) { b.resize(small::kOptional + 50); },
                  "optional header"},
        Malformed{"TruncatedSectionTable", [](Bytes& b) { b.resize(small::kSections + 50); },
                  "section table"},
        Malformed{"NoMz", [](Bytes& b) { b[0] = 'X'; }, "MZ"},
        Malformed{"BadSignature", [](Bytes& b) { b[small::kPe + 1] = 'X'; }, "PE signature"},
        Malformed{"SignatureOffsetPastTheEnd", [](Bytes& b) { put32(b, 0x3C, 0xFFFFFFF0); },
                  "PE signature"},
        Malformed{"Pe32Plus", [](Bytes& b) { put16(b, small::kOptional, 0x20B); }, "not a PE32"},
        Malformed{"TinyOptionalHeader", [](Bytes& b) { put16(b, small::kCoff + 16, 64); },
                  "optional header too small"},
        Malformed{"TooManyDirectories", [](Bytes& b) { put32(b, small::kOptional + 92, 17); },
                  "data directory count"},
        Malformed{"BadAlignment", [](Bytes& b) { put32(b, small::kOptional + 32, 0x1001); },
                  "section alignment"},
        Malformed{"HeadersPastTheFile", [](Bytes& b) { put32(b, small::kOptional + 60, 0x10000); },
                  "size of headers"},
        Malformed{"SectionDataPastTheFile",
                  [](Bytes& b) { put32(b, small::kSections + 20, 0x300); },
                  "runs past the end of the file"},
        Malformed{"SectionDataOffsetWraps",
                  [](Bytes& b) { put32(b, small::kSections + 20, 0xFFFFFF00); },
                  "runs past the end of the file"},
        Malformed{"SectionOutsideTheImage",
                  [](Bytes& b) { put32(b, small::kSections + 40 + 12, 0x3000); },
                  "outside the image"},
        Malformed{"SectionsOverlap", [](Bytes& b) { put32(b, small::kSections + 8, 0x1800); },
                  "overlaps"},
        Malformed{"SectionNameWithControlBytes",
                  [](Bytes& b) {
                      // .text now runs from 0x1000 to 0x2800, past .data at 0x2000. Its name bytes
                      // are printed as \x escapes in the message, as the expected text shows.
                      put32(b, small::kSections + 8, 0x1800);
                      std::memcpy(b.data() + small::kSections + 40, "\x1B[2J\x07\x9B", 6);
                  },
                  R"(section "\x1B[2J\x07\x9B" overlaps section ".text")"},
        Malformed{"ImportDirectoryOutsideSections",
                  [](Bytes& b) { put32(b, small::kOptional + 96 + 8, 0x2F00); }, "no section",
                  true},
        Malformed{"ImportLibraryNameRunsOff",
                  [](Bytes& b) {
                      // Name RVA 0x11F0 is file offset 0x3F0. 'A' fills the rest of the file, so
                      // no terminator comes before the end.
                      put32(b, inCode(small::kImportRva) + 12, 0x11F0);
                      std::fill(b.begin() + inCode(0x11F0), b.end(), 'A');
                  },
                  "runs off the end", true},
        Malformed{"ImportRoutineNameRunsOff",
                  [](Bytes& b) {
                      // The hint at 0x3FC takes 2 bytes, leaving two 'A's and no terminator.
                      put32(b, inCode(small::kLookupRva) + 4, 0x11FC);
                      std::fill(b.begin() + inCode(0x11FC), b.end(), 'A');
                  },
                  "runs off the end", true},
        Malformed{"ImportNameOutsideTheImage",
                  [](Bytes& b) { put32(b, inCode(small::kLookupRva) + 4, 0x7FFFFFF0); },
                  "no section", true},
        Malformed{"LookupTableWithoutEnd",
                  [](Bytes& b) {
                      // The lookup table moves to 0x1100 (file 0x300), and every entry to the end
                      // of the file is ordinal 1. With no zero entry, the walk passes .text's end
                      // at 0x1200 into an RVA no section holds.
                      put32(b, inCode(small::kImportRva), 0x1100);
                      for (std::size_t i = inCode(0x1100); i < b.size(); i += 4)
                          put32(b, i, 0x80000001);
                  },
                  "no section", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The built executable ------------------------------------------------------------------------

Bytes readFile(const char* path) {
    // Gives an empty vector if the file cannot be opened.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string objdump(const char* flags) {
    const std::string command =
        std::string("i686-w64-mingw32-objdump ") + flags + " " + TOLVANE_EXE;
    // If popen fails, the loop below reads nothing and the searches fail. pclose runs when the
    // pointer is destroyed.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string text;
    std::array<char, 4096> buffer;
    while (pipe && fgets(buffer.data(), buffer.size(), pipe.get()))
        text += buffer.data();
    return text;
}

TEST(PeReaderOnTolvane, AgreesWithObjdump) {
    const Bytes bytes = readFile(TOLVANE_EXE);
    ASSERT_FALSE(bytes.empty());
    const image::PeFile pe(bytes);
    const std::string headers = objdump("-p");
    char line[128];
    // Matches objdump -p's layout: tabs and 8 zero-padded hex digits.
    std::snprintf(line, sizeof line, "ImageBase\t\t%08x", pe.imageBase());
    EXPECT_NE(headers.find(line), std::string::npos) << line;
    std::snprintf(line, sizeof line, "AddressOfEntryPoint\t%08x", pe.entryRva());
    EXPECT_NE(headers.find(line), std::string::npos) << line;
    std::snprintf(line, sizeof line, "SizeOfImage\t\t%08x", pe.sizeOfImage());
    EXPECT_NE(headers.find(line), std::string::npos) << line;
    EXPECT_EQ(pe.machine(), 0x14C);
    EXPECT_EQ(pe.magic(), 0x10B);
    EXPECT_TRUE(pe.characteristics() & 0x0001) << "relocations stripped";
    EXPECT_EQ(pe.directory(image::pe::kDirectoryBaseRelocation).rva, 0u);
    EXPECT_NE(headers.find("Entry 5 00000000 00000000 Base Relocation"), std::string::npos);

    const std::string sections = objdump("-h");
    for (const image::PeSection& section : pe.sections()) {
        SCOPED_TRACE(section.name);
        EXPECT_NE(section.name, ".reloc");
        // The name is padded to 13 columns, then the virtual size and the address, image base +
        // virtualAddress, as objdump -h prints them.
        std::snprintf(line, sizeof line, "%-13s %08x  %08x", section.name.c_str(),
                      section.virtualSize, pe.imageBase() + section.virtualAddress);
        EXPECT_NE(sections.find(line), std::string::npos) << line << "\n" << sections;
    }

    const auto imports = pe.imports();
    ASSERT_EQ(imports.size(), 1u);
    EXPECT_EQ(imports[0].name, "MSVBVM60.DLL");
    EXPECT_NE(headers.find("DLL Name: MSVBVM60.DLL"), std::string::npos);
    const std::vector<std::string> names = {"__vbaExceptHandler",   "__vbaNew2",
                                            "__vbaObjSetAddref",    "__vbaFreeObj",
                                            "__vbaHresultCheckObj", "EVENT_SINK_QueryInterface",
                                            "EVENT_SINK_AddRef",    "EVENT_SINK_Release"};
    // One ordinal import comes first, followed by the eight named ones.
    ASSERT_EQ(imports[0].routines.size(), 1 + names.size());
    EXPECT_EQ(imports[0].routines[0].ordinal, 100);
    // 80000064 is ordinal 100 with the ordinal flag set.
    EXPECT_NE(headers.find("80000064\t  100  <none>"), std::string::npos);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const image::PeImport& routine = imports[0].routines[i + 1];
        EXPECT_FALSE(routine.ordinal);
        EXPECT_EQ(routine.name, names[i]);
        EXPECT_NE(headers.find("  " + names[i] + "\n"), std::string::npos) << names[i];
        // The slots are consecutive 4-byte words, so the i-th named routine is at the first slot +
        // 4 × (i + 1).
        EXPECT_EQ(routine.slotRva, imports[0].routines[0].slotRva + 4 * (i + 1));
    }
    // Every resource reads back whole from its section.
    for (const image::PeResource& resource : pe.resources())
        EXPECT_EQ(resource.bytes.size(), resource.size);
}

} // namespace

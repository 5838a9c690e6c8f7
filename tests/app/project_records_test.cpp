// The project start-up records as built into Tolvane.exe, read from the entry point down through
// their pointers and held field by field against their tables, with the invariants across them.
#include <capstone/capstone.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "app/project_texts.h"
#include "built_executable.h"
#include "record_fields.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using testsupport::BuiltExecutable;

using namespace testsupport::fields;

// Gives the project name as a std::string, the form in which it is compared in the header, the
// ObjectTable and the RegistrationRecord.
std::string projectName() {
    return std::string(app::texts::kProjectName);
}

// The records, found the way the run-time library finds them: from the address that the entry
// point hands to the start routine, through the pointers.
struct Records {
    // Each field holds an absolute address read from the image, so the record offsets used below
    // are added to it directly.
    std::uint32_t header, info, objectTable, descriptor, listHead, list, listEntry, formTable,
        design, externalTable, externalObject, registration, library, dataArea;

    // The reads run in dependency order: the header from the push operand, then the header's
    // fields, then ProjectInfo's, then what those point to. A wrong opcode only adds a failure, so
    // the reads still go ahead and later checks fail on their values.
    explicit Records(const BuiltExecutable& exe) {
        const std::uint32_t entry = exe.pe().imageBase() + exe.pe().entryRva();
        const Bytes push = exe.at(entry, 5);
        // 0x68 is the opcode of push imm32, so the header's address is the four bytes right after
        // it, at entry + 1.
        EXPECT_EQ(push[0], 0x68) << "the entry point begins with push imm32";
        header = exe.word(entry + 1);
        info = exe.word(header + 0x30);
        formTable = exe.word(header + 0x4C);
        externalTable = exe.word(header + 0x50);
        registration = exe.word(header + 0x54);
        // The ObjectTable and the data area are reached through ProjectInfo, not through the
        // header.
        objectTable = exe.word(info + 0x004);
        dataArea = exe.word(info + 0x020);
        descriptor = exe.word(objectTable + 0x30);
        listHead = exe.word(objectTable + 0x08);
        list = exe.word(listHead + 0x10);
        listEntry = exe.word(list);
        design = exe.word(formTable + 0x48);
        externalObject = exe.word(externalTable + 4);
        // No field reached from the header leads to the LibraryRecord, so the first word at the
        // builder's ControlClassTable place is read instead.
        library = exe.word(exe.place("ControlClassTable")); // nothing else points to it
    }
};

// push imm32 and call rel32 take five bytes each, so ten bytes hold exactly two instructions and
// nothing past them is decoded.
TEST(EntryPoint, HandsTheProjectHeaderToTheStartRoutineAndNothingFollows) {
    BuiltExecutable exe;
    const std::uint32_t entry = exe.pe().imageBase() + exe.pe().entryRva();
    csh handle;
    ASSERT_EQ(cs_open(CS_ARCH_X86, CS_MODE_32, &handle), CS_ERR_OK);
    const Bytes code = exe.at(entry, 10);
    cs_insn* insn = nullptr;
    // The count of 2 caps decoding; a smaller n means the bytes do not decode as two instructions.
    const std::size_t n = cs_disasm(handle, code.data(), code.size(), entry, 2, &insn);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(std::string(insn[0].mnemonic) + " " + insn[0].op_str,
              "push " + hex(exe.place("ProjectHeader")));
    EXPECT_EQ(std::string(insn[1].mnemonic) + " " + insn[1].op_str,
              "call " + hex(exe.place("stub.StartRoutine")));
    // Freed with the count cs_disasm returned, before the handle is closed.
    cs_free(insn, n);
    cs_close(&handle);
}

TEST(ProjectHeader, HoldsItsFieldsAndFourTextsBackToBack) {
    BuiltExecutable exe;
    const Records r(exe);
    // The texts from 0x78: "Tolvane", "Marvolen", the empty help-file name, the project name.
    const std::uint32_t description = 0x78, executable = 0x80, help = 0x89, project = 0x8A;
    // The four text fields hold offsets from the header, not addresses. Traced: 0x78 + 7 + 1 =
    // 0x80, 0x80 + 8 + 1 = 0x89, the empty help name is one NUL up to 0x8A, and the eight-letter
    // project name with its NUL ends the record at 0x8A + 9 = 0x93.
    expectRecord(exe, "ProjectHeader", r.header, project + 9,
                 {bytes(0x00, {'V', 'B', '5', '!'}),
                  u16(0x04, 0x1FF0),
                  bytes(0x06, textBytes("*", 14)),
                  bytes(0x14, textBytes("~", 14)),
                  u16(0x22, 0x000A),
                  u32(0x24, 0x409),
                  u32(0x28, 0),
                  u32(0x2C, 0),
                  u32(0x30, r.info),
                  u32(0x34, 0x0130F01C),
                  u32(0x38, 0xFFFFFF00),
                  u32(0x3C, 0x8),
                  u32(0x40, 1),
                  u16(0x44, 1),
                  u16(0x46, 0),
                  u32(0x48, 0xE9),
                  address(0x4C, "FormTable"),
                  address(0x50, "ExternalTable"),
                  address(0x54, "RegistrationRecord"),
                  u32(0x58, description),
                  u32(0x5C, executable),
                  u32(0x60, help),
                  u32(0x64, project),
                  zeros(0x68, 16),
                  bytes(description, textBytes("Tolvane")),
                  bytes(executable, textBytes("Marvolen")),
                  bytes(help, textBytes("")),
                  bytes(project, textBytes(projectName()))});
}

TEST(ProjectHeader, HelpFileNameIsALoneNulAndTheProjectNameFollowsIt) {
    BuiltExecutable exe;
    const Records r(exe);
    // The help field is an offset, so adding it to the header gives the address of the lone NUL.
    const std::uint32_t help = exe.word(r.header + 0x60);
    EXPECT_EQ(exe.at(r.header + help, 1), Bytes{0});
    // The empty text takes exactly one byte, so the project name starts one past it.
    EXPECT_EQ(exe.word(r.header + 0x64), help + 1);
    // Each offset is the previous text's offset plus its length plus its NUL.
    std::uint32_t at = exe.word(r.header + 0x58);
    // The running offset starts at the description; each step adds the text's length plus one for
    // its NUL and must equal the next field, so after the loop `at` is the project name's offset.
    for (std::uint32_t field : {0x5Cu, 0x60u, 0x64u}) {
        // readText takes an offset from the image base, so the header's absolute address is
        // converted first.
        at += static_cast<std::uint32_t>(
                  exe.pe().readText(r.header + at - exe.pe().imageBase()).size()) +
              1;
        EXPECT_EQ(exe.word(r.header + field), at) << hex(field);
    }
    const std::string name = exe.pe().readText(r.header + at - exe.pe().imageBase());
    // Eight letters, matching the record size of project + 9 checked above.
    EXPECT_EQ(name.size(), 8u);
    EXPECT_TRUE(std::all_of(name.begin(), name.end(),
                            [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }));
}

TEST(ProjectInfo, HoldsItsFieldsAndTheProjectPathFieldOf528Bytes) {
    BuiltExecutable exe;
    const Records r(exe);
    Bytes path;
    // Each UTF-16 unit of the path is written as two bytes, low byte first.
    for (char16_t unit : app::texts::kProjectPath)
        for (std::uint8_t b : littleEndian(unit, 2))
            path.push_back(b);
    path.resize(528, 0); // the NUL unit, then zeros to the end of the field
    // The record size 0x23C is the path field's end, 0x024 + 528 = 0x234, plus the external-table
    // word and the count. The thread space at dataArea + 8 with size 0x9F0 is checked against the
    // data section below.
    expectRecord(exe, "ProjectInfo", r.info, 0x23C,
                 {u32(0x000, 500), u32(0x004, r.objectTable), u32(0x008, 0),
                  address(0x00C, "NativeCode.start"), address(0x010, "NativeCode.end"),
                  u32(0x014, 0x9F0), u32(0x018, r.dataArea + 8),
                  address(0x01C, "stub.__vbaExceptHandler"), address(0x020, "ProgramDataArea"),
                  bytes(0x024, path), u32(0x234, r.externalTable), u32(0x238, 1)});

    // The path's form: "*\A", 80 UTF-16 units in all, a project file, then nothing but zeros.
    const Bytes field = exe.at(r.info + 0x024, 528);
    // Rebuilds the units little-endian: the low byte, ORed with the high byte shifted left by 8.
    std::u16string units;
    for (std::size_t i = 0; i < field.size(); i += 2)
        units.push_back(static_cast<char16_t>(field[i] | field[i + 1] << 8));
    // find gives the first NUL unit; 80 units before it means 160 bytes of text in the 528-byte
    // field.
    const std::size_t end = units.find(u'\0');
    EXPECT_EQ(end, 80u);
    // Three units: an asterisk, a backslash and A.
    EXPECT_EQ(units.substr(0, 3), u"*\\A");
    EXPECT_EQ(units.substr(end - 4, 4), u".vbp");
    // Every unit from the first NUL to the field's end must be zero, so no stray text follows the
    // terminator.
    EXPECT_TRUE(std::all_of(units.begin() + end, units.end(), [](char16_t u) { return u == 0; }));
}

TEST(ProjectInfo, NativeCodeRangeHoldsBothProceduresBetweenItsMarkers) {
    BuiltExecutable exe;
    const Records r(exe);
    const std::uint32_t start = exe.word(r.info + 0x00C);
    const std::uint32_t end = exe.word(r.info + 0x010);
    // The range's first and last words hold marker patterns, so a procedure must start at least
    // four bytes past the start and before the end marker's address.
    EXPECT_EQ(exe.word(start), 0xE9E9E9E9u);
    EXPECT_EQ(exe.word(end), 0x9E9E9E9Eu);
    for (const char* procedure : {"OnLoad", "EmptyProcedure"}) {
        EXPECT_GE(exe.place(procedure), start + 4) << procedure;
        EXPECT_LT(exe.place(procedure), end) << procedure;
    }
}

TEST(ProgramDataArea, ZeroedWritableAreaWhoseThreadSpaceRunsToItsEnd) {
    BuiltExecutable exe;
    const Records r(exe);
    // sectionAt takes an RVA; the data area must lie in a section and begin exactly at that
    // section's start.
    const image::PeSection* data = exe.pe().sectionAt(r.dataArea - exe.pe().imageBase());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(exe.pe().imageBase() + data->virtualAddress, r.dataArea);
    // With the thread space at dataArea + 8 and 0x9F0 bytes long, 8 + 0x9F0 = 0x9F8, so it ends
    // exactly at the section's end, which the sum below checks.
    EXPECT_EQ(data->virtualSize, 0x9F8u);
    EXPECT_EQ(data->rawSize, 0u); // no bytes in the file: zero when the program starts
    EXPECT_NE(data->characteristics & image::pe::kSectionWrite, 0u);
    const std::uint32_t threadSpace = exe.word(r.info + 0x018);
    EXPECT_EQ(threadSpace + exe.word(r.info + 0x014), r.dataArea + data->virtualSize);

    // Every record and code in the code section: the records must not be writable.
    const image::PeSection* code = exe.pe().sectionAt(r.header - exe.pe().imageBase());
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->characteristics & image::pe::kSectionWrite, 0u);
}

TEST(ObjectTable, HoldsItsFieldsAndItsCopyOfTheProjectName) {
    BuiltExecutable exe;
    const Records r(exe);
    // The words at 0x04 and 0x14 are addresses inside ProgramDataArea, computed from r.dataArea
    // rather than fixed. The name at 0x40 must point to the name's bytes yet not to the header's
    // copy, as the check below the call requires.
    expectRecord(exe, "ObjectTable", r.objectTable, 0x54,
                 {u32(0x00, 0), u32(0x04, r.dataArea + 0x02C), u32(0x08, r.listHead),
                  u32(0x0C, 0xFFFFFFFF), u32(0x10, 0), u32(0x14, r.dataArea + 0x01C),
                  guid(0x18, "{4E7254AD-221A-4742-9C04-D8770924F2A3}"), u16(0x28, 0x000A),
                  u16(0x2A, 1), u16(0x2C, 1), u16(0x2E, 1), u32(0x30, r.descriptor),
                  zeros(0x34, 12), pointsTo(0x40, textBytes(projectName())), u32(0x44, 0x409),
                  u32(0x48, 0x409), u32(0x4C, 0), u32(0x50, 2)});
    // One text stored three times: the header's, this copy, the registration record's.
    EXPECT_NE(exe.word(r.objectTable + 0x40), r.header + exe.word(r.header + 0x64));
    // The RegistrationRecord holds its copy inline at 0x30, so it is read in place rather than
    // through a pointer.
    EXPECT_EQ(exe.at(r.registration + 0x30, 9), textBytes(projectName()));
}

TEST(ObjectDescriptor, PointsToObjectInfoItsBlockItsNameAndItsProcedureWords) {
    BuiltExecutable exe;
    const Records r(exe);
    // The word at 0x1C, 2, is the procedure count that the check below holds against the procedure
    // table.
    expectRecord(exe, "ObjectDescriptor", r.descriptor, 0x30,
                 {address(0x00, "ObjectInfo"), u32(0x04, 0xFFFFFFFF),
                  pointsTo(0x08, {0x0C, 0x00, 0x60, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}), zeros(0x0C, 12),
                  pointsTo(0x18, textBytes("FrmEmployee")), u32(0x1C, 2),
                  pointsTo(0x20, {0xB7, 0x66, 0x4F, 0xC1, 0xB7, 0x66, 0x4F, 0xC1}),
                  u32(0x24, 0x0000FFFF), u32(0x28, 0x00018083), u32(0x2C, 0)});
    // As many procedure words as the form's procedure table has entries.
    const std::uint32_t optionalPart = exe.word(r.descriptor) + 56;
    // ObjectInfo's address is the descriptor's first word; its optional part begins 56 bytes past
    // it, and the 16-bit count at 0x28 there must equal the descriptor's 2. read16 takes an RVA,
    // hence the base subtracted.
    EXPECT_EQ(exe.pe().read16(optionalPart + 0x28 - exe.pe().imageBase()),
              exe.word(r.descriptor + 0x1C));
}

TEST(ObjectList, HeadListAndEntryLinkBackToTheObjectTableAndObjectInfo) {
    BuiltExecutable exe;
    const Records r(exe);
    // The head links back to the ObjectTable at 0x04 and on to the ObjectList at 0x10.
    expectRecord(exe, "ObjectListHead", r.listHead, 0x28,
                 {u32(0x00, 0), u32(0x04, r.objectTable), u32(0x08, 0xFFFFFFFF), u32(0x0C, 0),
                  u32(0x10, r.list), zeros(0x14, 12), u32(0x20, 0xFFFFFFFF), u32(0x24, 0)});
    // The list is the entry's address followed by eight zero bytes.
    expectRecord(exe, "ObjectList", r.list, 12, {address(0, "ObjectListEntry"), zeros(4, 8)});
    // The words from 0x18 to 0x28 all point into the ObjectList, at r.list + 4 or r.list itself,
    // so list and entry refer to each other.
    expectRecord(exe, "ObjectListEntry", r.listEntry, 0x40,
                 {u32(0x00, 0), address(0x04, "ObjectInfo"), u32(0x08, 0xFFFFFFFF), zeros(0x0C, 12),
                  u32(0x18, r.list + 4), u32(0x1C, 0), u32(0x20, r.list), u32(0x24, r.list),
                  u32(0x28, r.list), zeros(0x2C, 12), u32(0x38, 0x60), u32(0x3C, 4)});
    // ObjectInfo points back to the same entry.
    EXPECT_EQ(exe.word(exe.place("ObjectInfo") + 0x0C), r.listEntry);
}

TEST(FormTable, OneEntryGivesTheDesignWithItsLength) {
    BuiltExecutable exe;
    const Records r(exe);
    // The length is taken from the entry itself, then held below against the design's own header
    // and last byte rather than against a constant.
    const std::uint32_t length = exe.word(r.formTable + 0x40);
    expectRecord(exe, "FormTableEntry", r.formTable, 0x50,
                 {u32(0x00, 0x50), guid(0x04, "{9F4FBDD7-94B1-491F-82FF-7DDE44A7D891}"),
                  zeros(0x14, 20), u32(0x28, 0x410), zeros(0x2C, 20), u32(0x40, length),
                  u32(0x44, 0), address(0x48, "FormDesign"), u32(0x4C, 0x4C)});

    // The length is the design's own size: its header's body length counts from offset 89 to
    // the stream's last byte, the 04 that ends the form data.
    const Bytes design = exe.at(r.design, length);
    // At least 93 bytes are needed, since the word read at offset 89 ends at 93.
    ASSERT_GE(design.size(), 93u);
    EXPECT_EQ(design[0], 0xFF);
    EXPECT_EQ(design[1], 0xCC);
    // Bytes 5 to 20 of the design must equal the 16 GUID bytes at the form table entry's offset 4.
    EXPECT_EQ(Bytes(design.begin() + 5, design.begin() + 21), Bytes(exe.at(r.formTable + 4, 16)));
    const std::uint32_t body = word(design, 89);
    // For a 200-byte design the word would hold 111: the count runs from offset 89 through the
    // last byte.
    EXPECT_EQ(body, length - 89);
    EXPECT_EQ(design.back(), 0x04);
}

TEST(ExternalTable, OneEntryBindsGlobalToItsProgramWideReference) {
    BuiltExecutable exe;
    const Records r(exe);
    // The table is two words, 6 and the ExternalObjectRecord's address; that record's second word
    // points 0x2D4 bytes into the data area.
    expectRecord(exe, "ExternalTable", r.externalTable, 8, {u32(0, 6), u32(4, r.externalObject)});
    expectRecord(exe, "ExternalObjectRecord", r.externalObject, 8,
                 {pointsTo(0, guidBytes("{FCFB3D23-A0FA-1068-A738-08002B3371B5}")),
                  u32(4, r.dataArea + 0x2D4)});
    // The class GUID is stored once: the class creation record points to the same bytes.
    EXPECT_EQ(exe.word(r.externalObject), exe.word(exe.place("GlobalClassCreationRecord") + 4));
    // The header's external-component count does not count this entry; ProjectInfo's does.
    EXPECT_EQ(exe.pe().read16(r.header + 0x46 - exe.pe().imageBase()), 0u);
    // ProjectInfo's count at 0x238 is 1, while the header's 16-bit count at 0x46 is 0.
    EXPECT_EQ(exe.word(r.info + 0x238), 1u);
}

TEST(LibraryRecord, NamesTheObjectLibraryWithItsPathAndShortName) {
    BuiltExecutable exe;
    const Records r(exe);
    // The short name's text is zero-filled to 4 bytes, and the word at 0x18 points 0x2D0 into the
    // data area, four bytes before the external record's 0x2D4.
    expectRecord(exe, "LibraryRecord", r.library, 0x28,
                 {pointsTo(0x00, guidBytes("{FCFB3D2E-A0FA-1068-A738-08002B3371B5}")), u32(0x04, 0),
                  u32(0x08, 6), u32(0x0C, 9),
                  pointsTo(0x10, textBytes(std::string(app::texts::kLibraryPath))),
                  pointsTo(0x14, textBytes(std::string(app::texts::kLibraryShortName), 4)),
                  u32(0x18, r.dataArea + 0x2D0), u32(0x1C, 0), u32(0x20, 0),
                  u32(0x24, 0x00196C08)});
    // Reading through the pointers checks the lengths on their own: 53 for the path and 2 for the
    // short name, which with its NUL fits the four bytes expected above.
    const std::string path = exe.pe().readText(exe.word(r.library + 0x10) - exe.pe().imageBase());
    EXPECT_EQ(path.size(), 53u);
    const std::string shortName =
        exe.pe().readText(exe.word(r.library + 0x14) - exe.pe().imageBase());
    EXPECT_EQ(shortName.size(), 2u);
}

TEST(RegistrationRecord, HoldsItsFieldsWithItsTextsInside) {
    BuiltExecutable exe;
    const Records r(exe);
    // The name sits inline at 0x30, zero-filled to 16 bytes, and an empty text zero-filled to 4
    // bytes at 0x40 reaches the record's size of 0x44.
    expectRecord(exe, "RegistrationRecord", r.registration, 0x44,
                 {u32(0x00, 0), u32(0x04, 0x30), u32(0x08, 0x40), u32(0x0C, 0),
                  guid(0x10, "{1A6595BF-9A8A-4C48-8887-0611912631B3}"), u32(0x20, 0), u16(0x24, 0),
                  u16(0x26, 1), u16(0x28, 0), zeros(0x2A, 6),
                  bytes(0x30, textBytes(projectName(), 16)), bytes(0x40, textBytes("", 4))});
}

// The code section's bytes outside the stored design, and their first address.
struct CodeOutsideDesign {
    // The section's first address, so bytes[i] lies at base + i.
    std::uint32_t base;
    Bytes bytes;

    // The section is found through the ProjectHeader's address, which lies inside it. The design
    // is zeroed so that a word inside its bytes is never counted as a pointer.
    explicit CodeOutsideDesign(const BuiltExecutable& exe) {
        const image::PeSection* code =
            exe.pe().sectionAt(exe.place("ProjectHeader") - exe.pe().imageBase());
        base = exe.pe().imageBase() + code->virtualAddress;
        bytes = exe.at(base, code->virtualSize);
        const std::uint32_t designBegin = exe.place("FormDesign") - base;
        const std::uint32_t length = exe.word(exe.place("FormTable") + 0x40);
        // Zeroes the range from designBegin for the length stored at the form table entry's 0x40.
        std::fill(bytes.begin() + designBegin, bytes.begin() + designBegin + length, 0);
    }
    // Tests a word at every byte offset, aligned or not, so overlapping and unaligned matches each
    // count.
    int wordsEqualTo(std::uint32_t value) const {
        int count = 0;
        // i + 4 <= size keeps each read inside the buffer and gives 0 for fewer than four bytes.
        for (std::size_t i = 0; i + 4 <= bytes.size(); ++i)
            if (word(bytes, i) == value) ++count;
        return count;
    }
};

TEST(UnreachedItems, SecondGuidCopyAndNameListStandAmongTheRecordsWithNoPointerToThem) {
    BuiltExecutable exe;
    const CodeOutsideDesign code(exe);
    const Bytes secondGuid = guidBytes("{3D3B2725-3CDB-4D9B-840E-877F41C67027}");
    const auto copy =
        std::search(code.bytes.begin(), code.bytes.end(), secondGuid.begin(), secondGuid.end());
    ASSERT_NE(copy, code.bytes.end());
    const std::uint32_t copyAt = code.base + static_cast<std::uint32_t>(copy - code.bytes.begin());
    // The copy is aligned, yet no word outside the design holds its address, so no record points
    // to it.
    EXPECT_EQ(copyAt % 4, 0u);
    EXPECT_EQ(code.wordsEqualTo(copyAt), 0);

    // Each text with its NUL is zero-filled up to the next multiple of four: a 12-letter name
    // takes (12 + 4) / 4 * 4 = 16 bytes and an 8-letter name 12.
    Bytes list;
    for (const std::string& name :
         {std::string(app::texts::kDevelopmentLibrary), std::string("__vbaFreeObj"),
          std::string("__vbaHresultCheckObj"), std::string("__vbaObjSetAddref"),
          std::string("__vbaNew2")})
        for (std::uint8_t b : textBytes(name, (name.size() + 4) / 4 * 4))
            list.push_back(b);
    const auto at = std::search(code.bytes.begin(), code.bytes.end(), list.begin(), list.end());
    // The search needs the texts back to back in this order, padding included.
    ASSERT_NE(at, code.bytes.end()) << "the name list, each text zero-filled to a multiple of 4";
    const std::uint32_t listAt = code.base + static_cast<std::uint32_t>(at - code.bytes.begin());
    EXPECT_EQ(listAt % 4, 0u);
    // As with the GUID copy, an aligned start that no word outside the design points to.
    EXPECT_EQ(code.wordsEqualTo(listAt), 0);
    // Eight letters, which the rounding above pads to 12 bytes.
    EXPECT_EQ(app::texts::kDevelopmentLibrary.size(), 8u);
}

TEST(UnreachedItems, OnlyTheControlClassTablePointsToTheLibraryRecord) {
    BuiltExecutable exe;
    const Records r(exe);
    // Counts every word outside the design equal to the record's address; exactly five must hold
    // it.
    EXPECT_EQ(CodeOutsideDesign(exe).wordsEqualTo(r.library), 5);
}

TEST(ProjectGuids, EveryGuidIsStoredOnce) {
    BuiltExecutable exe;
    struct Case {
        std::string guid;
        int count; // in the records, plus the stored design's header where it holds one too
    };
    // Each count covers the whole file; a GUID the design's header repeats is counted in both
    // places.
    const std::vector<Case> cases = {
        {"{9F4FBDD7-94B1-491F-82FF-7DDE44A7D891}", 2}, // the form table entry and the design
        {"{3D3B2725-3CDB-4D9B-840E-877F41C67027}", 2}, // the unreached copy and the design
        {"{FCFB3D23-A0FA-1068-A738-08002B3371B5}", 1},
        {"{FCFB3D22-A0FA-1068-A738-08002B3371B5}", 1},
        {"{FCFB3D2E-A0FA-1068-A738-08002B3371B5}", 1},
        {"{4E7254AD-221A-4742-9C04-D8770924F2A3}", 1},
        {"{1A6595BF-9A8A-4C48-8887-0611912631B3}", 1},
    };
    // The whole file is searched, design included, unlike the pointer counts above.
    const Bytes& file = exe.bytes();
    for (const Case& c : cases) {
        const Bytes g = guidBytes(c.guid);
        int count = 0;
        // Resuming one byte past each match lets overlapping copies each count.
        for (auto it = file.begin();
             (it = std::search(it, file.end(), g.begin(), g.end())) != file.end(); ++it)
            ++count;
        EXPECT_EQ(count, c.count) << c.guid;
    }
}

TEST(ProjectRecords, EveryRecordStartsOnA4ByteBoundary) {
    BuiltExecutable exe;
    for (const auto& [name, address] : exe.places()) {
        // Import chunks and any dotted name, which is a place inside a record or in code, are
        // skipped.
        if (name.rfind("stub.", 0) == 0 || name.rfind("import", 0) == 0 ||
            name.rfind("Import", 0) == 0 || name.find('.') != std::string::npos)
            continue; // the import chunks, and places inside records or code
        // The two procedures, the stored design and unnamed places are also left out of the
        // alignment check.
        if (name == "OnLoad" || name == "EmptyProcedure" || name == "FormDesign" || name.empty())
            continue;
        EXPECT_EQ(address % 4, 0u) << name;
    }
}

} // namespace

// The form's event binding records as built into Tolvane.exe, held field by field against their
// tables: ObjectInfo, the GUID lists, the control table, the event tables, the procedure table,
// the control-class table; the procedures' entries and EmptyProcedure read by an independent
// disassembler; and the layout the run-time library relies on.
#include <capstone/capstone.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "built_executable.h"
#include "record_fields.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using testsupport::BuiltExecutable;

using namespace testsupport::fields;

// The control classes in the control-class table's order, each with its event interface and
// its slot in the data area.
struct ExpectedClass {
    std::string name;
    std::string eventInterface;
    // Offset into ProgramDataArea that the class table entry's third word must address; the slots
    // run 4 bytes apart, 0x2D8 to 0x2E8.
    std::uint32_t slot;
};

// Order matters: the control-class table entry 12*i bytes in is checked against element i.
const std::vector<ExpectedClass> kControlClasses = {
    {"Form", "{33AD4F3A-6699-11CF-B70C-00AA0060D393}", 0x2D8},
    {"Frame", "{33AD4EEA-6699-11CF-B70C-00AA0060D393}", 0x2DC},
    {"Image", "{33AD4F92-6699-11CF-B70C-00AA0060D393}", 0x2E0},
    {"TextBox", "{33AD4EE2-6699-11CF-B70C-00AA0060D393}", 0x2E4},
    {"CommandButton", "{33AD4EF2-6699-11CF-B70C-00AA0060D393}", 0x2E8},
};

// Unknown names throw logic_error, so a misspelt class in kControlTable stops the test instead of
// matching nothing.
std::string eventInterfaceOf(const std::string& controlClass) {
    for (const ExpectedClass& c : kControlClasses)
        if (c.name == controlClass) return c.eventInterface;
    throw std::logic_error("no class " + controlClass);
}

// The control table as stated for FrmEmployee, in its order.
struct ExpectedControl {
    std::string name;
    std::string controlClass;
    // Number of event slots in the control's event table.
    std::uint32_t slots;
    // Byte size of that event table, 24 head bytes plus 4 per slot: Form gives 24 + 4*31 = 148.
    std::uint32_t tableSize;
    std::uint32_t sinkOffset;
    // Expected at both 0x0C and 0x24 of the control record.
    std::uint32_t idField;
    std::uint32_t word1C;
};

// clang-format off
const std::vector<ExpectedControl> kControlTable = {
    // name      class            slots table sink  id field    word at 0x1C
    {"Form",     "Form",          31,   148,  0x34, 0xFFFFFFFF, 0x001AE9D0},
    {"Frame3",   "Frame",         13,   76,   0x38, 0x00030004, 0x001AE9E0},
    {"Image1",   "Image",         13,   76,   0x3C, 0x00030005, 0x001AE9F0},
    {"Image3",   "Image",         13,   76,   0x40, 0x00030008, 0x001AE9F0},
    {"Image2",   "Image",         13,   76,   0x44, 0x00030007, 0x001AE9F0},
    {"Text2",    "TextBox",       24,   120,  0x48, 0x00030003, 0x001AEA00},
    {"Command1", "CommandButton", 17,   92,   0x4C, 0x00030006, 0x001AEA10},
    {"Command2", "CommandButton", 17,   92,   0x50, 0x00030002, 0x001AEA10},
    {"Command3", "CommandButton", 17,   92,   0x54, 0x00030001, 0x001AEA10},
};
// clang-format on

constexpr std::uint32_t kFixedPartSize = 56;
// Size of the part after the 56-byte fixed part; the GUID lists start right after it, at
// ObjectInfo + 120.
constexpr std::uint32_t kOptionalPartSize = 64;
// Control records lie back to back, so record i begins at controlTable + 40*i.
constexpr std::uint32_t kControlRecordSize = 40;
// Index of the Load slot in the form's event table; its word sits 24 + 4*6 = 48 bytes into the
// table.
constexpr std::uint32_t kLoadSlot = 6;

// The addresses of the records, found the way the run-time library finds them: from ObjectInfo
// through the pointers and the stated adjacencies.
struct Records {
    std::uint32_t objectInfo, optionalPart, firstList, secondList, controlTable, procedureTable;
    std::vector<std::uint32_t> eventTables; // in control-table order
    std::uint32_t objectListHead, controlClassTable;

    // Follows pointers in dependency order: the optional part's words give the lists and tables,
    // and each control record's word at 0x18 gives its event table.
    explicit Records(const BuiltExecutable& exe) {
        objectInfo = exe.place("ObjectInfo");
        // Not read from a pointer: the optional part is taken to lie directly after the fixed
        // part, which BindingLayout checks.
        optionalPart = objectInfo + kFixedPartSize;
        firstList = exe.word(objectInfo + 0x34);
        // Read from the optional part, yet the tests expect it at firstList + 4.
        secondList = exe.word(optionalPart + 0x1C);
        // Offset 0x14 holds the same address; the ObjectInfo test checks both.
        controlTable = exe.word(optionalPart + 0x24);
        procedureTable = exe.word(optionalPart + 0x30);
        for (std::uint32_t i = 0; i < kControlTable.size(); ++i)
            eventTables.push_back(exe.word(controlTable + i * kControlRecordSize + 0x18));
        // Two hops: ObjectInfo + 0x04 holds the ObjectTable's address, and the word 8 bytes into
        // that table is the object list head.
        objectListHead = exe.word(exe.word(objectInfo + 0x04) + 0x08);
        // Found by adjacency only: the class table is expected 0x28 bytes past the head.
        controlClassTable = objectListHead + 0x28;
    }
};

TEST(ObjectInfo, FixedAndOptionalPartsHoldTheirFields) {
    BuiltExecutable exe;
    const Records r(exe);
    // All 56 bytes are checked; zeros covers 0x28 through 0x33, and the last word must equal
    // optionalPart + 64.
    expectRecord(exe, "ObjectInfo fixed part", r.objectInfo, kFixedPartSize,
                 {u16(0x00, 1), u16(0x02, 0), address(0x04, "ObjectTable"), u32(0x08, 0),
                  address(0x0C, "ObjectListEntry"), u32(0x10, 0xFFFFFFFF), u32(0x14, 0),
                  address(0x18, "ObjectDescriptor"), address(0x1C, "ProgramDataArea", 0x008),
                  u32(0x20, 0), u32(0x24, 0x001B2918), zeros(0x28, 12),
                  u32(0x34, r.optionalPart + kOptionalPartSize)}); // the GUID lists follow directly
    // Offsets 0x0C and 0x1C give the two GUID lists, 0x14 and 0x24 both give the control table,
    // and 0x20 holds 9, the count of entries in kControlTable.
    expectRecord(exe, "ObjectInfo optional part", r.optionalPart, kOptionalPartSize,
                 {u32(0x00, 1), pointsTo(0x04, guidBytes("{86CAF267-9758-4633-BEA5-93EF0E9E7EAA}")),
                  u32(0x08, 0), u32(0x0C, r.firstList), u32(0x10, 1), u32(0x14, r.controlTable),
                  u32(0x18, 0), u32(0x1C, r.firstList + 4), u32(0x20, 9), u32(0x24, r.controlTable),
                  u16(0x28, 2), u16(0x2A, 0x01B7), u16(0x2C, 0x0068), u16(0x2E, 0x006C),
                  address(0x30, "ProcedureTable"), address(0x34, "ProgramDataArea", 0x2EC),
                  u32(0x38, 0), u32(0x3C, 0x001E6ED4)});
}

TEST(ObjectInfo, GuidListsFollowTheOptionalPartAndTheControlTableFollowsThem) {
    BuiltExecutable exe;
    const Records r(exe);
    // Each list is a single 4-byte pointer, so the two lists fill 8 bytes.
    expectRecord(exe, "GUID lists", r.firstList, 8,
                 {pointsTo(0, guidBytes("{9F4FBDD7-94B1-491F-82FF-7DDE44A7D891}")),
                  pointsTo(4, guidBytes("{7C4C4F2E-DF6A-481F-9A83-369D80FC544F}"))});
    // With the second list at firstList + 4, this puts the control table at firstList + 8.
    EXPECT_EQ(r.controlTable, r.secondList + 4);
    // The form type GUID that the first list names is the one in the form's form table entry.
    const std::uint32_t formTableEntry = exe.word(exe.place("ProjectHeader") + 0x4C);
    // The form type GUID is stored once: the first list points 4 bytes into the form table entry
    // that ProjectHeader + 0x4C names.
    EXPECT_EQ(exe.word(r.firstList), formTableEntry + 4);
}

TEST(ControlTable, NineRecordsInTheStatedOrderWithTheirFields) {
    BuiltExecutable exe;
    const Records r(exe);
    // The event tables follow the procedure table back to back, in control-table order.
    std::uint32_t eventTable = r.procedureTable + 4 * 2;
    for (std::uint32_t i = 0; i < kControlTable.size(); ++i) {
        const ExpectedControl& c = kControlTable[i];
        // Each record starts with the word 0x0040 and points to its control's name text at 0x20.
        expectRecord(exe, "ControlRecord " + c.name, r.controlTable + i * kControlRecordSize,
                     kControlRecordSize,
                     {u16(0x00, 0x0040), u16(0x02, c.slots), u32(0x04, c.sinkOffset),
                      pointsTo(0x08, guidBytes(eventInterfaceOf(c.controlClass))),
                      u32(0x0C, c.idField), u32(0x10, 0), u32(0x14, 0), u32(0x18, eventTable),
                      u32(0x1C, c.word1C), pointsTo(0x20, textBytes(c.name)),
                      u32(0x24, c.idField)});
        // The next table starts where this one ends: Form's lies at procedureTable + 8, Frame3's
        // at + 8 + 148 = + 156.
        eventTable += c.tableSize;
    }
}

TEST(ControlTable, EachClassGuidIsStoredOnceAndSharedByItsRecordsAndClassEntry) {
    BuiltExecutable exe;
    const Records r(exe);
    std::map<std::string, std::uint32_t> guidOfClass;
    for (std::uint32_t i = 0; i < kControlTable.size(); ++i) {
        const std::uint32_t guid = exe.word(r.controlTable + i * kControlRecordSize + 0x08);
        // emplace keeps the first address seen for a class, so a later record of that class
        // pointing at another copy of the GUID fails the comparison.
        auto [it, first] = guidOfClass.emplace(kControlTable[i].controlClass, guid);
        EXPECT_EQ(it->second, guid) << kControlTable[i].name << " points to another copy";
    }
    // All five classes must appear in the control table, one address each.
    ASSERT_EQ(guidOfClass.size(), kControlClasses.size());
    for (std::uint32_t i = 0; i < kControlClasses.size(); ++i) {
        const auto& [name, eventInterface, slot] = kControlClasses[i];
        SCOPED_TRACE(name);
        // Each 12-byte entry holds LibraryRecord, the shared GUID address and the class's
        // data-area slot.
        expectRecord(exe, "ControlClassTable entry", r.controlClassTable + 12 * i, 12,
                     {address(0, "LibraryRecord"), u32(4, guidOfClass.at(name)),
                      address(8, "ProgramDataArea", slot)});
    }
}

TEST(EventTables, HeadsSizesAndOnlyTheLoadSlotOfTheFormIsBound) {
    BuiltExecutable exe;
    const Records r(exe);
    const std::uint32_t onLoadEventEntry = exe.place("OnLoad.eventEntry");
    for (std::uint32_t i = 0; i < kControlTable.size(); ++i) {
        const ExpectedControl& c = kControlTable[i];
        // Checks the row's size against its slot count before the fields are laid out, so a wrong
        // row in kControlTable fails here first.
        ASSERT_EQ(24 + 4 * c.slots, c.tableSize);
        // 24-byte head: a zero word, a pointer back to the control's record, ObjectInfo, then the
        // three stub pointers.
        std::vector<Field> fields = {u32(0x00, 0),
                                     u32(0x04, r.controlTable + i * kControlRecordSize),
                                     u32(0x08, r.objectInfo),
                                     address(0x0C, "stub.EVENT_SINK_QueryInterface"),
                                     address(0x10, "stub.EVENT_SINK_AddRef"),
                                     address(0x14, "stub.EVENT_SINK_Release")};
        for (std::uint32_t n = 0; n < c.slots; ++n)
            fields.push_back(u32(24 + 4 * n, i == 0 && n == kLoadSlot ? onLoadEventEntry : 0));
        expectRecord(exe, "EventTable " + c.name, r.eventTables[i], c.tableSize, fields);
    }
}

TEST(ProcedureTable, ListsTheCallEntriesOfOnLoadThenEmptyProcedure) {
    BuiltExecutable exe;
    const Records r(exe);
    // Nine 40-byte records put it at controlTable + 360.
    EXPECT_EQ(r.procedureTable, r.controlTable + 9 * kControlRecordSize);
    expectRecord(exe, "ProcedureTable", r.procedureTable, 8,
                 {address(0, "OnLoad.callEntry"), address(4, "EmptyProcedure.callEntry")});
}

struct Instruction {
    std::uint32_t address;
    std::uint32_t size;
    std::uint8_t firstByte;
    std::string text;
};

// The instructions of [from, to).
std::vector<Instruction> disassemble(const BuiltExecutable& exe, std::uint32_t from,
                                     std::uint32_t to) {
    // Copies [from, to) out of the image so decoded addresses map onto the built file.
    const Bytes code = exe.at(from, to - from);
    csh handle;
    EXPECT_EQ(cs_open(CS_ARCH_X86, CS_MODE_32, &handle), CS_ERR_OK);
    cs_insn* insn = nullptr;
    // Passing from as the start address gives each instruction its virtual address; count 0
    // decodes until the bytes end or an undecodable one is met.
    const std::size_t n = cs_disasm(handle, code.data(), code.size(), from, 0, &insn);
    std::vector<Instruction> out;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back({static_cast<std::uint32_t>(insn[i].address), insn[i].size, insn[i].bytes[0],
                       std::string(insn[i].mnemonic) + " " + insn[i].op_str});
    cs_free(insn, n);
    cs_close(&handle);
    return out;
}

TEST(ProcedureEntries, EventEntrySubtractsItsConstantAndContinuesIntoTheCallEntry) {
    BuiltExecutable exe;
    const Records r(exe);
    struct Case {
        std::string procedure;
        std::uint32_t eventEntry;
        std::uint32_t procedureTableIndex;
        std::string subtraction;
    };
    const std::vector<Case> cases = {
        // OnLoad's event entry is the one the form's Load slot names.
        {"OnLoad", exe.word(r.eventTables[0] + 24 + 4 * kLoadSlot), 0,
         "sub dword ptr [esp + 4], 0x33"},
        // EmptyProcedure's is named by nothing.
        {"EmptyProcedure", exe.place("EmptyProcedure.eventEntry"), 1,
         "sub dword ptr [esp + 4], 0xffff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.procedure);
        // 13 bytes hold the longest pair expected, an 8-byte subtraction with a 32-bit immediate
        // and a 5-byte jump; any further decoded instructions are ignored.
        const auto code = disassemble(exe, c.eventEntry, c.eventEntry + 13);
        // Guards the indexing of code[1] below.
        ASSERT_GE(code.size(), 2u);
        EXPECT_EQ(code[0].text, c.subtraction);
        // Directly after the subtraction: the call entry that the procedure table names.
        EXPECT_EQ(code[1].address, code[0].address + code[0].size);
        EXPECT_EQ(code[1].address, exe.word(r.procedureTable + 4 * c.procedureTableIndex));
        EXPECT_EQ(code[1].text, "jmp " + hex(exe.place(c.procedure)));
        // 0xE9 with size 5 is the near jump with a 32-bit displacement, not the 2-byte short form.
        EXPECT_EQ(code[1].firstByte, 0xE9); // rel32
        EXPECT_EQ(code[1].size, 5u);
    }
}

TEST(EmptyProcedure, ReturnsZeroAndPopsItsArgumentInsideTheNativeCodeRange) {
    BuiltExecutable exe;
    const std::uint32_t procedure = exe.place("EmptyProcedure");
    const std::uint32_t end = exe.place("NativeCode.end");
    const auto code = disassemble(exe, procedure, end);
    // Exactly two instructions fill the span up to the end marker, with nothing after them.
    ASSERT_EQ(code.size(), 2u);
    EXPECT_EQ(code[0].text, "xor eax, eax");
    EXPECT_EQ(code[1].text, "ret 4");
    const std::uint32_t start = exe.place("NativeCode.start");
    // Both markers are fixed words, and the procedures must lie between them with OnLoad first.
    EXPECT_EQ(exe.word(start), 0xE9E9E9E9u);
    EXPECT_EQ(exe.word(end), 0x9E9E9E9Eu);
    EXPECT_GT(exe.place("OnLoad"), start);
    EXPECT_GT(procedure, exe.place("OnLoad"));
    EXPECT_LE(code[1].address + code[1].size, end);
}

// How often the 32-bit value occurs in the code section outside the stored design.
int wordsNaming(const BuiltExecutable& exe, std::uint32_t value) {
    // The section that holds ObjectInfo is the one searched as the code section.
    const image::PeSection* code =
        exe.pe().sectionAt(exe.place("ObjectInfo") - exe.pe().imageBase());
    const std::uint32_t base = exe.pe().imageBase() + code->virtualAddress;
    const Bytes bytes = exe.at(base, code->virtualSize);
    // Design bounds become offsets into bytes so they compare directly with i.
    const std::uint32_t designBegin = exe.place("FormDesign") - base;
    const std::uint32_t designEnd = exe.place("FormDesign.end") - base;
    int count = 0;
    // Tries every byte offset, aligned or not, so a word inside an instruction counts too.
    for (std::uint32_t i = 0; i + 4 <= bytes.size(); ++i) {
        // Skips any 4-byte window that overlaps [designBegin, designEnd) by even one byte: with
        // designBegin 100, i = 97 is skipped and i = 96 is not.
        if (i + 4 > designBegin && i < designEnd) continue;
        if (word(bytes, i) == value) ++count;
    }
    return count;
}

TEST(ProcedureEntries, NothingButTheirSlotAndTableEntryNamesThem) {
    BuiltExecutable exe;
    // A count of zero means no word in the searched code refers to that place directly.
    const std::vector<std::pair<std::string, int>> cases = {
        {"OnLoad.eventEntry", 1},         // slot 6 of the form's event table
        {"OnLoad.callEntry", 1},          // the procedure table
        {"EmptyProcedure.eventEntry", 0}, // bound to no event
        {"EmptyProcedure.callEntry", 1},  // the procedure table
        {"OnLoad", 0},                    // reached only through the entries
        {"EmptyProcedure", 0},
    };
    for (const auto& [place, expected] : cases)
        EXPECT_EQ(wordsNaming(exe, exe.place(place)), expected) << place;
}

TEST(BindingLayout, RecordsLieInTheirOrderWithTheReliedOnAdjacencies) {
    BuiltExecutable exe;
    const Records r(exe);
    // Expected address order; the event tables come in control-table order.
    std::vector<std::uint32_t> order = {r.objectInfo, r.optionalPart, r.firstList,
                                        r.secondList, r.controlTable, r.procedureTable};
    order.insert(order.end(), r.eventTables.begin(), r.eventTables.end());
    for (const char* place : {"OnLoad.eventEntry", "OnLoad.callEntry", "EmptyProcedure.eventEntry",
                              "EmptyProcedure.callEntry", "ObjectList", "ObjectListEntry"})
        order.push_back(exe.place(place));
    order.push_back(r.objectListHead);
    order.push_back(r.controlClassTable);
    // Together with the duplicate check below, this requires strictly rising addresses.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_EQ(std::adjacent_find(order.begin(), order.end()), order.end());

    EXPECT_EQ(r.optionalPart, r.objectInfo + kFixedPartSize);
    // The class table must start on a 4-byte boundary.
    EXPECT_EQ(r.controlClassTable % 4, 0u);
    // The control-class table is the last record before the native code range: the range's
    // start marker follows it directly.
    EXPECT_EQ(r.controlClassTable + 5 * 12, exe.place("NativeCode.start"));
}

TEST(BindingLayout, EveryGuidIsStoredOnce) {
    BuiltExecutable exe;
    struct Case {
        std::string guid;
        int count; // in the records, plus the stored design's header where it holds one too
    };
    const std::vector<Case> cases = {
        {"{86CAF267-9758-4633-BEA5-93EF0E9E7EAA}", 1},
        {"{7C4C4F2E-DF6A-481F-9A83-369D80FC544F}", 1},
        {"{33AD4F3A-6699-11CF-B70C-00AA0060D393}", 2}, // Form, also third in the design's header
        {"{33AD4EEA-6699-11CF-B70C-00AA0060D393}", 1},
        {"{33AD4F92-6699-11CF-B70C-00AA0060D393}", 1},
        {"{33AD4EE2-6699-11CF-B70C-00AA0060D393}", 1},
        {"{33AD4EF2-6699-11CF-B70C-00AA0060D393}", 1},
    };
    // Searches the whole file, not only the code section, so a stray copy anywhere is counted.
    const Bytes& file = exe.bytes();
    for (const Case& c : cases) {
        const Bytes guid = guidBytes(c.guid);
        int count = 0;
        // Advancing one byte past each match lets overlapping matches be counted as well.
        for (auto it = file.begin();
             (it = std::search(it, file.end(), guid.begin(), guid.end())) != file.end(); ++it)
            ++count;
        EXPECT_EQ(count, c.count) << c.guid;
    }
}

} // namespace

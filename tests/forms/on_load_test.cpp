// The Load handler as built into Tolvane.exe, read by an independent disassembler: its frame,
// its calls in order, its exit sequence and clean-up block, and its two records.
#include <capstone/capstone.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "built_executable.h"

namespace {

struct Instruction {
    std::uint32_t address;
    std::string text; // "mnemonic operands"
};

// Reads the bytes in [from, to) and decodes them as 32-bit x86 with from as the base address, so
// each Instruction::address is the executable's own address.
std::vector<Instruction> disassemble(const testsupport::BuiltExecutable& exe, std::uint32_t from,
                                     std::uint32_t to) {
    std::vector<std::uint8_t> code = exe.at(from, to - from);
    csh handle;
    EXPECT_EQ(cs_open(CS_ARCH_X86, CS_MODE_32, &handle), CS_ERR_OK);
    cs_insn* insn = nullptr;
    // A count of 0 asks capstone to decode as far as it can. Decoding stops at the first bytes it
    // cannot decode, so the result may cover less than the range.
    std::size_t count = cs_disasm(handle, code.data(), code.size(), from, 0, &insn);
    std::vector<Instruction> out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back({static_cast<std::uint32_t>(insn[i].address),
                       std::string(insn[i].mnemonic) + " " + insn[i].op_str});
    cs_free(insn, count);
    cs_close(&handle);
    return out;
}

// Prints lower-case hex with a 0x prefix and no padding, for example 4198400 becomes 0x401000.
// This matches capstone's operand text, so whole strings can be compared.
std::string hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%x", v);
    return buf;
}

TEST(OnLoadCode, CallsInOrderThroughTheirSlotsAndTables) {
    testsupport::BuiltExecutable exe;
    // The extra 10 bytes cover the clean-up block: lea ecx, [ebp - 0x18] (3) + call dword ptr
    // [abs32] (6) + ret (1).
    auto code = disassemble(exe, exe.place("OnLoad"), exe.place("OnLoad.cleanup") + 10);
    std::vector<std::string> calls;
    for (const Instruction& i : code)
        if (i.text.rfind("call", 0) == 0) calls.push_back(i.text);
    auto slot = [&](const char* name) {
        // Imported routines are called indirectly through their address-table slot, placed under
        // "iat." plus the routine's name.
        return "call dword ptr [" + hex(exe.place(std::string("iat.") + name)) + "]";
    };
    // __vbaFreeObj appears twice: once on the normal path and once in the clean-up block.
    const std::vector<std::string> expected = {
        "call dword ptr [edx + 4]", // the form's AddRef
        slot("__vbaNew2"),
        slot("__vbaObjSetAddref"),
        "call dword ptr [edx + 0x10]", // Global's Unload
        slot("__vbaHresultCheckObj"),
        slot("__vbaFreeObj"),
        "call dword ptr [ecx + 8]", // the form's Release
        slot("__vbaFreeObj"),       // the clean-up block
    };
    EXPECT_EQ(calls, expected);
}

TEST(OnLoadCode, FrameRegistersTheHandlerAndItsUnwindRecord) {
    testsupport::BuiltExecutable exe;
    auto code = disassemble(exe, exe.place("OnLoad"), exe.place("OnLoad.exit"));
    std::vector<std::string> head;
    // The size guard gives a short head, and a failed comparison, if fewer than 11 instructions
    // decode.
    for (std::size_t i = 0; i < 11 && i < code.size(); ++i)
        head.push_back(code[i].text);
    // After push ebp and sub esp, 0xc, the handler lands at ebp - 0x10 and the previous fs:[0] at
    // ebp - 0x14. Storing esp into fs:[0] links this frame into the thread's exception-handler
    // chain.
    const std::vector<std::string> expected = {
        "push ebp",
        "mov ebp, esp",
        "sub esp, 0xc",
        "push " + hex(exe.place("stub.__vbaExceptHandler")),
        "push dword ptr fs:[0]",
        "mov dword ptr fs:[0], esp",
        "sub esp, 8",
        "push ebx",
        "push esi",
        "push edi",
        "mov dword ptr [ebp - 0xc], esp",
    };
    EXPECT_EQ(head, expected);
    // The twelfth instruction stores the UnwindRecord's address in the local at ebp - 8.
    EXPECT_EQ(code[11].text, "mov dword ptr [ebp - 8], " + hex(exe.place("UnwindRecord")));
}

TEST(OnLoadCode, ExitSequenceReleasesTheFormThenUnlinksAndReturns) {
    testsupport::BuiltExecutable exe;
    auto code = disassemble(exe, exe.place("OnLoad.exit"), exe.place("OnLoad.cleanup") + 10);
    std::vector<std::string> texts;
    for (const Instruction& i : code)
        texts.push_back(i.text);
    // [ebp + 8] is the single stack argument, which ret 4 pops. The form's Release is called
    // through its table slot + 8. fs:[0] is restored from ebp - 0x14, the value pushed in the
    // prologue. The clean-up block passes the address of the local at ebp - 0x18.
    const std::vector<std::string> expected = {
        "mov eax, dword ptr [ebp + 8]",
        "mov ecx, dword ptr [eax]",
        "push eax",
        "call dword ptr [ecx + 8]",
        "mov ecx, dword ptr [ebp - 0x14]",
        "mov eax, dword ptr [ebp - 4]",
        "pop edi",
        "pop esi",
        "pop ebx",
        "mov dword ptr fs:[0], ecx",
        "mov esp, ebp",
        "pop ebp",
        "ret 4",
        // the clean-up block
        "lea ecx, [ebp - 0x18]",
        "call dword ptr [" + hex(exe.place("iat.__vbaFreeObj")) + "]",
        "ret ",
    };
    EXPECT_EQ(texts, expected);
}

TEST(OnLoadRecords, UnwindAndClassCreationRecordsHoldTheirFields) {
    testsupport::BuiltExecutable exe;
    // Six 32-bit words: the combined first word, the exit address, 0, the clean-up address, 0, 0.
    const std::uint32_t unwind = exe.place("UnwindRecord");
    // Read as little-endian, the low half is 5 and the high half is 8.
    EXPECT_EQ(exe.word(unwind), 0x00080005u); // 5, then 8
    EXPECT_EQ(exe.word(unwind + 4), exe.place("OnLoad.exit"));
    EXPECT_EQ(exe.word(unwind + 8), 0u);
    EXPECT_EQ(exe.word(unwind + 12), exe.place("OnLoad.cleanup"));
    EXPECT_EQ(exe.word(unwind + 16), 0u);
    EXPECT_EQ(exe.word(unwind + 20), 0u);

    // Four words: the count 2, then the addresses of the class and interface identifiers, then 0.
    const std::uint32_t creation = exe.place("GlobalClassCreationRecord");
    EXPECT_EQ(exe.word(creation), 2u);
    EXPECT_EQ(exe.word(creation + 4), exe.place("Global.clsid"));
    EXPECT_EQ(exe.word(creation + 8), exe.place("Global.iid"));
    EXPECT_EQ(exe.word(creation + 12), 0u);
    const std::vector<std::uint8_t> clsid = {0x23, 0x3D, 0xFB, 0xFC, 0xFA, 0xA0, 0x68, 0x10,
                                             0xA7, 0x38, 0x08, 0x00, 0x2B, 0x33, 0x71, 0xB5};
    EXPECT_EQ(exe.at(exe.place("Global.clsid"), 16), clsid);
    std::vector<std::uint8_t> iid = clsid;
    // The interface identifier matches the class identifier except for its first byte.
    iid[0] = 0x22;
    EXPECT_EQ(exe.at(exe.place("Global.iid"), 16), iid);

    // Each identifier is stored once in the whole file.
    for (const auto& guid : {clsid, iid}) {
        const auto& f = exe.bytes();
        int count = 0;
        // Restarting the search one byte past each match also counts overlapping occurrences.
        for (auto it = f.begin();
             (it = std::search(it, f.end(), guid.begin(), guid.end())) != f.end(); ++it)
            ++count;
        EXPECT_EQ(count, 1);
    }
}

TEST(OnLoadRecords, GlobalReferenceLiesInTheZeroedDataArea) {
    testsupport::BuiltExecutable exe;
    EXPECT_EQ(exe.place("ProgramDataArea.global"), exe.place("ProgramDataArea") + 0x2D4);
    // sectionAt takes an image-relative address, so the image base is subtracted from the placed
    // address.
    const image::PeSection* data =
        exe.pe().sectionAt(exe.place("ProgramDataArea") - exe.pe().imageBase());
    ASSERT_NE(data, nullptr);
    // With no file bytes, the loader fills the whole 0x9F8 bytes with zeros, so the word at +
    // 0x2D4 reads 0.
    EXPECT_EQ(data->rawSize, 0u);
    EXPECT_EQ(data->virtualSize, 0x9F8u);
    EXPECT_EQ(exe.word(exe.place("ProgramDataArea.global")), 0u);
}

} // namespace

// The program's whole life from its entry point: records read, form and controls created from
// the design, pictures decoded, Load raised, OnLoad's calls, the form unloaded, the process
// ended; and executables whose records or design are damaged on purpose.
#include <gtest/gtest.h>

#include <algorithm>

#include "runtime/stand_in.h"
#include "test_files.h"

namespace {

using runtime::StandIn;
using runtime::TraceEntry;
using test_files::place;

// rfind starting at position 0 can match only at position 0, so this tests for a prefix without
// searching the rest of the text.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

TEST(StartRoutine, RunsTheWholeLifeInOrder) {
    StandIn standIn(test_files::executable());
    const std::uint32_t area = place("ProgramDataArea");
    // The whole area, 0x9F8 bytes read four at a time, is zero before the run, so every value seen
    // afterwards was written during the run.
    for (std::uint32_t offset = 0; offset < 0x9F8; offset += 4)
        ASSERT_EQ(standIn.read32(area + offset), 0u) << "ProgramDataArea + " << offset;

    // run starts at the entry point and continues until the process ends, returning the exit
    // status and any message.
    const runtime::RunResult result = standIn.run();
    EXPECT_EQ(result.status, 0) << result.message;
    EXPECT_EQ(result.message, "");
    ASSERT_TRUE(standIn.globalObject());
    // After the run, the program-wide reference holds the global object that was created along the
    // way.
    EXPECT_EQ(standIn.read32(area + 0x2D4), *standIn.globalObject());

    // The life, as steps and calls in order (notes of the same kind collapse into one).
    std::vector<std::string> steps;
    std::vector<std::string> controls, pictures;
    // One pass collects three views: control names, picture notes, and steps with runs of the same
    // name collapsed, so eight control entries make a single "control" step.
    for (const TraceEntry& entry : standIn.trace()) {
        // Each control note begins with the quoted name, so the text before the first space is,
        // for example, "Command3" including its quotes.
        if (entry.name == "control") controls.push_back(entry.note.substr(0, entry.note.find(' ')));
        if (entry.name == "picture") pictures.push_back(entry.note);
        if (steps.empty() || steps.back() != entry.name) steps.push_back(entry.name);
    }
    // raise appears twice: once for Load, before OnLoad's calls, and once more after destroy.
    EXPECT_EQ(steps, (std::vector<std::string>{"load", "StartRoutine", "records", "design",
                                               "picture", "form", "control", "raise", "Form.AddRef",
                                               "__vbaNew2", "global", "__vbaObjSetAddref",
                                               "Global.Unload", "unload", "__vbaFreeObj",
                                               "Form.Release", "destroy", "raise", "end"}));
    // The controls must appear in exactly this order, which is the order in which the trace
    // records their creation.
    EXPECT_EQ(controls, (std::vector<std::string>{R"("Command3")", R"("Command2")", R"("Text2")",
                                                  R"("Frame3")", R"("Command1")", R"("Image3")",
                                                  R"("Image2")", R"("Image1")"}));
    // Four pictures, the form's icon and three images; each note starts with owner, property,
    // format and size.
    ASSERT_EQ(pictures.size(), 4u);
    EXPECT_TRUE(startsWith(pictures[0], R"("FrmEmployee".Icon: icon 50x50)")) << pictures[0];
    EXPECT_TRUE(startsWith(pictures[1], R"("Image3".Picture: JPEG 996x950)")) << pictures[1];
    EXPECT_TRUE(startsWith(pictures[2], R"("Image2".Picture: JPEG 996x950)")) << pictures[2];
    // Image2's note, which has the same format and size as Image3's, must also say that it was
    // decoded once.
    EXPECT_NE(pictures[2].find("decoded once"), std::string::npos) << pictures[2];
    EXPECT_TRUE(startsWith(pictures[3], R"("Image1".Picture: bitmap 1024x768)")) << pictures[3];

    // Load reached OnLoad through slot 6 with the form's sink, form + 0x34.
    const auto raise = std::find_if(standIn.trace().begin(), standIn.trace().end(),
                                    [](auto& e) { return e.name == "raise"; });
    char expected[64];
    // The note must begin with the event name and the event entry's address, written as 0x
    // followed by eight hex digits.
    std::snprintf(expected, sizeof expected, "Load of \"Form\": event entry 0x%08X",
                  place("OnLoad.eventEntry"));
    EXPECT_TRUE(startsWith(raise->note, expected)) << raise->note;
    const auto addRef = std::find_if(standIn.trace().begin(), standIn.trace().end(),
                                     [](auto& e) { return e.name == "Form.AddRef"; });
    // Takes the form from AddRef's first argument and formats a one-argument entry for form +
    // 0x34. The ten characters of Trace::format's output starting at index 1 must appear in the
    // raise note, which ties Load's sink to that form.
    EXPECT_NE(
        raise->note.find(
            runtime::Trace::format({"", {addRef->arguments[0] + 0x34}, {}, {}}).substr(1, 10)),
        std::string::npos);
}

TEST(StartRoutine, TraceGoesToStandardErrorWithTheOption) {
    // With --trace, the trace lines go to standard error, each prefixed "trace: ", while standard
    // output stays empty and the status stays 0.
    const auto result = test_files::runFormrt(std::string("--trace ") + TOLVANE_EXE);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardOutput, "");
    for (const char* line :
         {"trace: records: ", R"(trace: picture: "Image3".Picture: JPEG 996x950)",
          R"(trace: form: created "FrmEmployee" at 0x)", R"(trace: raise: Load of "Form")",
          "trace: Global.Unload(", R"(trace: unload: form "FrmEmployee" unloaded)",
          "trace: end: process ends with status 0"})
        EXPECT_NE(result.standardError.find(line), std::string::npos) << line;
}

TEST(StartRoutine, RunTimeErrorsGetTheDefaultHandling) {
    // Each case makes either Unload's result or the creation fail, and run must then end with
    // status 1 and the default run-time error text.
    struct Case {
        std::int32_t unloadResult;
        bool creationFails;
        const char* message;
    };
    for (const Case& c :
         {Case{static_cast<std::int32_t>(0x80004005u), false,
               "Run-time error '-2147467259':\nAutomation error"},
          Case{static_cast<std::int32_t>(0x800A0169u), false,
               "Run-time error '361':\nCan't load or unload this object"},
          Case{0, true, "Run-time error '429':\nActiveX component can't create object"}}) {
        SCOPED_TRACE(c.message);
        StandIn standIn(test_files::executable());
        standIn.setUnloadResult(c.unloadResult);
        standIn.setCreationFails(c.creationFails);
        const runtime::RunResult result = standIn.run();
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.message, c.message);
        // The frame still released the form: only the library's reference is left.
        const auto form = std::find_if(standIn.trace().begin(), standIn.trace().end(),
                                       [](auto& e) { return e.name == "Form.Release"; });
        ASSERT_NE(form, standIn.trace().end());
        EXPECT_EQ(standIn.referenceCount(form->arguments[0]), 1u);
    }
}

// Executables damaged one way each ---------------------------------------------------------------

struct Damage {
    // apply edits the file in place, expected must be found in standard error, and status is the
    // exit status: 2 for refused records or design, 3 when there is no Load handler, 4 when
    // OnLoad's code goes wrong.
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> apply;
    const char* expected; // part of the message
    int status;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Damage& value, std::ostream* out) {
    *out << value.name;
}

// The file offset of a named place plus an offset, mapped through the file's own section table by
// fileOffset.
std::size_t at(const std::vector<std::uint8_t>& file, const std::string& name,
               std::uint32_t offset = 0) {
    return test_files::fileOffset(file, place(name) + offset);
}

// The design's first picture file of the given first bytes.
std::size_t pictureIn(const std::vector<std::uint8_t>& file, std::vector<std::uint8_t> start) {
    const std::size_t design = at(file, "FormDesign");
    const auto found = std::search(file.begin() + design, file.end(), start.begin(), start.end());
    if (found == file.end()) throw std::runtime_error("picture not found");
    return found - file.begin();
}

class DamagedExecutable : public ::testing::TestWithParam<Damage> {};

// Each case edits a fresh copy, writes it to a temporary file and runs formrt on it.
TEST_P(DamagedExecutable, IsRefusedClearly) {
    auto file = test_files::executable();
    GetParam().apply(file);
    const test_files::TempFile copy(file);
    const auto result = test_files::runFormrt(copy.path().string());
    EXPECT_EQ(result.status, GetParam().status) << result.standardError;
    EXPECT_NE(result.standardError.find(GetParam().expected), std::string::npos)
        << result.standardError;
}

INSTANTIATE_TEST_SUITE_P(
    Records, DamagedExecutable,
    ::testing::Values(
        Damage{"BadMagic", [](auto& f) { f[at(f, "ProjectHeader", 3)] = '6'; },
               "does not begin with VB5!", 2},
        Damage{"ProjectInfoOutsideTheImage",
               [](auto& f) { test_files::put32(f, at(f, "ProjectHeader", 0x30), 0x10000000); },
               "ProjectInfo at 0x10000000", 2},
        Damage{"FormCountZero",
               [](auto& f) {
                   // Clears the two bytes at 0x44 and 0x45, which the no-form message shows to be
                   // the form count.
                   f[at(f, "ProjectHeader", 0x44)] = 0;
                   f[at(f, "ProjectHeader", 0x45)] = 0;
               },
               "no form", 2},
        Damage{"DesignRunsPastTheSection",
               [](auto& f) {
                   // Grows the length at FormTable + 0x40 by 0x100000, so the design's end falls
                   // beyond the section.
                   const auto field = at(f, "FormTable", 0x40);
                   test_files::put32(f, field, test_files::get32(f, field) + 0x100000);
               },
               "does not lie inside the code section", 2},
        Damage{"DesignPointerOutsideTheImage",
               [](auto& f) { test_files::put32(f, at(f, "FormTable", 0x48), 0x00100000); },
               "does not lie inside the code section", 2},
        Damage{"DesignSignature", [](auto& f) { f[at(f, "FormDesign", 1)] = 0x00; },
               R"(form design of "FrmEmployee")", 2},
        Damage{"DesignStructureByte",
               [](auto& f) {
                   // The last byte of the design is its 04.
                   const auto length = test_files::get32(f, at(f, "FormTable", 0x40));
                   // length comes from FormTable + 0x40, so length - 1 is the design's last byte;
                   // writing 0x07 there breaks the structure.
                   f[at(f, "FormDesign", length - 1)] = 0x07;
               },
               R"(form design of "FrmEmployee")", 2},
        Damage{"JpegDoesNotDecode",
               [](auto& f) {
                   // FF D8 FF is the start of a JPEG file; zeroing bytes 2 to 63 keeps the marker,
                   // so the picture is still found as a JPEG but cannot be decoded.
                   const std::size_t jpeg = pictureIn(f, {0xFF, 0xD8, 0xFF});
                   std::fill(f.begin() + jpeg + 2, f.begin() + jpeg + 64, 0x00);
               },
               "cannot be decoded", 2},
        Damage{"BitmapDoesNotDecode",
               [](auto& f) {
                   // The width comes after the 14-byte file header and the 4-byte header size;
                   // here it is set to 0x7FFFFFFF.
                   const std::size_t bitmap = pictureIn(f, {'B', 'M', 0x36});
                   test_files::put32(f, bitmap + 14 + 4, 0x7FFFFFFF); // width
               },
               "cannot be decoded", 2},
        Damage{"ControlIdNotInTheDesign",
               [](auto& f) {
                   // Writes the same value at both offsets of Text2's record.
                   test_files::put32(f, at(f, "ControlRecord.Text2", 0x0C), 0x00030063);
                   test_files::put32(f, at(f, "ControlRecord.Text2", 0x24), 0x00030063);
               },
               "does not hold", 2},
        Damage{"LoadSlotOutsideTheImage",
               [](auto& f) {
                   // Slot 6 lies at 0x18 + 4 * 6 = 0x30 in Form's event table; 0x30000000 points
                   // outside the image.
                   test_files::put32(f, at(f, "EventTable.Form", 0x18 + 4 * 6), 0x30000000);
               },
               "outside the image", 2},
        Damage{"NoLoadHandler",
               [](auto& f) { test_files::put32(f, at(f, "EventTable.Form", 0x18 + 4 * 6), 0); },
               "would now be displayed", 3},
        Damage{"OnLoadFaults",
               [](auto& f) {
                   // A1 10 00 00 00 is the x86 mov eax, [0x00000010], a read of unmapped low
                   // memory, which gives status 4.
                   const std::uint8_t code[] = {0xA1, 0x10, 0x00, 0x00, 0x00};
                   std::copy(std::begin(code), std::end(code), f.begin() + at(f, "OnLoad"));
               },
               "read of unmapped address 0x00000010", 4},
        Damage{"OnLoadRunsAway",
               [](auto& f) {
                   // EB FE is a short jump of -2, back to itself, so OnLoad never returns and the
                   // runner has to stop it.
                   f[at(f, "OnLoad")] = 0xEB;
                   f[at(f, "OnLoad", 1)] = 0xFE;
               },
               "ran away", 4}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

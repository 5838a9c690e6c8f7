// The runner as a user meets it: build/formrt on the built program and on files that are not
// programs it can run.
#include <gtest/gtest.h>

#include "test_files.h"

namespace {

using test_files::TempFile;

// TOLVANE_EXE is the built program's path; a good run prints nothing on either stream and exits
// with status 0.
TEST(Runner, RunsTheProgramSilentlyWithStatusZero) {
    const auto result = test_files::runFormrt(TOLVANE_EXE);
    EXPECT_EQ(result.status, 0) << result.standardError;
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(result.standardOutput, "");
}

TEST(Runner, UsageErrors) {
    // The shell splits each string, giving: no file, an option with no file, an unknown option,
    // and two files. Each must give status 64 and a message that mentions usage.
    for (const char* arguments : {"", "--trace", "--bogus x.exe", "a.exe b.exe"}) {
        SCOPED_TRACE(arguments);
        const auto result = test_files::runFormrt(arguments);
        EXPECT_EQ(result.status, 64);
        EXPECT_NE(result.standardError.find("usage"), std::string::npos);
    }
}

// One rejected input: name labels the case, make builds the file's bytes when the test runs, and
// expected must appear in standard error.
struct BadFile {
    const char* name;
    std::function<std::vector<std::uint8_t>()> make;
    const char* expected; // part of the message
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BadFile& value, std::ostream* out) {
    *out << value.name;
}

// Returns a copy of the executable with the first occurrence of from replaced; replaceText throws
// unless both texts have the same length, so every file offset stays where it was.
std::vector<std::uint8_t> patched(const std::string& from, const std::string& to) {
    auto bytes = test_files::executable();
    test_files::replaceText(bytes, from, to);
    return bytes;
}

// Reads the import directory's first dword, the RVA of its lookup table, and rewrites that table's
// first entry. In the PE format the top bit marks an import by ordinal, so 0x80000064 is ordinal
// 100, and withOrdinal(101) writes 0x80000065.
std::vector<std::uint8_t> withOrdinal(std::uint16_t ordinal) {
    auto bytes = test_files::executable();
    const image::PeFile pe(bytes);
    const std::uint32_t lookup = pe.read32(pe.directory(image::pe::kDirectoryImport).rva);
    const std::size_t at = test_files::fileOffset(bytes, pe.imageBase() + lookup);
    EXPECT_EQ(test_files::get32(bytes, at), 0x80000064u);
    test_files::put32(bytes, at, 0x80000000u | ordinal);
    return bytes;
}

class RunnerRejects : public ::testing::TestWithParam<BadFile> {};

// Writes the bytes to a temporary file and runs formrt on it. The status must be nonzero and below
// 128, because runFormrt reports a death by signal as 128 plus the signal number.
TEST_P(RunnerRejects, WithAClearMessageAndNonZeroStatus) {
    const TempFile file(GetParam().make());
    const auto result = test_files::runFormrt(file.path().string());
    EXPECT_NE(result.status, 0);
    EXPECT_LT(result.status, 128) << "crashed or hung: " << result.standardError;
    EXPECT_NE(result.standardError.find(GetParam().expected), std::string::npos)
        << result.standardError;
}

// The last argument names each instance after BadFile::name.
INSTANTIATE_TEST_SUITE_P(
    Files, RunnerRejects,
    ::testing::Values(
        BadFile{"Empty", [] { return std::vector<std::uint8_t>{}; }, "file is empty"},
        BadFile{"Text",
                [] {
                    const std::string text = "this is not a program\n";
                    return std::vector<std::uint8_t>(text.begin(), text.end());
                },
                "no MZ signature"},
        BadFile{"TruncatedHeaders",
                [] {
                    auto bytes = test_files::executable();
                    // Keeping only 0x100 bytes leaves the start of the file in place but cuts the
                    // headers short.
                    bytes.resize(0x100);
                    return bytes;
                },
                "truncated"},
        BadFile{"TruncatedSections",
                [] {
                    auto bytes = test_files::executable();
                    // Halving the file keeps the headers whole, so the reader reaches section data
                    // that the file no longer holds.
                    bytes.resize(bytes.size() / 2);
                    return bytes;
                },
                "runs past the end of the file"},
        BadFile{"UnknownImportName", [] { return patched("__vbaNew2", "__vbaNew3"); }, "__vbaNew3"},
        BadFile{"UnknownOrdinal", [] { return withOrdinal(101); }, "ordinal 101"},
        BadFile{"OtherLibrary", [] { return patched("MSVBVM60.DLL", "KERNEL32.DLL"); },
                R"(imports from "KERNEL32.DLL")"},
        BadFile{"NotI386",
                [] {
                    auto bytes = test_files::executable();
                    // The dword at 0x3C is the file offset of the PE header; the machine field
                    // follows the 4-byte signature and is stored little-endian.
                    const std::uint32_t pe = test_files::get32(bytes, 0x3C);
                    bytes[pe + 4] = 0x64; // 0x8664, x86-64
                    bytes[pe + 5] = 0x86;
                    return bytes;
                },
                "not an i386 executable"}),
    [](const auto& info) { return std::string(info.param.name); });

// Names holding terminal control sequences: the message names them escaped, and nothing the
// runner writes, with or without the trace, can drive the user's terminal.
TEST(Runner, ShowsControlBytesOfNamesEscaped) {
    // The same shape as BadFile, except that the bytes are built before the loop.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        const char* expected; // part of the message
    };
    // Overwrites the bytes at the place named ControlName.<control> with name and writes no
    // terminator; the name used here is five bytes long, the same length as Text2.
    auto controlRecordName = [](const std::string& control, const std::string& name) {
        auto bytes = test_files::executable();
        const auto at = test_files::fileOffset(bytes, test_files::place("ControlName." + control));
        std::copy(name.begin(), name.end(), bytes.begin() + at);
        return bytes;
    };
    // The expected strings are raw, so the message must contain the backslash escapes as text
    // rather than the control bytes themselves.
    const Case cases[] = {
        {"ImportRoutine", patched("__vbaNew2", "\x1B[2J\x07zzzz"), R"(routine "\x1B[2J\x07zzzz")"},
        {"ImportLibrary", patched("MSVBVM60.DLL", "\x1B]0;pwned\x07\x9Bm"),
         R"(imports from "\x1B]0;pwned\x07\x9Bm")"},
        {"ControlRecord", controlRecordName("Text2", "\x1B[5m\x07"),
         R"(control record "\x1B[5m\x07" and the design's control "Text2")"},
    };
    // Accepts only newline and bytes 0x20 through 0x7E; where char is signed, bytes from 0x80
    // upward are negative and fail as well.
    auto printable = [](const std::string& text) {
        return std::all_of(text.begin(), text.end(),
                           [](char c) { return c == '\n' || (c >= 0x20 && c < 0x7F); });
    };
    for (const Case& c : cases) {
        const TempFile file(c.file);
        // The trailing space in "--trace " is what separates the option from the path.
        for (const std::string option : {"", "--trace "}) {
            SCOPED_TRACE(option + c.name);
            const auto result = test_files::runFormrt(option + file.path().string());
            // These refusals give status 2, the same status as a file that cannot be opened.
            EXPECT_EQ(result.status, 2);
            EXPECT_NE(result.standardError.find(c.expected), std::string::npos)
                << testing::PrintToString(result.standardError);
            EXPECT_TRUE(printable(result.standardError))
                << testing::PrintToString(result.standardError);
            EXPECT_TRUE(printable(result.standardOutput))
                << testing::PrintToString(result.standardOutput);
        }
    }
}

TEST(Runner, MissingFile) {
    const auto result = test_files::runFormrt("/nonexistent/Tolvane.exe");
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.standardError.find("cannot open"), std::string::npos);
}

} // namespace

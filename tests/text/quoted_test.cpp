// Text from a file, as messages and trace lines show it: quoted, escaped, cut.
#include <gtest/gtest.h>

#include <string>

#include "text/quoted.h"

namespace {

// The limit counts input bytes before escaping; a text that is cut ends with "... (N bytes)",
// where N is the full input length, so "abcde" with limit 4 gives "abcd" and 5.
TEST(Quoted, EscapesAndCuts) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    // The s suffix on the NUL case keeps the embedded zero byte, which would otherwise end the
    // string at that point.
    const Case cases[] = {
        {"plain", "MSVBVM60.DLL", 64, R"("MSVBVM60.DLL")"},
        {"empty", "", 64, R"("")"},
        {"quote and backslash", R"(a"b\c)", 64, R"("a\"b\\c")"},
        {"escape sequence and bell", "\x1B[2J\x07", 64, R"("\x1B[2J\x07")"},
        {"newline, tab, NUL and DEL", "\n\t\0\x7F"s, 64, R"("\x0A\x09\x00\x7F")"},
        {"high bytes", "\x80\x9B\xFF", 64, R"("\x80\x9B\xFF")"},
        {"exactly the limit", "abcd", 4, R"("abcd")"},
        {"one past the limit", "abcde", 4, R"("abcd"... (5 bytes))"},
        {"cut before an escaped byte", "ab\x1B\x1B", 2, R"("ab"... (4 bytes))"},
        {"empty limit", "abc", 0, R"(""... (3 bytes))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text::quoted(c.text, c.limit), c.expected);
    }
}

// Called without a limit, 64 x's come out whole, while 66 bytes are cut after the 64th.
TEST(Quoted, DefaultLimitIsSixtyFourBytes) {
    const std::string x64(64, 'x');
    EXPECT_EQ(text::quoted(x64), '"' + x64 + '"');
    EXPECT_EQ(text::quoted(x64 + "yz"), '"' + x64 + R"("... (66 bytes))");
}

} // namespace

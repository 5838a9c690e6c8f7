/*
 * Checks that Guid::parse stores the first three groups byte-reversed and the last eight bytes in
 * text order, that toString writes upper-case hex in braces, and that text of the wrong length,
 * separator, digit or bracket throws std::invalid_argument.
 */
#include "design/guid.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using design::Guid;

TEST(Guid, ParsesIntoTheStoredLayout) {
    const Guid guid = Guid::parse("{9F4FBDD7-94B1-491F-82FF-7DDE44A7D891}");
    // 9F4FBDD7 is stored as D7 BD 4F 9F, 94B1 as B1 94 and 491F as 1F 49, while 82FF… keeps its
    // order.
    const std::array<std::uint8_t, 16> stored{0xD7, 0xBD, 0x4F, 0x9F, 0xB1, 0x94, 0x1F, 0x49,
                                              0x82, 0xFF, 0x7D, 0xDE, 0x44, 0xA7, 0xD8, 0x91};
    EXPECT_EQ(guid.bytes, stored);
}

TEST(Guid, FormatsBackInUpperCase) {
    EXPECT_EQ(Guid::parse("{33ad4f3a-6699-11cf-b70c-00aa0060d393}").toString(),
              "{33AD4F3A-6699-11CF-B70C-00AA0060D393}");
}

TEST(Guid, RejectsTextThatIsNotBraceForm) {
    for (const char* text :
         {"", "33AD4F3A-6699-11CF-B70C-00AA0060D393", "{33AD4F3A-6699-11CF-B70C-00AA0060D39}",
          "{33AD4F3A-6699-11CF-B70C-00AA0060D3933}", "{33AD4F3A_6699-11CF-B70C-00AA0060D393}",
          "{33AD4F3G-6699-11CF-B70C-00AA0060D393}", "(33AD4F3A-6699-11CF-B70C-00AA0060D393)"}) {
        EXPECT_THROW(Guid::parse(text), std::invalid_argument) << text;
    }
}

} // namespace

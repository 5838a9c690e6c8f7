// Faulting in a buffer's pages beside its writer must never change what the buffer holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pictures/page_prefault.h"

namespace {

// Mixing in i >> 12 makes the pattern differ between pages, not only between bytes.
std::uint8_t patternAt(std::size_t i) {
    return static_cast<std::uint8_t>(i * 131 + (i >> 12));
}

TEST(PagePrefault, KeepsWhatIsWrittenBeforeAndWhileItRuns) {
    // 100 bytes stay inside one page; 3 MiB spans many pages.
    for (const std::size_t size : {std::size_t{100}, std::size_t{3} << 20}) {
        SCOPED_TRACE(size);
        std::vector<std::uint8_t> buffer(size);
        for (std::size_t i = 0; i < size / 2; ++i)
            buffer[i] = patternAt(i);
        {
            // Scoped to this block, so its destructor has run before the whole buffer is checked.
            const pictures::PagePrefault prefault(buffer.data(), buffer.size());
            for (std::size_t i = size / 2; i < size; ++i)
                buffer[i] = patternAt(i);
        }
        for (std::size_t i = 0; i < size; ++i)
            ASSERT_EQ(buffer[i], patternAt(i)) << "at " << i;
    }
}

} // namespace

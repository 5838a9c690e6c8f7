#include "pictures/page_prefault.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace pictures {

namespace {

// Below this a thread costs more than the faults it saves.
constexpr std::size_t kWorthwhile = std::size_t(1) << 20;

} // namespace

PagePrefault::PagePrefault(void* buffer, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
    if (size < kWorthwhile) return;
    // Only the pages wholly inside the buffer: the others may hold somebody else's data.
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(buffer) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(buffer) + size) & ~(page - 1);
    if (end <= begin) return;
    thread_ = std::thread([begin, end] {
        // Populating keeps what the pages hold; failure only means the faults come later.
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
    });
#else
    (void)buffer;
    (void)size;
#endif
}

PagePrefault::~PagePrefault() {
    if (thread_.joinable()) thread_.join();
}

} // namespace pictures

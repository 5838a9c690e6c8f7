#pragma once
// Faults in the pages of a buffer on a thread of its own, for a buffer that will be written
// only later: the kernel's work of providing fresh pages then runs beside the caller's, not in
// the middle of it. The buffer's contents are never touched, so the caller may write it at any
// time. Does nothing where the kernel cannot populate pages on request.
#include <cstddef>
#include <thread>

namespace pictures {

class PagePrefault {
  public:
    PagePrefault(void* buffer, std::size_t size);
    ~PagePrefault(); // waits for the thread
    PagePrefault(const PagePrefault&) = delete;
    PagePrefault& operator=(const PagePrefault&) = delete;

  private:
    std::thread thread_;
};

} // namespace pictures

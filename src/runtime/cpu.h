#pragma once
// The emulated i386 machine: memory with checked access, registers, the segment setup with the
// thread block at fs:0, a stack, a heap for the objects the library creates, a page of service
// stubs served by one code hook, and calls from the host into guest code (nested as needed).
//
// C++ exceptions never cross the emulator: an exception thrown by a stub's handler is kept,
// the run is stopped, and the exception is thrown again once the emulator has returned.
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <unicorn/unicorn.h>

namespace runtime {

// Where the machine keeps its own things; an image must stay clear of them.
namespace layout {
constexpr std::uint32_t kGdt = 0x00010000;
constexpr std::uint32_t kThreadBlock = 0x00011000;
constexpr std::uint32_t kStubPage = 0x00012000;
constexpr std::uint32_t kSentinelPage = 0x00013000;
constexpr std::uint32_t kStackBottom = 0x00100000;
constexpr std::uint32_t kStackTop = 0x00300000;
constexpr std::uint32_t kLowestImageAddress = 0x00400000;
constexpr std::uint32_t kHeap = 0x20000000;
constexpr std::uint32_t kHeapSize = 0x00100000;
constexpr std::uint32_t kPage = 0x1000;
} // namespace layout

enum class Protection : std::uint32_t {
    Read = UC_PROT_READ,
    ReadWrite = UC_PROT_READ | UC_PROT_WRITE,
    ReadExecute = UC_PROT_READ | UC_PROT_EXEC,
    All = UC_PROT_ALL,
};

// Whole pages of an open file: `size` bytes from `offset`, both multiples of the page size.
struct FilePages {
    int fd = -1;
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
};

enum class Register { Eax, Ecx, Edx, Ebx, Esp, Ebp, Esi, Edi, Eip };

// How a call into guest code ended.
struct GuestCallResult {
    std::uint32_t eax = 0;
    bool returned = false; // false: the run was stopped before the code returned
};

class Cpu {
  public:
    Cpu();
    ~Cpu();
    Cpu(const Cpu&) = delete;
    Cpu& operator=(const Cpu&) = delete;

    // Memory. Address and size of a mapping are whole pages.
    void map(std::uint32_t address, std::uint32_t size, Protection protection);
    // A mapping backed by host memory of our own, which view() can then hand out without a copy.
    // Fresh memory is zero; with file pages, its first pages are the file's own, shared with the
    // page cache until the guest writes them (a private mapping: the file never changes).
    void mapHostBacked(std::uint32_t address, std::uint32_t size, Protection protection,
                       std::optional<FilePages> file = std::nullopt);
    // The guest bytes of a range inside one host-backed mapping, read in place; empty when the
    // range lies elsewhere. Valid while the machine lives and the guest does not write them.
    std::optional<std::span<const std::uint8_t>> view(std::uint32_t address,
                                                      std::uint32_t size) const;
    bool isMapped(std::uint32_t address, std::uint32_t size) const;
    // Until the machine first runs code, a write into host-backed memory goes straight to it,
    // whatever the guest's protection: the emulator would otherwise lift a read-only mapping's
    // protection and put it back, rebuilding its whole memory map twice for every write.
    void write(std::uint32_t address, std::span<const std::uint8_t> bytes);
    std::vector<std::uint8_t> read(std::uint32_t address, std::uint32_t size) const;
    std::optional<std::uint32_t> tryRead32(std::uint32_t address) const;
    std::uint32_t read32(std::uint32_t address) const;
    void write32(std::uint32_t address, std::uint32_t value);

    std::uint32_t reg(Register r) const;
    void setReg(Register r, std::uint32_t value);

    // The n-th 32-bit stack argument of a stub being served (return address at ESP).
    std::uint32_t argument(int index) const { return read32(reg(Register::Esp) + 4 + 4 * index); }

    // A zeroed block of guest heap, 8-aligned.
    std::uint32_t allocate(std::uint32_t size);

    // The head of the thread's exception-registration chain, fs:[0].
    std::uint32_t exceptionChain() const { return read32(layout::kThreadBlock); }
    void setExceptionChain(std::uint32_t registration) {
        write32(layout::kThreadBlock, registration);
    }
    bool onStack(std::uint32_t address, std::uint32_t size) const;

    // A stub the guest can call: `nop; ret stackBytes`. The handler runs before the `ret`; it
    // reads the arguments and sets EAX. Returns the stub's address.
    std::uint32_t addStub(std::uint16_t stackBytes, std::function<void()> handler);
    bool isStub(std::uint32_t address) const;

    // Calls guest code stdcall-style with the arguments pushed right to left, returning when it
    // returns to its caller. Works from inside a stub's handler (nested). Callee-saved
    // registers and ESP are as before when it ends. Throws GuestFault when the guest faults or
    // runs away, and whatever a handler threw while the call ran.
    GuestCallResult call(std::uint32_t address, std::initializer_list<std::uint32_t> arguments,
                         std::optional<std::uint32_t> ebp = std::nullopt);

    // Ends the innermost run that is going on (called from a handler).
    void stop();
    // Depth of guest calls in progress.
    int depth() const { return depth_; }
    // The stack position from which the innermost call in progress was made: the guest's frames
    // of that call all lie below it.
    std::uint32_t innermostCallStack() const {
        return callStacks_.empty() ? layout::kStackTop : callStacks_.back();
    }

    // Upper bound of translated blocks one outermost call may run before it counts as run away.
    void setBlockLimit(std::uint64_t limit) { blockLimit_ = limit; }

  private:
    static void onCode(uc_engine* uc, std::uint64_t address, std::uint32_t size, void* self);
    static void onBlock(uc_engine* uc, std::uint64_t address, std::uint32_t size, void* self);
    static bool onInvalidMemory(uc_engine* uc, uc_mem_type type, std::uint64_t address, int size,
                                std::int64_t value, void* self);
    void setUpSegments();
    std::string describeStop(uc_err error) const;

    struct HostRegion {
        std::uint32_t address;
        std::uint32_t size;
        std::uint8_t* memory;
    };

    // The host bytes of a range inside one host-backed mapping, or null.
    std::uint8_t* hostBytes(std::uint32_t address, std::uint32_t size) const;

    uc_engine* uc_ = nullptr;
    std::vector<HostRegion> hostRegions_;
    bool codeRan_ = false; // translated code may now hold what memory held
    std::vector<std::function<void()>> stubs_;
    std::uint32_t heapNext_ = layout::kHeap;
    int depth_ = 0;
    std::vector<std::uint32_t> callStacks_;
    std::uint64_t blocks_ = 0;
    std::uint64_t blockLimit_ = 10'000'000;
    std::exception_ptr pendingException_;
    std::optional<std::string> pendingFault_;
    std::string invalidAccess_;
};

} // namespace runtime

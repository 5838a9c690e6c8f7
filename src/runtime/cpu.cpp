/*
 * Builds a 32-bit x86 machine on the Unicorn emulator. It maps fixed pages for the segment table,
 * thread block, service stubs and return sentinels, plus a stack and a bump-allocated heap. Host
 * code reads and writes guest memory through checked accessors that copy straight into host-backed
 * pages until guest code first runs. Guest calls into the host land on stub addresses, where a
 * code hook runs the registered handler. Host calls into the guest go through call(), which pushes
 * a per-depth sentinel as the return address. Hooks store faults and exceptions in members instead
 * of throwing through the emulator, and call() raises them after the run returns.
 */
#include "runtime/cpu.h"

#include <algorithm>
#include <cstring>

#include <sys/mman.h>
#include <utility>

#include "runtime/failures.h"
#include "runtime/text.h"

namespace runtime {

namespace {

// Each stub takes 8 bytes: four of code, then four left as int3 filler, so one page holds 4096 / 8
// = 512 stubs.
constexpr std::uint32_t kStubSize = 8;
// Each call depth returns to its own sentinel, 16 bytes apart; with at most 48 levels the last is
// at kSentinelPage + 47 * 16 = +0x2F0, well inside the page.
constexpr std::uint32_t kSentinelSpacing = 16;
constexpr int kMaxDepth = 48; // the emulator itself allows 64 nested runs

// An enum value outside the switch yields UC_X86_REG_INVALID; reg() ignores the read error and so
// returns 0 for it.
int ucRegister(Register r) {
    switch (r) {
    case Register::Eax:
        return UC_X86_REG_EAX;
    case Register::Ecx:
        return UC_X86_REG_ECX;
    case Register::Edx:
        return UC_X86_REG_EDX;
    case Register::Ebx:
        return UC_X86_REG_EBX;
    case Register::Esp:
        return UC_X86_REG_ESP;
    case Register::Ebp:
        return UC_X86_REG_EBP;
    case Register::Esi:
        return UC_X86_REG_ESI;
    case Register::Edi:
        return UC_X86_REG_EDI;
    case Register::Eip:
        return UC_X86_REG_EIP;
    }
    return UC_X86_REG_INVALID;
}

// A flat 32-bit segment descriptor, ring 0.
std::uint64_t descriptor(std::uint32_t base, std::uint32_t limit, bool code, bool pageGranular) {
    // The low nibble selects the type: 0x0B is execute/read code and 0x03 is read/write data, both
    // with the accessed bit set, so the bytes are 0x9B and 0x93.
    const std::uint64_t access =
        0x80 /* present */ | 0x10 /* code or data */ | (code ? 0x0B : 0x03);
    // With the page-granular flag the 20-bit limit counts 4 KiB pages, so 0xFFFFF spans the full 4
    // GiB. Without it the limit counts bytes.
    const std::uint64_t flags = 0x4 /* 32-bit */ | (pageGranular ? 0x8 : 0);
    // Packs the fields in the x86 descriptor layout: limit bits 0-15, base bits 0-23 at 16, access
    // at 40, limit bits 16-19 at 48, flags at 52 and base bits 24-31 at 56.
    return (limit & 0xFFFF) | (std::uint64_t{base & 0xFFFFFF} << 16) | (access << 40) |
           (std::uint64_t{(limit >> 16) & 0xF} << 48) | (flags << 52) |
           (std::uint64_t{base >> 24} << 56);
}

// Used only for emulator setup calls, whose failure leaves no usable machine, so it throws a plain
// runtime_error rather than LoadError or GuestFault.
void check(uc_err error, const char* what) {
    if (error != UC_ERR_OK)
        throw std::runtime_error(std::string("emulator: ") + what + ": " + uc_strerror(error));
}

} // namespace

Cpu::Cpu() {
    check(uc_open(UC_ARCH_X86, UC_MODE_32, &uc_), "open");
    // The pages the guest may not write are our own memory, so that they are filled in place.
    mapHostBacked(layout::kGdt, layout::kPage, Protection::Read);
    // The thread block is an ordinary emulator mapping, so the writes below reach it through the
    // emulator.
    map(layout::kThreadBlock, layout::kPage, Protection::ReadWrite);
    mapHostBacked(layout::kStubPage, layout::kPage, Protection::ReadExecute);
    mapHostBacked(layout::kSentinelPage, layout::kPage, Protection::ReadExecute);
    // The stack spans 0x100000 to 0x300000 (2 MiB); onStack() checks pushes against these same
    // bounds.
    map(layout::kStackBottom, layout::kStackTop - layout::kStackBottom, Protection::ReadWrite);
    // A 1 MiB heap at 0x20000000 that allocate() hands out from the bottom up.
    map(layout::kHeap, layout::kHeapSize, Protection::ReadWrite);
    // Stub bytes are written as stubs are added; the rest of the page and the sentinel page hold
    // int3, so a jump into them stops the guest.
    const std::vector<std::uint8_t> fill(layout::kPage, 0xCC);
    // No code has run yet, so these writes are memcpy calls into the host pages, even though the
    // guest sees them as read-execute.
    write(layout::kStubPage, fill);
    write(layout::kSentinelPage, fill);
    setUpSegments();

    // Thread block: the chain is empty; the block points to itself at 0x18 as on the platform.
    setExceptionChain(0xFFFFFFFF);
    // Offsets 4 and 8 of the thread block hold the stack's top and bottom.
    write32(layout::kThreadBlock + 0x04, layout::kStackTop);
    write32(layout::kThreadBlock + 0x08, layout::kStackBottom);
    write32(layout::kThreadBlock + 0x18, layout::kThreadBlock);
    // The first call pushes below 0x2FFFF0, leaving 16 bytes free at the top.
    setReg(Register::Esp, layout::kStackTop - 0x10);

    uc_hook hook;
    // The per-instruction hook covers only 0x12000-0x13FFF, the stub and sentinel pages, so
    // ordinary guest code runs without a callback for each instruction.
    check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&Cpu::onCode), this,
                      layout::kStubPage, layout::kSentinelPage + layout::kPage - 1),
          "code hook");
    // A begin greater than end makes the emulator apply the hook to every address. The block hook
    // counts every translated block for the runaway limit.
    check(
        uc_hook_add(uc_, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(&Cpu::onBlock), this, 1, 0),
        "block hook");
    // Fires on unmapped or protection-violating accesses anywhere, recording a description for
    // describeStop().
    check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_INVALID,
                      reinterpret_cast<void*>(&Cpu::onInvalidMemory), this, 1, 0),
          "memory hook");
}

Cpu::~Cpu() {
    // The engine is closed before the host memory it points into is unmapped.
    uc_close(uc_);
    for (const HostRegion& region : hostRegions_)
        munmap(region.memory, region.size);
}

// Runs once, from the constructor, while codeRan_ is still false.
void Cpu::setUpSegments() {
    // 0: null, 1: code, 2: flat data, 3: the thread block for FS.
    const std::uint64_t table[] = {
        0,
        descriptor(0, 0xFFFFF, true, true),
        descriptor(0, 0xFFFFF, false, true),
        descriptor(layout::kThreadBlock, layout::kPage - 1, false, false),
    };
    // The table lands on the read-only GDT page through the direct host copy.
    write(layout::kGdt, {reinterpret_cast<const std::uint8_t*>(table), sizeof table});
    uc_x86_mmr gdtr{};
    gdtr.base = layout::kGdt;
    // Four 8-byte entries, so the limit is 32 - 1 = 31.
    gdtr.limit = sizeof table - 1;
    check(uc_reg_write(uc_, UC_X86_REG_GDTR, &gdtr), "GDTR");
    // A selector is the table index shifted left by 3, with the table-indicator and privilege bits
    // zero: index 2 gives 0x10 and index 3 gives 0x18.
    const std::uint32_t data = 2 << 3, threadBlock = 3 << 3; // ring 0 selectors
    check(uc_reg_write(uc_, UC_X86_REG_SS, &data), "SS");
    check(uc_reg_write(uc_, UC_X86_REG_DS, &data), "DS");
    check(uc_reg_write(uc_, UC_X86_REG_ES, &data), "ES");
    check(uc_reg_write(uc_, UC_X86_REG_GS, &data), "GS");
    // FS uses the byte-granular one-page descriptor, so fs:0 is the thread block's first word, the
    // exception chain head.
    check(uc_reg_write(uc_, UC_X86_REG_FS, &threadBlock), "FS");
}

void Cpu::map(std::uint32_t address, std::uint32_t size, Protection protection) {
    // The emulator allocates and owns this memory. Failures become LoadError because mappings are
    // made while an image is loaded.
    const uc_err error = uc_mem_map(uc_, address, size, static_cast<std::uint32_t>(protection));
    if (error != UC_ERR_OK)
        throw LoadError("cannot map " + std::to_string(size) + " bytes at " + hex(address) + ": " +
                        uc_strerror(error));
}

void Cpu::mapHostBacked(std::uint32_t address, std::uint32_t size, Protection protection,
                        std::optional<FilePages> file) {
    // Private anonymous memory starts out zero-filled.
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        throw LoadError("out of memory mapping " + std::to_string(size) + " bytes");
    // A file of size 0 adds no pages. Any other file must fit in the region, and both its size and
    // offset must be page multiples, before it is mapped.
    if (file && file->size != 0 &&
        (file->size > size || file->size % layout::kPage != 0 ||
         file->offset % layout::kPage != 0 ||
         mmap(memory, file->size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, file->fd,
              static_cast<off_t>(file->offset)) == MAP_FAILED)) {
        // Each failure path releases the block before throwing, so nothing is left mapped.
        munmap(memory, size);
        throw LoadError("cannot map " + std::to_string(file->size) + " bytes of the file at " +
                        hex(address));
    }
    const uc_err error =
        uc_mem_map_ptr(uc_, address, size, static_cast<std::uint32_t>(protection), memory);
    if (error != UC_ERR_OK) {
        munmap(memory, size);
        throw LoadError("cannot map " + std::to_string(size) + " bytes at " + hex(address) + ": " +
                        uc_strerror(error));
    }
    // Recorded for hostBytes() lookups and for the munmap in the destructor.
    hostRegions_.push_back({address, size, static_cast<std::uint8_t*>(memory)});
}

// Uses subtractions rather than address + size so 32-bit values cannot overflow. In region 0x12000
// of size 0x1000, address 0x12FF8 with size 8 fits; size 9 does not.
std::uint8_t* Cpu::hostBytes(std::uint32_t address, std::uint32_t size) const {
    for (const HostRegion& region : hostRegions_)
        if (address >= region.address && address - region.address <= region.size &&
            size <= region.size - (address - region.address))
            return region.memory + (address - region.address);
    return nullptr;
}

std::optional<std::span<const std::uint8_t>> Cpu::view(std::uint32_t address,
                                                       std::uint32_t size) const {
    if (const std::uint8_t* bytes = hostBytes(address, size))
        return std::span<const std::uint8_t>(bytes, size);
    return std::nullopt;
}

bool Cpu::isMapped(std::uint32_t address, std::uint32_t size) const {
    // An empty range counts as mapped without asking the emulator.
    if (size == 0) return true;
    std::uint8_t byte;
    // Computed in 64 bits so a range that runs past 4 GiB is rejected instead of wrapping.
    const std::uint64_t last = std::uint64_t{address} + size - 1;
    if (last > 0xFFFFFFFFu) return false;
    // Every mapping is whole pages, so checking each page of the range is enough.
    for (std::uint64_t page = address & ~std::uint64_t{layout::kPage - 1}; page <= last;
         page += layout::kPage)
        if (uc_mem_read(uc_, std::max<std::uint64_t>(page, address), &byte, 1) != UC_ERR_OK)
            return false;
    return true;
}

void Cpu::write(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    // Once codeRan_ is set, every write goes through the emulator so it sees changes to memory it
    // may already have translated. The size test keeps the cast to 32 bits exact.
    if (!codeRan_ && bytes.size() <= 0xFFFFFFFFu)
        if (std::uint8_t* target = hostBytes(address, static_cast<std::uint32_t>(bytes.size()))) {
            std::memcpy(target, bytes.data(), bytes.size());
            return;
        }
    // Any emulator refusal, for an unmapped range or a partly mapped one, becomes a GuestFault.
    if (uc_mem_write(uc_, address, bytes.data(), bytes.size()) != UC_ERR_OK)
        throw GuestFault("write of " + std::to_string(bytes.size()) + " bytes to unmapped " +
                         hex(address));
}

std::vector<std::uint8_t> Cpu::read(std::uint32_t address, std::uint32_t size) const {
    std::vector<std::uint8_t> bytes(size);
    // A zero size returns an empty vector without touching the emulator. The 64-bit sum rejects
    // wrap-around, for example address 0xFFFFFFFF with size 2.
    if (size != 0 && (std::uint64_t{address} + size > 0x100000000ull ||
                      uc_mem_read(uc_, address, bytes.data(), size) != UC_ERR_OK))
        throw GuestFault("read of " + std::to_string(size) + " bytes at unmapped " + hex(address));
    return bytes;
}

std::optional<std::uint32_t> Cpu::tryRead32(std::uint32_t address) const {
    std::uint32_t value;
    // Addresses above 0xFFFFFFFC would run the four bytes past 4 GiB.
    if (address > 0xFFFFFFFCu || uc_mem_read(uc_, address, &value, 4) != UC_ERR_OK)
        return std::nullopt;
    return value;
}

std::uint32_t Cpu::read32(std::uint32_t address) const {
    const auto value = tryRead32(address);
    if (!value) throw GuestFault("read of 4 bytes at unmapped " + hex(address));
    return *value;
}

void Cpu::write32(std::uint32_t address, std::uint32_t value) {
    write(address, {reinterpret_cast<const std::uint8_t*>(&value), 4});
}

std::uint32_t Cpu::reg(Register r) const {
    std::uint32_t value = 0;
    // The emulator's status is ignored here, so a failed read leaves 0.
    uc_reg_read(uc_, ucRegister(r), &value);
    return value;
}

void Cpu::setReg(Register r, std::uint32_t value) {
    uc_reg_write(uc_, ucRegister(r), &value);
}

std::uint32_t Cpu::allocate(std::uint32_t size) {
    // Rounds up to a multiple of 8, so 13 becomes 16. A size near 2^32 wraps to a smaller value,
    // which the rounded < size test catches.
    const std::uint32_t rounded = (size + 7) & ~7u;
    // heapNext_ never passes the heap end, so the remaining space is computed without underflow.
    // Blocks are never freed.
    if (rounded < size || rounded > layout::kHeap + layout::kHeapSize - heapNext_)
        throw GuestFault("guest heap exhausted");
    const std::uint32_t address = heapNext_;
    heapNext_ += rounded;
    // Zeroed explicitly, since a block's bytes may not be fresh memory.
    write(address, std::vector<std::uint8_t>(rounded, 0));
    return address;
}

bool Cpu::onStack(std::uint32_t address, std::uint32_t size) const {
    // Address equal to kStackTop is allowed only with size 0; the size test is a subtraction, so
    // it cannot overflow.
    return address >= layout::kStackBottom && address <= layout::kStackTop &&
           size <= layout::kStackTop - address;
}

std::uint32_t Cpu::addStub(std::uint16_t stackBytes, std::function<void()> handler) {
    // Stops at 512 stubs, one page's worth.
    if ((stubs_.size() + 1) * kStubSize > layout::kPage) throw LoadError("too many services");
    // The n-th stub sits at kStubPage + 8n, so index 2 is at 0x12010.
    const std::uint32_t address = layout::kStubPage + stubs_.size() * kStubSize;
    // nop (0x90), then ret imm16 (0xC2) with the pop count little-endian: 12 bytes gives 90 C2 0C
    // 00.
    const std::uint8_t code[] = {0x90, 0xC2, static_cast<std::uint8_t>(stackBytes & 0xFF),
                                 static_cast<std::uint8_t>(stackBytes >> 8)};
    // After code has run, this goes through the emulator, so a stub added later is still seen by
    // it.
    write(address, code);
    stubs_.push_back(std::move(handler));
    return address;
}

bool Cpu::isStub(std::uint32_t address) const {
    // True only at the start of a registered stub, not at its ret or at any filler byte.
    return address >= layout::kStubPage && address < layout::kStubPage + layout::kPage &&
           (address - layout::kStubPage) % kStubSize == 0 &&
           (address - layout::kStubPage) / kStubSize < stubs_.size();
}

void Cpu::onCode(uc_engine* uc, std::uint64_t address, std::uint32_t, void* self) {
    auto& cpu = *static_cast<Cpu*>(self);
    const auto at = static_cast<std::uint32_t>(address);
    // call() increments depth_ before starting, so the innermost call's sentinel is at (depth_ -
    // 1) * 16: depth 1 expects 0x13000.
    if (at >= layout::kSentinelPage) {
        // A return to a sentinel ends the call waiting for it; any other is a broken stack.
        const std::uint32_t expected = layout::kSentinelPage + (cpu.depth_ - 1) * kSentinelSpacing;
        // Only the first fault is kept; a later one does not overwrite it.
        if (at != expected && !cpu.pendingFault_)
            cpu.pendingFault_ = "guest returned to " + hex(at) + ", not to its caller";
        uc_emu_stop(uc);
        return;
    }
    // The hook also fires at the ret one byte on, and on filler; those pass through.
    if (!cpu.isStub(at)) return; // the stub's `ret`
    try {
        // The handler runs at the nop, before the ret, so ESP still points at the guest's return
        // address, which argument() relies on.
        cpu.stubs_[(at - layout::kStubPage) / kStubSize]();
    } catch (...) {
        // The first exception wins. Stopping keeps any C++ exception from unwinding through
        // emulator frames.
        if (!cpu.pendingException_) cpu.pendingException_ = std::current_exception();
        uc_emu_stop(uc);
    }
}

void Cpu::onBlock(uc_engine* uc, std::uint64_t address, std::uint32_t, void* self) {
    auto& cpu = *static_cast<Cpu*>(self);
    // blocks_ is reset only by the outermost call, so nested calls share one budget, 10,000,000
    // blocks unless setBlockLimit() changes it.
    if (++cpu.blocks_ > cpu.blockLimit_ && !cpu.pendingFault_) {
        cpu.pendingFault_ = "guest ran away: more than " + std::to_string(cpu.blockLimit_) +
                            " blocks in one call, stopped at " +
                            hex(static_cast<std::uint32_t>(address));
        uc_emu_stop(uc);
    }
}

bool Cpu::onInvalidMemory(uc_engine*, uc_mem_type type, std::uint64_t address, int size,
                          std::int64_t, void* self) {
    auto& cpu = *static_cast<Cpu*>(self);
    const char* kind = "access of";
    switch (type) {
    case UC_MEM_READ_UNMAPPED:
        kind = "read of unmapped";
        break;
    case UC_MEM_WRITE_UNMAPPED:
        kind = "write to unmapped";
        break;
    case UC_MEM_FETCH_UNMAPPED:
        kind = "execution of unmapped";
        break;
    case UC_MEM_WRITE_PROT:
        kind = "write to read-only";
        break;
    case UC_MEM_READ_PROT:
        kind = "read of unreadable";
        break;
    case UC_MEM_FETCH_PROT:
        kind = "execution of non-executable";
        break;
    default:
        break;
    }
    // Overwrites any earlier text; call() clears it before each run.
    cpu.invalidAccess_ = std::string(kind) + " address " +
                         hex(static_cast<std::uint32_t>(address)) + " (" + std::to_string(size) +
                         " bytes)";
    // Returning false lets the emulator stop with the matching memory error, which describeStop()
    // then reports using this text.
    return false;
}

std::string Cpu::describeStop(uc_err error) const {
    std::string text = "guest fault at EIP " + hex(reg(Register::Eip)) + ": ";
    // The recorded access text is used only for the memory error kinds; anything else falls
    // through to a generic text.
    if (!invalidAccess_.empty() &&
        (error == UC_ERR_READ_UNMAPPED || error == UC_ERR_WRITE_UNMAPPED ||
         error == UC_ERR_FETCH_UNMAPPED || error == UC_ERR_WRITE_PROT ||
         error == UC_ERR_READ_PROT || error == UC_ERR_FETCH_PROT))
        return text + invalidAccess_;
    if (error == UC_ERR_INSN_INVALID) return text + "invalid instruction";
    if (error == UC_ERR_EXCEPTION) return text + "unhandled CPU exception (int3, divide error...)";
    return text + uc_strerror(error);
}

void Cpu::stop() {
    uc_emu_stop(uc_);
}

GuestCallResult Cpu::call(std::uint32_t address, std::initializer_list<std::uint32_t> arguments,
                          std::optional<std::uint32_t> ebp) {
    // Refuses at 48 nested calls, below the emulator's own limit.
    if (depth_ >= kMaxDepth) throw GuestFault("guest calls nested too deeply");
    // ESP plus the registers a callee must preserve; all are put back after the run, however it
    // ended.
    constexpr Register kept[] = {Register::Esp, Register::Ebp, Register::Ebx, Register::Esi,
                                 Register::Edi};
    std::uint32_t saved[std::size(kept)];
    for (std::size_t i = 0; i < std::size(kept); ++i)
        saved[i] = reg(kept[i]);

    const std::uint32_t sentinel = layout::kSentinelPage + depth_ * kSentinelSpacing;
    std::uint32_t esp = saved[0];
    // Checks that the arguments and the return address fit on the stack before writing any of
    // them: two arguments need 12 bytes below ESP.
    if (!onStack(esp - 4 * (arguments.size() + 1), 4 * (arguments.size() + 1)))
        throw GuestFault("guest stack exhausted");
    // Pushed last to first, so the first argument ends up at ESP + 4, just above the return
    // address.
    for (auto it = std::rbegin(arguments); it != std::rend(arguments); ++it) {
        esp -= 4;
        write32(esp, *it);
    }
    esp -= 4;
    // The return address is this depth's sentinel. It is also the run's stop address, so a plain
    // ret ends the run there.
    write32(esp, sentinel);
    setReg(Register::Esp, esp);
    if (ebp) setReg(Register::Ebp, *ebp);

    // Nested calls keep counting into the outer call's block budget.
    if (depth_ == 0) blocks_ = 0;
    invalidAccess_.clear();
    ++depth_;
    // From now on, write() always goes through the emulator.
    codeRan_ = true;
    // Records ESP from before the pushes, for innermostCallStack(). The pop follows the run
    // however it ended.
    callStacks_.push_back(saved[0]);
    // Timeout and instruction count of 0 put no limit on the run; only the sentinel, a hook or
    // stop() ends it.
    const uc_err error = uc_emu_start(uc_, address, sentinel, 0, 0);
    callStacks_.pop_back();
    --depth_;

    GuestCallResult result;
    result.eax = reg(Register::Eax);
    // A run stopped by stop() can finish without error but with EIP away from the sentinel; that
    // gives returned false.
    result.returned = error == UC_ERR_OK && reg(Register::Eip) == sentinel;
    const std::string stopped = error != UC_ERR_OK ? describeStop(error) : std::string();
    // Restored even on failure, so an outer run resumes on its own stack and frame.
    for (std::size_t i = 0; i < std::size(kept); ++i)
        setReg(kept[i], saved[i]);

    // Precedence: a handler's exception first, then a hook's fault, then the emulator's own error.
    // std::exchange clears the member before rethrowing, so the next call starts clean.
    if (pendingException_) {
        auto pending = std::exchange(pendingException_, nullptr);
        std::rethrow_exception(pending);
    }
    if (pendingFault_) {
        auto fault = std::move(*pendingFault_);
        pendingFault_.reset();
        throw GuestFault(fault);
    }
    if (error != UC_ERR_OK) throw GuestFault(stopped);
    return result;
}

} // namespace runtime

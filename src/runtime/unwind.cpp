#include "runtime/unwind.h"

#include "runtime/text.h"

namespace runtime {

namespace {

constexpr std::uint32_t kChainEnd = 0xFFFFFFFF;
constexpr int kMaxRegistrations = 1024;

void unwindFrame(Library& library, std::uint32_t registration) {
    Cpu& cpu = library.cpu;
    const std::uint32_t ebp = registration + frame::kRegistrationToEbp;
    const std::uint32_t record = cpu.read32(ebp - frame::kUnwindRecord);
    const std::uint32_t exitSequence = cpu.read32(record + frame::kRecordExit);
    const std::uint32_t cleanUp = cpu.read32(record + frame::kRecordCleanUp);
    const std::uint32_t exitStack = cpu.read32(ebp - frame::kExitStack);
    if (!cpu.onStack(exitStack, 4) || exitStack <= cpu.reg(Register::Esp) || exitStack >= ebp)
        throw GuestFault("frame at EBP " + hex(ebp) + " holds a bad exit stack position " +
                         hex(exitStack));
    if (!library.image.contains(exitSequence, 1))
        throw GuestFault("UnwindRecord at " + hex(record) + " names an exit sequence " +
                         hex(exitSequence) + " outside the image");

    // While the clean-up block runs, its own frame is no longer in the chain.
    cpu.setExceptionChain(cpu.read32(registration));
    if (cleanUp != 0) {
        library.trace.note("unwind",
                           "clean-up block " + hex(cleanUp) + " of the frame at EBP " + hex(ebp));
        library.unwinding = true;
        try {
            cpu.call(cleanUp, {}, ebp);
        } catch (...) {
            library.unwinding = false;
            throw;
        }
        library.unwinding = false;
    }
    // The exit sequence unlinks the registration itself.
    cpu.setExceptionChain(registration);
    cpu.setReg(Register::Esp, exitStack);
    cpu.setReg(Register::Ebp, ebp);
    cpu.setReg(Register::Eip, exitSequence);
    library.trace.note("unwind", "resume at exit sequence " + hex(exitSequence));
}

} // namespace

bool isLibraryHandler(const Library& library, std::uint32_t handler) {
    if (library.exceptHandlerStub == 0) return false; // the program does not import it
    for (int hop = 0; hop < 4; ++hop) {
        if (handler == library.exceptHandlerStub) return true;
        const auto code = library.cpu.tryRead32(handler);
        if (!code || (*code & 0xFFFF) != 0x25FF) return false; // not `jmp dword [slot]`
        const auto slot = library.cpu.tryRead32(handler + 2);
        if (!slot) return false;
        const auto target = library.cpu.tryRead32(*slot);
        if (!target) return false;
        handler = *target;
    }
    return false;
}

void raiseInGuest(Library& library, const RuntimeError& error) {
    library.trace.add({"raise",
                       {error.hresult},
                       {},
                       error.source + ": " + defaultHandlingMessage(error.hresult)});
    Cpu& cpu = library.cpu;
    if (library.unwinding) {
        // An error inside a clean-up block: the first error stands; the block is abandoned.
        if (!library.pendingError) library.pendingError = error;
        cpu.stop();
        return;
    }
    library.pendingError = error;
    std::uint32_t registration = cpu.exceptionChain();
    for (int i = 0; i < kMaxRegistrations && registration != kChainEnd; ++i) {
        // A registration lies on the stack above the service's return address.
        if (registration % 4 != 0 || !cpu.onStack(registration, 8) ||
            registration <= cpu.reg(Register::Esp))
            break;
        // A frame of an outer run is not resumed from inside this one.
        if (registration >= cpu.innermostCallStack()) break;
        if (isLibraryHandler(library, cpu.read32(registration + 4))) {
            unwindFrame(library, registration);
            return;
        }
        registration = cpu.read32(registration);
    }
    // No frame to go to: the guest run stops here and the host gives the default handling.
    library.trace.note("unwind", "no frame handles the error");
    cpu.stop();
}

} // namespace runtime

/*
 * Wraps a Library in an owning object. The constructor checks the executable, loads it into the
 * library and builds the method tables; run() then starts the guest at its entry point and turns
 * whatever ended it into a status and a message. The test methods reach into the same Library:
 * callProcedure and raiseEvent run guest code directly and clear pendingError before and after, so
 * each result carries only the error its own call raised. The setters change the library's
 * settings or the CPU's block limit ahead of a call.
 */
#include "runtime/stand_in.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/events.h"
#include "runtime/library.h"
#include "runtime/loader.h"
#include "runtime/services.h"

namespace runtime {

StandIn::StandIn(std::span<const std::uint8_t> file, int fd) {
    // The file is checked before the machine is made: a file that cannot run costs little.
    const CheckedExecutable executable = checkExecutable(file);
    library_ = std::make_unique<Library>();
    loadExecutable(*library_, executable, fd);
    createMethodTables(*library_);
}

StandIn::~StandIn() = default;

std::unique_ptr<StandIn> StandIn::fromFile(const std::filesystem::path& path) {
    // Mapped, not read: the machine's image memory shares the file's pages where it can.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw LoadError("cannot open " + path.string() + ": " + std::strerror(errno));
    struct stat status {};
    // A failed fstat and a path that is not a regular file, such as a directory, both end here,
    // with the descriptor closed before the throw.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        throw LoadError("cannot open " + path.string() + ": not a regular file");
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    // An empty file is not mapped, since mmap rejects a zero length; it goes on as a null,
    // zero-length span for checkExecutable to judge.
    void* bytes = size == 0 ? nullptr : mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (bytes == MAP_FAILED) {
        close(fd);
        throw LoadError("cannot read " + path.string());
    }
    // Release closes the descriptor and unmaps the bytes when fromFile leaves, whether the
    // constructor returns or throws, so the span handed to StandIn is valid only while that
    // constructor runs.
    struct Release {
        int fd;
        void* bytes;
        std::size_t size;
        ~Release() {
            if (bytes) munmap(bytes, size);
            close(fd);
        }
    } release{fd, bytes, size};
    return std::make_unique<StandIn>(
        std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(bytes), size), fd);
}

RunResult StandIn::run() {
    Library& library = *library_;
    try {
        // The entry point returns, if ever, to a sentinel in place of the thread's exit.
        const GuestCallResult call = library.cpu.call(library.image.entry, {});
        // The checks run in order of precedence: an exit the program asked for wins over a pending
        // run-time error, which wins over the entry point's own return value; a run that neither
        // returned nor ended is reported as a fault.
        if (library.exitStatus) return {*library.exitStatus, library.exitMessage};
        if (library.pendingError)
            return {exit_status::kRuntimeError,
                    defaultHandlingMessage(library.pendingError->hresult)};
        if (call.returned) return {static_cast<int>(call.eax), {}};
        return {exit_status::kGuestFault, "the program stopped without ending its process"};
    } catch (const LoadError& error) {
        return {exit_status::kLoadError, error.what()};
    } catch (const GuestFault& error) {
        return {exit_status::kGuestFault, error.what()};
    } catch (const std::exception& error) {
        return {exit_status::kGuestFault, std::string("internal error: ") + error.what()};
    }
}

std::uint32_t StandIn::createForm(const std::string& name) {
    return library_->createForm(name);
}

ProcedureResult StandIn::callProcedure(std::uint32_t address, std::uint32_t argument) {
    // Clearing before the call drops an error left by an earlier call, and clearing after keeps
    // this one out of the next result.
    library_->pendingError.reset();
    const GuestCallResult call = library_->cpu.call(address, {argument});
    ProcedureResult result{call.eax, call.returned, library_->pendingError};
    library_->pendingError.reset();
    return result;
}

std::vector<ControlRecordInfo> StandIn::controlRecords(std::uint32_t projectHeader) {
    // The first form of the records is the start-up form; readStartupRecords throws when the form
    // count is zero, so front() has an element.
    return readStartupRecords(*library_, projectHeader).forms.front().controls;
}

std::optional<ProcedureResult>
StandIn::raiseEvent(std::uint32_t form, const ControlRecordInfo& control, std::uint16_t event) {
    library_->pendingError.reset();
    const auto call =
        runtime::raiseEvent(*library_, form, control, event, "event " + std::to_string(event));
    // Empty means no program code ran, so there is neither a result nor an error to report.
    if (!call) return std::nullopt;
    ProcedureResult result{call->eax, call->returned, library_->pendingError};
    library_->pendingError.reset();
    return result;
}

void StandIn::setUnloadResult(std::optional<std::int32_t> result) {
    library_->settings.unloadResult = result;
}
void StandIn::setCreationFails(bool fails) {
    library_->settings.creationFails = fails;
}
void StandIn::setBlockLimit(std::uint64_t blocks) {
    library_->cpu.setBlockLimit(blocks);
}

const std::vector<TraceEntry>& StandIn::trace() const {
    return library_->trace.entries();
}

std::uint32_t StandIn::read32(std::uint32_t address) const {
    return library_->cpu.read32(address);
}

std::optional<std::uint32_t> StandIn::referenceCount(std::uint32_t object) const {
    const GuestObject* found = library_->objects.find(object);
    if (found == nullptr) return std::nullopt;
    return found->references;
}

bool StandIn::isLoaded(std::uint32_t form) const {
    const GuestObject* found = library_->objects.find(form);
    return found != nullptr && found->loaded;
}

std::optional<std::uint32_t> StandIn::globalObject() const {
    return library_->global;
}

} // namespace runtime

/*
 * Turns a PE file into a loaded image in two steps. checkExecutable parses the file and checks its
 * machine, its executable flag, its section alignment, its placement and its entry section, then
 * matches every import to a library service; reader errors are rethrown as LoadError.
 * loadExecutable maps the headers and each section with a protection taken from the section's
 * flags, records the image in library.image, and writes a stub address into every import address
 * table slot. BoundImport keeps pointers into the static service list, so they stay valid after
 * checking.
 */
#include "runtime/loader.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "runtime/services.h"
#include "runtime/text.h"
#include "text/quoted.h"

namespace runtime {

namespace {

// The executable-image flag of the PE file header's characteristics.
constexpr std::uint16_t kExecutableImage = 0x0002;

// Rounds up to a whole number of pages with a mask, which works only because the page size is a
// power of two: a size one byte past a page boundary takes one more whole page, and 0 stays 0.
std::uint32_t pageAlign(std::uint32_t size) {
    return static_cast<std::uint32_t>((std::uint64_t{size} + layout::kPage - 1) &
                                      ~std::uint64_t{layout::kPage - 1});
}

// This comparison ignores ASCII letter case, and names of different lengths never match.
bool sameName(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) ==
               std::toupper(static_cast<unsigned char>(y));
    });
}

// Every section is at least readable; the write and execute flags add to that, and both together
// give All.
Protection protectionOf(const image::PeSection& section) {
    const bool write = section.characteristics & image::pe::kSectionWrite;
    const bool execute = section.characteristics & image::pe::kSectionExecute;
    if (execute) return write ? Protection::All : Protection::ReadExecute;
    return write ? Protection::ReadWrite : Protection::Read;
}

// Runs on the parsed file alone, before anything is mapped.
void checkKind(const image::PeFile& pe) {
    if (pe.machine() != image::pe::kMachineI386)
        throw LoadError("not an i386 executable: machine " + hex(pe.machine()));
    if (!(pe.characteristics() & kExecutableImage))
        throw LoadError("not an executable image: characteristics " + hex(pe.characteristics()));
    if (pe.sectionAlignment() < layout::kPage)
        throw LoadError("section alignment " + hex(pe.sectionAlignment()) +
                        " is smaller than a page");
    // The end is computed in 64 bits so that the base plus the rounded size cannot wrap, and it
    // must not pass layout::kHeap, which keeps the image below the heap.
    const std::uint64_t end = std::uint64_t{pe.imageBase()} + pageAlign(pe.sizeOfImage());
    if (pe.imageBase() % layout::kPage != 0 || pe.imageBase() < layout::kLowestImageAddress ||
        end > layout::kHeap)
        throw LoadError("image at " + hex(pe.imageBase()) + " of " + hex(pe.sizeOfImage()) +
                        " bytes cannot be placed: it must lie between " +
                        hex(layout::kLowestImageAddress) + " and " + hex(layout::kHeap));
}

// Each section at its address, zero past its file bytes. Whole pages of file bytes are the
// file's own pages where the descriptor allows it; only a last partial page is copied.
void mapImage(Library& library, const image::PeFile& pe, int fd) {
    Cpu& cpu = library.cpu;
    const std::uint32_t base = pe.imageBase();
    // The headers occupy whole pages from the base and are mapped read-only; only their raw bytes
    // are copied in.
    const std::uint32_t headers = pageAlign(pe.sizeOfHeaders());
    cpu.mapHostBacked(base, headers, Protection::Read);
    cpu.write(base, pe.file().subspan(0, pe.sizeOfHeaders()));
    for (const image::PeSection& section : pe.sections()) {
        // A section with nothing to load is skipped entirely, including the overlap check.
        const std::uint32_t size = pageAlign(section.loadedSize());
        if (size == 0) continue;
        // virtualAddress is relative to the base, so this compares it with the end of the header
        // pages.
        if (section.virtualAddress < headers)
            throw LoadError("section " + text::quoted(section.name) + " overlaps the headers");
        // File bytes are capped by the loaded size; any loaded bytes past rawSize are left as
        // zero.
        const std::uint32_t fileBytes = std::min(section.rawSize, section.loadedSize());
        std::optional<FilePages> pages;
        // Only whole pages of file bytes can be backed by the file: if a page is 0x1000 bytes,
        // 0x2345 file bytes map 0x2000 from the file and the last 0x345 are copied.
        if (fd >= 0 && section.rawPointer % layout::kPage == 0)
            pages = FilePages{fd, section.rawPointer, fileBytes & ~(layout::kPage - 1)};
        const std::uint32_t mapped = pages ? pages->size : 0;
        cpu.mapHostBacked(base + section.virtualAddress, size, protectionOf(section), pages);
        // This copies whatever the file pages did not cover, which is every byte when there is no
        // descriptor or rawPointer is not page-aligned.
        if (fileBytes > mapped)
            cpu.write(base + section.virtualAddress + mapped,
                      pe.file().subspan(section.rawPointer + mapped, fileBytes - mapped));
    }
}

// Each import matched to the service that provides it.
std::vector<BoundImport> matchImports(const image::PeFile& pe) {
    std::vector<BoundImport> bound;
    for (const image::PeImportedLibrary& imported : pe.imports()) {
        // Any imported library other than this run-time's own refuses the whole file.
        if (!sameName(imported.name, kLibraryName))
            throw LoadError("imports from " + text::quoted(imported.name) +
                            ", which this run-time does not provide");
        for (const image::PeImport& routine : imported.routines) {
            const auto& routines = libraryRoutines();
            const auto found = std::find_if(routines.begin(), routines.end(), [&](auto& service) {
                // An import by ordinal matches only that ordinal, and an import by name matches
                // only a service without an ordinal, so StartRoutine (ordinal 100) binds only by
                // ordinal.
                return routine.ordinal ? service.ordinal == routine.ordinal
                                       : !service.ordinal && service.name == routine.name;
            });
            if (found == routines.end())
                throw LoadError("import of " + text::quoted(imported.name) + " " +
                                (routine.ordinal ? "ordinal " + std::to_string(*routine.ordinal)
                                                 : "routine " + text::quoted(routine.name)) +
                                ", which this run-time does not provide");
            // The pointer points into the static vector from libraryRoutines, so it stays valid
            // for the rest of the program's run.
            bound.push_back({routine.slotRva, &*found});
        }
    }
    return bound;
}

void bindImports(Library& library, const CheckedExecutable& executable) {
    // A service imported into two slots gets one stub, and both slots receive its address.
    std::map<std::string, std::uint32_t> stubs; // each service gets one stub, however imported
    for (const BoundImport& import : executable.imports) {
        const ServiceDefinition& service = *import.service;
        auto [stub, added] = stubs.try_emplace(service.name, 0);
        if (added) stub->second = addServiceStub(library, service);
        // The stub address is recorded so the library can recognise frames that registered this
        // handler.
        if (service.name == "__vbaExceptHandler") library.exceptHandlerStub = stub->second;
        // The slot lies inside the mapped image, so this write must come after mapImage.
        library.cpu.write32(executable.pe.imageBase() + import.slotRva, stub->second);
    }
}

} // namespace

CheckedExecutable checkExecutable(std::span<const std::uint8_t> file) {
    try {
        image::PeFile pe(file);
        checkKind(pe);
        // The entry point must fall in a section whose execute flag is set; an RVA outside every
        // section is refused as well.
        const image::PeSection* entrySection = pe.sectionAt(pe.entryRva());
        if (entrySection == nullptr ||
            !(entrySection->characteristics & image::pe::kSectionExecute))
            throw LoadError("entry point " + hex(pe.imageBase() + pe.entryRva()) +
                            " lies in no code section");
        std::vector<BoundImport> imports = matchImports(pe);
        return {std::move(pe), std::move(imports)};
    } catch (const image::PeError& error) {
        throw LoadError(std::string("not a valid PE32 executable: ") + error.what());
    }
}

void loadExecutable(Library& library, const CheckedExecutable& executable, int fd) {
    const image::PeFile& pe = executable.pe;
    // Mapping comes first, the image record next, and binding last, because the import slots are
    // written into mapped memory.
    mapImage(library, pe, fd);
    library.image.base = pe.imageBase();
    library.image.size = pageAlign(pe.sizeOfImage());
    library.image.entry = pe.imageBase() + pe.entryRva();
    library.image.sections = pe.sections();
    bindImports(library, executable);
    library.trace.note("load", "image " + hex(library.image.base) + ".." +
                                   hex(library.image.base + library.image.size) + ", entry point " +
                                   hex(library.image.entry));
}

} // namespace runtime

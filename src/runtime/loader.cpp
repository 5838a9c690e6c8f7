#include "runtime/loader.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "runtime/services.h"
#include "runtime/text.h"
#include "text/quoted.h"

namespace runtime {

namespace {

constexpr std::uint16_t kExecutableImage = 0x0002;

std::uint32_t pageAlign(std::uint32_t size) {
    return static_cast<std::uint32_t>((std::uint64_t{size} + layout::kPage - 1) &
                                      ~std::uint64_t{layout::kPage - 1});
}

bool sameName(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) ==
               std::toupper(static_cast<unsigned char>(y));
    });
}

Protection protectionOf(const image::PeSection& section) {
    const bool write = section.characteristics & image::pe::kSectionWrite;
    const bool execute = section.characteristics & image::pe::kSectionExecute;
    if (execute) return write ? Protection::All : Protection::ReadExecute;
    return write ? Protection::ReadWrite : Protection::Read;
}

void checkKind(const image::PeFile& pe) {
    if (pe.machine() != image::pe::kMachineI386)
        throw LoadError("not an i386 executable: machine " + hex(pe.machine()));
    if (!(pe.characteristics() & kExecutableImage))
        throw LoadError("not an executable image: characteristics " + hex(pe.characteristics()));
    if (pe.sectionAlignment() < layout::kPage)
        throw LoadError("section alignment " + hex(pe.sectionAlignment()) +
                        " is smaller than a page");
    const std::uint64_t end = std::uint64_t{pe.imageBase()} + pageAlign(pe.sizeOfImage());
    if (pe.imageBase() % layout::kPage != 0 || pe.imageBase() < layout::kLowestImageAddress ||
        end > layout::kHeap)
        throw LoadError("image at " + hex(pe.imageBase()) + " of " + hex(pe.sizeOfImage()) +
                        " bytes cannot be placed: it must lie between " +
                        hex(layout::kLowestImageAddress) + " and " + hex(layout::kHeap));
}

void mapImage(Library& library, const image::PeFile& pe) {
    Cpu& cpu = library.cpu;
    const std::uint32_t base = pe.imageBase();
    const std::uint32_t headers = pageAlign(pe.sizeOfHeaders());
    cpu.mapHostBacked(base, headers, Protection::Read);
    cpu.write(base, pe.file().subspan(0, pe.sizeOfHeaders()));
    for (const image::PeSection& section : pe.sections()) {
        const std::uint32_t size = pageAlign(section.loadedSize());
        if (size == 0) continue;
        if (section.virtualAddress < headers)
            throw LoadError("section " + text::quoted(section.name) + " overlaps the headers");
        cpu.mapHostBacked(base + section.virtualAddress, size, protectionOf(section));
        // Fresh memory is zero: only the file's bytes need writing.
        const std::uint32_t fileBytes = std::min(section.rawSize, section.loadedSize());
        if (fileBytes != 0)
            cpu.write(base + section.virtualAddress,
                      pe.file().subspan(section.rawPointer, fileBytes));
    }
}

void bindImports(Library& library, const image::PeFile& pe) {
    std::map<std::string, std::uint32_t> stubs; // each service gets one stub, however imported
    for (const image::PeImportedLibrary& imported : pe.imports()) {
        if (!sameName(imported.name, kLibraryName))
            throw LoadError("imports from " + text::quoted(imported.name) +
                            ", which this run-time does not provide");
        for (const image::PeImport& routine : imported.routines) {
            const auto& routines = libraryRoutines();
            const auto found = std::find_if(routines.begin(), routines.end(), [&](auto& service) {
                return routine.ordinal ? service.ordinal == routine.ordinal
                                       : !service.ordinal && service.name == routine.name;
            });
            if (found == routines.end())
                throw LoadError("import of " + text::quoted(imported.name) + " " +
                                (routine.ordinal ? "ordinal " + std::to_string(*routine.ordinal)
                                                 : "routine " + text::quoted(routine.name)) +
                                ", which this run-time does not provide");
            auto [stub, added] = stubs.try_emplace(found->name, 0);
            if (added) stub->second = addServiceStub(library, *found);
            if (found->name == "__vbaExceptHandler") library.exceptHandlerStub = stub->second;
            library.cpu.write32(pe.imageBase() + routine.slotRva, stub->second);
        }
    }
}

} // namespace

void loadExecutable(Library& library, std::span<const std::uint8_t> file) {
    try {
        const image::PeFile pe(file);
        checkKind(pe);
        const image::PeSection* entrySection = pe.sectionAt(pe.entryRva());
        if (entrySection == nullptr ||
            !(entrySection->characteristics & image::pe::kSectionExecute))
            throw LoadError("entry point " + hex(pe.imageBase() + pe.entryRva()) +
                            " lies in no code section");
        mapImage(library, pe);
        library.image.base = pe.imageBase();
        library.image.size = pageAlign(pe.sizeOfImage());
        library.image.entry = pe.imageBase() + pe.entryRva();
        library.image.sections = pe.sections();
        bindImports(library, pe);
        library.trace.note("load", "image " + hex(library.image.base) + ".." +
                                       hex(library.image.base + library.image.size) +
                                       ", entry point " + hex(library.image.entry));
    } catch (const image::PeError& error) {
        throw LoadError(std::string("not a valid PE32 executable: ") + error.what());
    }
}

} // namespace runtime

#include "image/imports.h"

#include <asmjit/x86.h>

namespace image {
namespace {

constexpr std::uint32_t kOrdinalFlag = 0x80000000;

std::string hintName(const ImportedRoutine& r) {
    return "import.hint." + r.key;
}

// One lookup entry: an ordinal with the top bit set, or the RVA of the hint/name entry.
void lookupEntry(Chunk& table, const ImportedRoutine& r) {
    if (r.ordinal)
        table.u32(kOrdinalFlag | *r.ordinal);
    else
        table.rva(hintName(r));
}

} // namespace

void addImports(ImageBuilder& builder, const std::string& library,
                const std::vector<ImportedRoutine>& routines) {
    // The loader overwrites each slot with the routine's address; until then a slot holds the
    // same entry as the lookup table.
    Chunk addressTable("ImportAddressTable");
    for (const ImportedRoutine& r : routines) {
        addressTable.label("iat." + r.key);
        lookupEntry(addressTable, r);
    }
    addressTable.u32(0).label("ImportAddressTable.end");
    builder.add(SectionKind::Code, std::move(addressTable));

    for (const ImportedRoutine& r : routines) {
        builder.add(SectionKind::Code, Chunk::code("stub." + r.key, [key = r.key](CodeWriter& w) {
                        w.a.jmp(asmjit::x86::dword_ptr(w.address("iat." + key)));
                    }));
    }

    Chunk directory("ImportDirectory");
    directory
        .rva("ImportLookupTable") // lookup table
        .u32(0)                   // time stamp
        .u32(0)                   // forwarder chain
        .rva("ImportLibraryName")
        .rva("ImportAddressTable")
        .zeros(20) // the null descriptor ends the list
        .label("ImportDirectory.end");
    builder.add(SectionKind::Code, std::move(directory));

    Chunk lookup("ImportLookupTable");
    for (const ImportedRoutine& r : routines)
        lookupEntry(lookup, r);
    lookup.u32(0);
    builder.add(SectionKind::Code, std::move(lookup));

    for (const ImportedRoutine& r : routines) {
        if (r.ordinal) continue;
        Chunk entry(hintName(r), 2);
        entry.u16(0).text(r.name).alignTo(2);
        builder.add(SectionKind::Code, std::move(entry));
    }
    Chunk name("ImportLibraryName", 2);
    name.text(library).alignTo(2);
    builder.add(SectionKind::Code, std::move(name));
}

} // namespace image

#include "app/executable.h"

#include <asmjit/x86.h>

#include "app/runtime_imports.h"
#include "forms/employee/on_load.h"
#include "forms/employee/places.h"

namespace app {
namespace {

// The entry point hands the project header to the start routine, which runs the program and
// ends the process: nothing follows the call.
image::Piece entryPoint() {
    return image::Piece::code(place::kEntryPoint, [](image::CodeWriter& w) {
        w.a.push(asmjit::imm(w.address(place::kProjectHeader)));
        w.callTo(place::importStub(place::kStartRoutineKey));
    }, 4);
}

image::Piece projectHeader() {
    image::Piece header(place::kProjectHeader);
    header.bytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("VB5!"), 4));
    return header;
}

image::Piece programDataArea() {
    image::Piece area = image::Piece::reserved(place::kProgramDataArea, place::kProgramDataAreaSize);
    area.labelAt(place::kThreadSpace, place::kThreadSpaceOffset)
        .labelAt(place::kGlobalReference, place::kGlobalReferenceOffset);
    return area;
}

// The native code range: the program's procedures between two marker words.
void addNativeCode(image::ImageBuilder& builder) {
    image::Piece start("NativeCode.start");
    start.u32(0xE9E9E9E9);
    builder.add(image::SectionKind::Code, std::move(start));
    builder.add(image::SectionKind::Code, employee::onLoadProcedure());
    image::Piece end("NativeCode.end");
    end.u32(0x9E9E9E9E);
    builder.add(image::SectionKind::Code, std::move(end));
}

} // namespace

image::BuiltImage buildExecutable() {
    using image::SectionKind;
    image::ImageBuilder builder;
    addRuntimeImports(builder);
    builder.add(SectionKind::Code, entryPoint());
    builder.add(SectionKind::Code, projectHeader());
    builder.add(SectionKind::Code, employee::globalIdentifiers());
    builder.add(SectionKind::Code, employee::globalClassCreationRecord());
    builder.add(SectionKind::Code, employee::unwindRecord());
    addNativeCode(builder);
    builder.add(SectionKind::Data, programDataArea());

    builder.setEntryPoint(place::kEntryPoint);
    builder.setDirectory(image::DataDirectory::Import, "ImportDirectory", "ImportDirectory.end");
    builder.setDirectory(image::DataDirectory::ImportAddressTable, "ImportAddressTable",
                         "ImportAddressTable.end");
    return builder.build();
}

} // namespace app

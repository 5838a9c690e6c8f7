#include "app/executable.h"

#include <asmjit/x86.h>

#include "app/project_records.h"
#include "app/resources.h"
#include "app/runtime_imports.h"
#include "forms/employee/event_binding.h"
#include "forms/employee/form_design.h"
#include "forms/employee/on_load.h"
#include "forms/employee/places.h"

namespace app {
namespace {

using image::SectionKind;

// The entry point hands the project header to the start routine, which runs the program and
// ends the process: nothing follows the call.
image::Chunk entryPoint() {
    return image::Chunk::code(
        place::kEntryPoint,
        [](image::CodeWriter& w) {
            w.a.push(asmjit::imm(w.address(place::kProjectHeader)));
            w.callTo(place::importStub(place::kStartRoutineKey));
        },
        4);
}

void addChunks(image::ImageBuilder& builder, std::vector<image::Chunk> chunks) {
    for (image::Chunk& chunk : chunks)
        builder.add(SectionKind::Code, std::move(chunk));
}

// The records, in the order the run-time library's tables are laid out: the start-up records,
// the Load handler's own records, then the form's binding records up to the control-class
// table, the last record before the native code.
void addRecords(image::ImageBuilder& builder, std::uint32_t designSize) {
    addChunks(builder, startUpRecords(designSize));
    builder.add(SectionKind::Code, employee::globalIdentifiers());
    builder.add(SectionKind::Code, employee::globalClassCreationRecord());
    builder.add(SectionKind::Code, employee::unwindRecord());
    builder.add(SectionKind::Code, employee::bindingConstants());
    addChunks(builder, employee::eventBindingRecords());
    addChunks(builder, objectListRecords());
    builder.add(SectionKind::Code, employee::controlClassTable());
}

// The native code range: the program's procedures between two marker words, the end marker
// directly after the last procedure.
void addNativeCode(image::ImageBuilder& builder) {
    image::Chunk start(place::kNativeCodeStart);
    start.u32(0xE9E9E9E9);
    builder.add(SectionKind::Code, std::move(start));
    builder.add(SectionKind::Code, employee::onLoadProcedure());
    builder.add(SectionKind::Code, employee::emptyProcedure());
    image::Chunk end(place::kNativeCodeEnd, 1);
    end.u32(0x9E9E9E9E);
    builder.add(SectionKind::Code, std::move(end));
}

} // namespace

image::BuiltImage buildExecutable() {
    image::ImageBuilder builder;
    const image::Bytes design = employee::designStream();

    addRuntimeImports(builder);
    builder.add(SectionKind::Code, entryPoint());
    // The design goes ahead of the records, so that the control-class table stays the last
    // record before the native code.
    image::Chunk designChunk(place::kFormDesign);
    designChunk.bytes(design).label(std::string(place::kFormDesign) + ".end");
    builder.add(SectionKind::Code, std::move(designChunk));
    addRecords(builder, static_cast<std::uint32_t>(design.size()));
    addNativeCode(builder);
    builder.add(SectionKind::Data, programDataArea());
    builder.add(SectionKind::Resources, applicationResources());

    builder.setEntryPoint(place::kEntryPoint);
    builder.setDirectory(image::DataDirectory::Import, "ImportDirectory", "ImportDirectory.end");
    builder.setDirectory(image::DataDirectory::ImportAddressTable, "ImportAddressTable",
                         "ImportAddressTable.end");
    builder.setDirectory(image::DataDirectory::Resource, "Resources", "Resources.end");
    return builder.build();
}

} // namespace app

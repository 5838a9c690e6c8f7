// Fuzzes the form design reader. Any input either fails with a DesignError, or reads; a
// stream that reads must write back to the same bytes and read again to the same model.
#include "design/design_error.h"
#include "design/reader.h"
#include "design/writer.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

const design::Guid kFormType = design::Guid::parse("{9F4FBDD7-94B1-491F-82FF-7DDE44A7D891}");

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "round trip broken: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> stream(data, size);
    design::FormDesign first;
    try {
        first = design::readFormDesign(stream, kFormType);
    } catch (const design::DesignError&) {
        return 0;
    }
    // Anything else thrown, by the reader or below, escapes and counts as a finding.
    const std::vector<std::uint8_t> written = design::writeFormDesign(first);
    if (!std::ranges::equal(written, stream)) broken("written bytes differ from the stream");
    if (design::readFormDesign(written, kFormType) != first) broken("second model differs");
    return 0;
}

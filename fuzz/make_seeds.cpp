// Writes the fuzzer's seed streams into the folder given as the only argument.
#include "design/sample_design.h"
#include "design/writer.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Writes the writer's bytes for d to path in binary mode; the stream is a temporary, so the file
// is closed when the statement ends.
void save(const std::string& path, const design::FormDesign& d) {
    const std::vector<std::uint8_t> bytes = design::writeFormDesign(d);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

} // namespace

int main(int argc, char** argv) {
    // Exactly one argument, the seed folder, is required; anything else exits with status 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const design::FormDesign sample = design_test::sampleDesign();
    save(folder + "/sample.bin", sample);

    design::FormDesign formOnly = sample;
    // Keeps only the sample's first object and drops the rest.
    formOnly.objects.resize(1);
    save(folder + "/form_only.bin", formOnly);

    // A record of a class the tables do not know, with a child.
    const std::uint8_t raw[] = {0x01, 0xFF, 0x02};
    // Built on the single-object copy, so the stream holds that object, this record of class code
    // 0x7E whose properties are only the raw bytes 0x01 0xFF 0x02, and the copied object below.
    design::FormDesign unknown = formOnly;
    unknown.objects.push_back({.controlId = 9,
                               .name = "Grid1",
                               .classCode = static_cast<design::ClassCode>(0x7E),
                               .parent = 0,
                               .rawProperties = {raw}});
    // Indexes the sample's third object, so the sample must hold at least three objects; the
    // copy's parent is changed to 1.
    unknown.objects.push_back(sample.objects[2]);
    unknown.objects.back().parent = 1;
    save(folder + "/unknown_class.bin", unknown);
    return 0;
}

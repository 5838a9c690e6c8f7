// Reading a design of about 3.4 MB whose bytes are almost all pictures: the reader only
// bounds-checks picture bytes, so it should run far faster than copying the stream.
#include "design/reader.h"
#include "design/writer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace design;

const Guid kFormType = Guid::parse("{9F4FBDD7-94B1-491F-82FF-7DDE44A7D891}");

std::vector<std::uint8_t> pictureBytes(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 31 + seed);
    return bytes;
}

// The shape and sizes of the employee form: an icon, two copies of one JPEG-sized picture
// and one bitmap-sized picture, with a few small controls.
struct LargeDesign {
    std::vector<std::uint8_t> icon = pictureBytes(8'062, 1);
    std::vector<std::uint8_t> jpeg = pictureBytes(513'356, 2);
    std::vector<std::uint8_t> bitmap = pictureBytes(2'359'350, 3);
    std::vector<std::uint8_t> stream;

    LargeDesign() {
        FormDesign d;
        d.headerByte = 8;
        d.formType = kFormType;
        const auto image = [](std::uint8_t id, const std::vector<std::uint8_t>& picture) {
            return ObjectRecord{
                .controlId = id,
                .name = "Image" + std::to_string(id),
                .classCode = ClassCode::Image,
                .parent = 0,
                .properties = {{image_property::Picture, PictureRecord{picture}},
                               {image_property::Position, Position{360, 840, 14940, 14250}}}};
        };
        d.objects = {
            {.controlId = 0,
             .name = "FrmEmployee",
             .classCode = ClassCode::Form,
             .properties = {{form_property::Caption, Text{"Employee Detail"}},
                            {form_property::Icon, PictureRecord{icon}},
                            {form_property::ClientArea, ClientArea{60, 450, 9195, 9255}}}},
            {.controlId = 1,
             .name = "Command3",
             .classCode = ClassCode::CommandButton,
             .parent = 0,
             .properties = {{command_button_property::Caption, Text{"&Delete"}},
                            {command_button_property::Font,
                             FontRecord{0, 0, 400, 82'500, "Verdana"}}}},
            image(8, jpeg),
            image(7, jpeg),
            image(5, bitmap),
        };
        stream = writeFormDesign(d);
    }
};

const LargeDesign& largeDesign() {
    static const LargeDesign design;
    return design;
}

void ReadLargeDesign(benchmark::State& state) {
    const std::vector<std::uint8_t>& stream = largeDesign().stream;
    for (auto _ : state) {
        FormDesign d = readFormDesign(stream, kFormType);
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
    state.counters["stream_bytes"] = static_cast<double>(stream.size());
}
BENCHMARK(ReadLargeDesign);

// For comparison: one plain copy of the same stream.
void CopyLargeDesign(benchmark::State& state) {
    const std::vector<std::uint8_t>& stream = largeDesign().stream;
    std::vector<std::uint8_t> copy(stream.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), stream.data(), stream.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(CopyLargeDesign);

} // namespace

BENCHMARK_MAIN();

// Making the form's pictures, and our progressive JPEG writer beside libjpeg-turbo's own
// cjpeg -progressive on the same pixels (run as a process, as a user would run it).
// The cjpeg benchmark reports our encode time over cjpeg's as the counters *_vs_cjpeg.
#include "forms/employee/artwork.h"
#include "forms/employee/pictures.h"
#include "pictures/progressive_jpeg.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr std::size_t kShopJpegBytes = 513356;

const pictures::Pixels& shopPixels() {
    static const pictures::Pixels pixels = employee::artwork::drawShopPage();
    return pixels;
}

// The scale the size search settles on, found once.
int shopScale() {
    static const int scale =
        pictures::writeProgressiveJpegOfSize(shopPixels(), kShopJpegBytes).scale;
    return scale;
}

std::array<pictures::QuantTable, 2> shopTables() {
    return {pictures::scaleQuantTable(pictures::kStandardLuminanceTable, shopScale()),
            pictures::scaleQuantTable(pictures::kStandardChrominanceTable, shopScale())};
}

// Mean seconds per iteration of the benchmarks that the cjpeg benchmark compares with.
double encodeSeconds = 0;
double searchSeconds = 0;

template <class Work> double timeLoop(benchmark::State& state, Work work) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        work();
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / double(state.iterations());
}

void IconFile(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(employee::iconFile());
}
BENCHMARK(IconFile)->Unit(benchmark::kMicrosecond);

void DesktopBitmap(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(employee::desktopBitmap());
}
BENCHMARK(DesktopBitmap)->Unit(benchmark::kMillisecond);

void ShopPageDrawing(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(employee::artwork::drawShopPage());
}
BENCHMARK(ShopPageDrawing)->Unit(benchmark::kMillisecond);

// libjpeg's part: colour conversion, DCT and quantisation.
void ShopJpegQuantise(benchmark::State& state) {
    const auto tables = shopTables();
    for (auto _ : state)
        benchmark::DoNotOptimize(pictures::quantisePixels(shopPixels(), tables));
}
BENCHMARK(ShopJpegQuantise)->Unit(benchmark::kMillisecond);

// Our part: the fourteen scans, their tables and the file.
void ShopJpegEntropyCoding(benchmark::State& state) {
    const pictures::JpegCoefficients coefficients =
        pictures::quantisePixels(shopPixels(), shopTables());
    for (auto _ : state)
        benchmark::DoNotOptimize(pictures::writeProgressiveJpeg(coefficients, 96));
}
BENCHMARK(ShopJpegEntropyCoding)->Unit(benchmark::kMillisecond);

// The whole encode at the chosen quantisation: pixels to file.
void ShopJpegEncode(benchmark::State& state) {
    const auto tables = shopTables();
    encodeSeconds = timeLoop(state, [&] {
        benchmark::DoNotOptimize(pictures::writeProgressiveJpeg(
            pictures::quantisePixels(shopPixels(), tables), pictures::qualityOfScale(shopScale())));
    });
}
BENCHMARK(ShopJpegEncode)->Unit(benchmark::kMillisecond);

// The encode with the full size search that makes the file exactly 513,356 bytes.
void ShopJpegWithSizeSearch(benchmark::State& state) {
    searchSeconds = timeLoop(state, [&] {
        benchmark::DoNotOptimize(
            pictures::writeProgressiveJpegOfSize(shopPixels(), kShopJpegBytes));
    });
}
BENCHMARK(ShopJpegWithSizeSearch)->Unit(benchmark::kMillisecond);

// The same search started from the right scale, as the form makes its picture: two encodes.
void ShopJpegWithHintedSearch(benchmark::State& state) {
    const int hint = shopScale();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            pictures::writeProgressiveJpegOfSize(shopPixels(), kShopJpegBytes, hint));
}
BENCHMARK(ShopJpegWithHintedSearch)->Unit(benchmark::kMillisecond);

// The same pixels as a PPM file in a fresh temporary folder.
std::filesystem::path writeShopPpm() {
    const auto dir =
        std::filesystem::temp_directory_path() / ("pictures_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto path = dir / "shop.ppm";
    const pictures::Pixels& p = shopPixels();
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << p.width << ' ' << p.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(p.rgb.data()), std::streamsize(p.rgb.size()));
    return path;
}

bool runProcess(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// cjpeg with the same sampling (1x1) and the nearest quality, progressive (its own script
// of ten scans with optimised tables).
void CjpegProgressive(benchmark::State& state) {
    const auto ppm = writeShopPpm();
    const std::string quality = std::to_string(pictures::qualityOfScale(shopScale()));
    const std::vector<std::string> command = {"cjpeg",    "-progressive", "-sample",
                                              "1x1",      "-quality",     quality,
                                              "-outfile", "/dev/null",    ppm.string()};
    if (!runProcess(command)) {
        state.SkipWithError("cjpeg did not run");
        std::filesystem::remove_all(ppm.parent_path());
        return;
    }
    const double seconds = timeLoop(state, [&] { runProcess(command); });
    std::filesystem::remove_all(ppm.parent_path());
    if (encodeSeconds > 0) state.counters["encode_vs_cjpeg"] = encodeSeconds / seconds;
    if (searchSeconds > 0) state.counters["with_search_vs_cjpeg"] = searchSeconds / seconds;
}
BENCHMARK(CjpegProgressive)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

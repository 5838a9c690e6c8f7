// The whole run of Tolvane.exe on the stand-in (load, records, design read, pictures decoded,
// Load, end) side by side with decoding the program's JPEG picture once, in-process and with
// djpeg. BM_OwnCost reports what the stand-in costs beyond that decode, the figure to keep
// within a third of the decode; BM_RunVsDjpeg the whole run against djpeg's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "design/reader.h"
#include "image/pe_reader.h"
#include "pictures/decode.h"
#include "runtime/stand_in.h"

extern char** environ;

namespace {

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t place(const std::string& name) {
    std::ifstream in(std::filesystem::path(TOLVANE_EXE).replace_extension(".map"));
    std::string n, address;
    while (in >> n >> address)
        if (n == name) return std::stoul(address, nullptr, 16);
    throw std::runtime_error("no place " + name);
}

// The design's JPEG picture, taken from the executable through its FormTableEntry.
const std::vector<std::uint8_t>& jpegPicture() {
    static const std::vector<std::uint8_t> jpeg = [] {
        const auto file = readFile(TOLVANE_EXE);
        const image::PeFile pe(file);
        const std::uint32_t entry = place("FormTable");
        const std::uint32_t length = pe.read32(entry + 0x40 - pe.imageBase());
        const std::uint32_t address = pe.read32(entry + 0x48 - pe.imageBase());
        const auto stream = pe.readVa(address, length);
        design::Guid formType;
        const auto guid = pe.readVa(entry + 4, 16);
        std::copy(guid.begin(), guid.end(), formType.bytes.begin());
        const design::FormDesign form = design::readFormDesign(stream, formType);
        for (const auto& object : form.objects)
            for (const auto& property : object.properties)
                if (const auto* picture = std::get_if<design::PictureRecord>(&property.value))
                    if (picture->file.size() > 2 && picture->file[0] == 0xFF &&
                        picture->file[1] == 0xD8)
                        return std::vector<std::uint8_t>(picture->file.begin(),
                                                         picture->file.end());
        throw std::runtime_error("no JPEG picture in the design");
    }();
    return jpeg;
}

const std::string& jpegPath() {
    static const std::string path = [] {
        const std::string p =
            (std::filesystem::temp_directory_path() / "tolvane-bench.jpg").string();
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(jpegPicture().data()), jpegPicture().size());
        return p;
    }();
    return path;
}

// Runs a program to its end, its output discarded; returns the seconds it took.
double runProcess(std::vector<std::string> arguments, int expectedStatus = 0) {
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot run " + arguments[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != expectedStatus)
        throw std::runtime_error(arguments[0] + " failed");
    return std::chrono::duration<double>(end - start).count();
}

double formrt() {
    return runProcess({FORMRT, TOLVANE_EXE});
}
double djpeg() {
    return runProcess({"djpeg", "-outfile", "/dev/null", jpegPath()});
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double decodeInProcess() {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(pictures::decodePicture(jpegPicture()));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The stand-in's own cost: the whole run as a process, less the in-process decode of its
// largest picture, which the run cannot do without. Each iteration does both, one right after
// the other, so both meet the same load on the machine; own_per_decode is the figure to keep
// small (the goal: at most a third).
void BM_OwnCost(benchmark::State& state) {
    decodeInProcess(); // the first decode of a process pays for its memory; later ones do not
    std::vector<double> runs, decodes, pairs;
    for (auto _ : state) {
        runs.push_back(formrt());
        decodes.push_back(decodeInProcess());
        pairs.push_back((runs.back() - decodes.back()) / decodes.back());
    }
    const double own = median(runs) - median(decodes);
    state.counters["formrt_ms"] = 1000 * median(runs);
    state.counters["decode_ms"] = 1000 * median(decodes);
    state.counters["own_ms"] = 1000 * own;
    state.counters["own_per_decode"] = own / median(decodes);
    // The same figure pair by pair, steadier when the machine's speed drifts during the run.
    state.counters["own_per_decode_paired"] = median(pairs);
}
BENCHMARK(BM_OwnCost)->Unit(benchmark::kMillisecond)->Iterations(100);

// Each iteration runs both, one right after the other, so both meet the same load on the
// machine; the median of the per-iteration ratios compares the run with the usual decoder.
void BM_RunVsDjpeg(benchmark::State& state) {
    std::vector<double> runs, decodes, ratios;
    for (auto _ : state) {
        runs.push_back(formrt());
        decodes.push_back(djpeg());
        ratios.push_back(runs.back() / decodes.back());
    }
    state.counters["formrt_ms"] = 1000 * median(runs);
    state.counters["djpeg_ms"] = 1000 * median(decodes);
    state.counters["ratio"] = median(ratios);
}
BENCHMARK(BM_RunVsDjpeg)->Unit(benchmark::kMillisecond)->Iterations(60);

// A file that is no executable at all is refused before the machine is made.
void BM_RefuseRandomBytes(benchmark::State& state) {
    const std::string path =
        (std::filesystem::temp_directory_path() / "tolvane-bench-random.bin").string();
    {
        std::ofstream out(path, std::ios::binary);
        std::uint32_t seed = 12345;
        for (int i = 0; i < 5 * 1024; ++i) {
            seed = seed * 1103515245u + 12345u;
            out.put(static_cast<char>(seed >> 24));
        }
    }
    for (auto _ : state)
        runProcess({FORMRT, path}, 2);
}
BENCHMARK(BM_RefuseRandomBytes)->Unit(benchmark::kMillisecond);

void BM_WholeRunProcess(benchmark::State& state) {
    for (auto _ : state)
        formrt();
}
BENCHMARK(BM_WholeRunProcess)->Unit(benchmark::kMillisecond);

void BM_DjpegProcess(benchmark::State& state) {
    jpegPath();
    for (auto _ : state)
        djpeg();
}
BENCHMARK(BM_DjpegProcess)->Unit(benchmark::kMillisecond);

void BM_WholeRunInProcess(benchmark::State& state) {
    for (auto _ : state) {
        auto standIn = runtime::StandIn::fromFile(TOLVANE_EXE);
        const auto result = standIn->run();
        if (result.status != 0) state.SkipWithError(result.message.c_str());
    }
}
BENCHMARK(BM_WholeRunInProcess)->Unit(benchmark::kMillisecond);

void BM_JpegDecodeInProcess(benchmark::State& state) {
    const auto& jpeg = jpegPicture();
    for (auto _ : state)
        benchmark::DoNotOptimize(pictures::decodePicture(jpeg));
}
BENCHMARK(BM_JpegDecodeInProcess)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

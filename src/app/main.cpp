// The builder: writes Tolvane.exe and, beside it, the map of its named places.
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include "app/executable.h"

namespace {

// Opens with truncation, so an existing file is replaced; the stream state is checked after the
// write, so a failed open or write throws and main reports it.
void writeFile(const std::string& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) throw std::runtime_error("cannot write " + path);
}

} // namespace

// argv[1] is the executable's path and argv[2] the map's; any other count exits with status 2.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s EXECUTABLE MAP\n", argv[0]);
        return 2;
    }
    try {
        image::BuiltImage built = app::buildExecutable();
        writeFile(argv[1], built.file.data(), built.file.size());
        // The map is formatted from the places the build resolved and written only after the
        // executable.
        std::string map = image::formatPlaceMap(built.places);
        writeFile(argv[2], map.data(), map.size());
    } catch (const std::exception& e) {
        // Any std::exception from the build or either write ends the run with status 1.
        std::fprintf(stderr, "tolvane-builder: %s\n", e.what());
        return 1;
    }
    return 0;
}

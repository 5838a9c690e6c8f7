// An independent reader, djpeg, takes our progressive file without a single warning (it
// exits 2 on any) and lists exactly the segments and scans we mean to write.
#include "forms/employee/pictures.h"
#include "pictures/progressive_jpeg.h"
#include "test_pictures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace pictures {
namespace {

// exitStatus stays -1 when djpeg did not exit normally, for example when a signal killed it.
struct DjpegRun {
    int exitStatus = -1;
    std::string output;
};

// Works in a directory named after the process id, so test processes running at once do not share
// files, and removes that directory afterwards.
DjpegRun runDjpegVerbose(const Bytes& file) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("pictures_djpeg_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto jpeg = dir / "picture.jpg";
    const auto log = dir / "log.txt";
    std::ofstream(jpeg, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    // Decoded pixels go to /dev/null. The doubled -verbose makes djpeg list every marker, and
    // stdout and stderr both go to the log.
    const std::string command = "djpeg -verbose -verbose -outfile /dev/null '" + jpeg.string() +
                                "' > '" + log.string() + "' 2>&1";
    DjpegRun run;
    const int status = std::system(command.c_str());
    // Turns the raw system() status into djpeg's exit code.
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    run.output = text.str();
    std::filesystem::remove_all(dir);
    return run;
}

// The lines of djpeg's listing that name a marker or describe a scan, in order.
std::vector<std::string> markerLines(const std::string& output) {
    // Corrupt and Premature catch djpeg's warnings, so any warning shows up as a mismatch in the
    // listing.
    const std::vector<std::string> starts = {
        "Start of Image", "JFIF APP0",      "APP12",         "Adobe APP14",   "Define Quantization",
        "Start Of Frame", "Define Huffman", "Start Of Scan", "    Component", "  Ss=",
        "End Of Image",   "Define Restart", "Comment",       "Corrupt",       "Premature"};
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        for (const std::string& start : starts)
            if (line.rfind(start, 0) == 0) {
                lines.push_back(line);
                // Stops at the first matching prefix, so each line is kept once.
                break;
            }
    return lines;
}

// What our files must show, for a picture of the given size.
std::vector<std::string> expectedListing(int width, int height) {
    std::vector<std::string> lines = {
        "Start of Image",
        "JFIF APP0 marker: version 1.02, density 100x100  0",
        "APP12, length 15:",
        "Adobe APP14 marker: version 100, flags 0x0000 0x0000, transform 1",
        "Define Quantization Table 0  precision 0",
        "Define Quantization Table 1  precision 0",
        "Start Of Frame 0xc2: width=" + std::to_string(width) +
            ", height=" + std::to_string(height) + ", components=3",
        "    Component 1: 1hx1v q=0",
        "    Component 2: 1hx1v q=1",
        "    Component 3: 1hx1v q=1",
        "Define Huffman Table 0x00",
        "Define Huffman Table 0x01",
        "Define Huffman Table 0x10",
        "Define Huffman Table 0x11",
        "Define Huffman Table 0x12",
        "Define Huffman Table 0x13",
    };
    struct ScanRow {
        std::vector<std::string> components;
        const char* parameters;
    };
    // Fourteen scans: a DC first pass with Al=1; AC bands 1-5 and 6-63 per component with Al=2; an
    // AC refinement from Ah=2 to Al=1; then the DC and AC refinements down to Al=0.
    const std::vector<ScanRow> scans = {
        {{"1: dc=0 ac=0", "2: dc=1 ac=0", "3: dc=1 ac=0"}, "Ss=0, Se=0, Ah=0, Al=1"},
        {{"1: dc=0 ac=0"}, "Ss=1, Se=5, Ah=0, Al=2"},
        {{"2: dc=0 ac=1"}, "Ss=1, Se=5, Ah=0, Al=2"},
        {{"3: dc=0 ac=1"}, "Ss=1, Se=5, Ah=0, Al=2"},
        {{"1: dc=0 ac=0"}, "Ss=6, Se=63, Ah=0, Al=2"},
        {{"2: dc=0 ac=1"}, "Ss=6, Se=63, Ah=0, Al=2"},
        {{"3: dc=0 ac=1"}, "Ss=6, Se=63, Ah=0, Al=2"},
        {{"1: dc=0 ac=2"}, "Ss=1, Se=63, Ah=2, Al=1"},
        {{"2: dc=0 ac=3"}, "Ss=1, Se=63, Ah=2, Al=1"},
        {{"3: dc=0 ac=3"}, "Ss=1, Se=63, Ah=2, Al=1"},
        {{"1: dc=0 ac=0", "2: dc=0 ac=0", "3: dc=0 ac=0"}, "Ss=0, Se=0, Ah=1, Al=0"},
        {{"1: dc=0 ac=2"}, "Ss=1, Se=63, Ah=1, Al=0"},
        {{"2: dc=0 ac=3"}, "Ss=1, Se=63, Ah=1, Al=0"},
        {{"3: dc=0 ac=3"}, "Ss=1, Se=63, Ah=1, Al=0"},
    };
    for (const ScanRow& scan : scans) {
        // The count is the number of component lines for this scan: 3 for the DC scans, 1 for each
        // AC scan.
        lines.push_back("Start Of Scan: " + std::to_string(scan.components.size()) + " components");
        for (const std::string& c : scan.components)
            lines.push_back("    Component " + c);
        lines.push_back(std::string("  ") + scan.parameters);
    }
    lines.push_back("End Of Image");
    return lines;
}

TEST(Djpeg, ReadsTheShopPictureWithoutWarningAndListsOurSegments) {
    const DjpegRun run = runDjpegVerbose(employee::shopJpeg());
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    // 996 x 950 is the size of the shop picture.
    EXPECT_EQ(markerLines(run.output), expectedListing(996, 950)) << run.output;
    // The APP12 segment's text must show up in djpeg's dump of it.
    EXPECT_NE(run.output.find("Ducky"), std::string::npos);
}

TEST(Djpeg, ReadsSmallPicturesWithoutWarning) {
    // 1x1 and 9x17 leave partial 8x8 blocks at the edges; 80x60 fills whole blocks.
    for (const auto& [width, height] :
         std::vector<std::pair<int, int>>{{1, 1}, {9, 17}, {80, 60}}) {
        const Bytes file =
            writeProgressiveJpegOfSize(testing::syntheticPicture(width, height, 11), 4000).file;
        const DjpegRun run = runDjpegVerbose(file);
        EXPECT_EQ(run.exitStatus, 0) << run.output;
        EXPECT_EQ(markerLines(run.output), expectedListing(width, height)) << run.output;
    }
}

} // namespace
} // namespace pictures

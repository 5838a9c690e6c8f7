// Tolvane.exe is reproducible: the builder gives the same bytes, and the same map, every time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "built_executable.h"

namespace {

namespace fs = std::filesystem;

// Runs the builder twice into a fresh temporary directory, then requires both executables to match
// byte for byte, the first to match the executable the build already made, and both maps to match.
TEST(ReproducibleBuild, TwoBuildsGiveTheSameBytes) {
    const fs::path built(TOLVANE_EXE);
    // The builder is looked for in the same directory as the built executable.
    const fs::path builder = built.parent_path() / "tolvane_builder";
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable array, and
    // afterwards it holds the new directory's path.
    char pattern[] = "/tmp/tolvane-build-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir(pattern);
    for (const char* run : {"first", "second"}) {
        const std::string command = builder.string() + " " +
                                    (dir / (std::string(run) + ".exe")).string() + " " +
                                    (dir / (std::string(run) + ".map")).string();
        // A nonzero exit status stops the test and prints the command that failed.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    const auto first = testsupport::readFileBytes((dir / "first.exe").string());
    EXPECT_EQ(first, testsupport::readFileBytes((dir / "second.exe").string()));
    EXPECT_EQ(first, testsupport::readFileBytes(built.string()));
    EXPECT_EQ(testsupport::readFileBytes((dir / "first.map").string()),
              testsupport::readFileBytes((dir / "second.map").string()));
    // Cleanup only runs when every ASSERT above passed, since a failed ASSERT returns early.
    fs::remove_all(dir);
}

} // namespace

// Loading the executable into the machine: image memory backed by the file's own pages must
// hold exactly what a copy of the file's bytes holds, and the guest's writes must never reach
// the file.
#include <gtest/gtest.h>

#include "runtime/stand_in.h"
#include "test_files.h"

namespace {

using runtime::StandIn;

constexpr std::uint32_t kPage = 0x1000;

// The built executable with the file bytes past the code section's loaded size (its padding up
// to the file alignment) set to a mark: the loader must show zeros there, not the file's bytes.
std::vector<std::uint8_t> withMarkedPadding(image::PeSection& code) {
    auto bytes = test_files::executable();
    const image::PeFile pe(bytes);
    code = pe.sections().front();
    EXPECT_TRUE(code.characteristics & image::pe::kSectionExecute);
    EXPECT_LT(code.virtualSize, code.rawSize) << "the code section has no padding to mark";
    EXPECT_NE(code.virtualSize % kPage, 0u) << "the code section ends on a page";
    std::fill(bytes.begin() + code.rawPointer + code.virtualSize,
              bytes.begin() + code.rawPointer + code.rawSize, 0xAA);
    return bytes;
}

TEST(Loader, FilePagesHoldWhatACopyHolds) {
    image::PeSection code;
    const auto bytes = withMarkedPadding(code);
    const test_files::TempFile file(bytes);
    const StandIn copied(bytes);
    const auto mapped = StandIn::fromFile(file.path());

    const image::PeFile pe(bytes);
    for (const image::PeSection& section : pe.sections()) {
        SCOPED_TRACE(section.name);
        const std::uint32_t start = pe.imageBase() + section.virtualAddress;
        const std::uint32_t size = (section.loadedSize() + kPage - 1) & ~(kPage - 1);
        for (std::uint32_t offset = 0; offset < size; offset += 4)
            ASSERT_EQ(mapped->read32(start + offset), copied.read32(start + offset))
                << "at " << std::hex << start + offset;
    }
    // Past the code section's loaded size, to the end of its last page: zeros, not the mark.
    const std::uint32_t end = pe.imageBase() + code.virtualAddress + code.virtualSize;
    for (std::uint32_t address = end & ~3u; address < ((end + kPage - 1) & ~(kPage - 1));
         address += 4) {
        const std::uint32_t word = mapped->read32(address);
        const std::uint32_t kept = address < end ? 0xFFFFFFFFu >> (8 * (4 - (end - address))) : 0;
        ASSERT_EQ(word & ~kept, 0u) << "at " << std::hex << address;
    }
}

TEST(Loader, GuestWritesNeverReachTheFile) {
    const auto bytes = test_files::executable();
    const test_files::TempFile file(bytes);
    {
        const auto standIn = StandIn::fromFile(file.path());
        // Binding the imports writes the import address table, which lies in a section backed
        // by the file; the whole run writes more.
        EXPECT_EQ(standIn->run().status, 0);
    }
    EXPECT_EQ(test_files::readFile(file.path()), bytes);
}

} // namespace

// A guest that faults or runs away is stopped with a message naming the address; the stand-in
// itself carries on.
#include <gtest/gtest.h>

#include "runtime/failures.h"
#include "runtime/stand_in.h"
#include "test_files.h"

namespace {

using test_files::place;

struct FaultCase {
    const char* name;
    std::vector<std::uint8_t> code; // put at OnLoad's address
    const char* expected;           // part of the message
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FaultCase& value, std::ostream* out) {
    *out << value.name;
}

class GuestFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(GuestFaultTest, IsStoppedAndReported) {
    auto file = test_files::executable();
    const std::size_t at = test_files::fileOffset(file, place("OnLoad"));
    std::copy(GetParam().code.begin(), GetParam().code.end(), file.begin() + at);
    runtime::StandIn standIn(file);
    standIn.setBlockLimit(100000);
    const std::uint32_t form = standIn.createForm();
    try {
        standIn.callProcedure(place("OnLoad"), form);
        FAIL() << "no fault reported";
    } catch (const runtime::GuestFault& fault) {
        EXPECT_NE(std::string(fault.what()).find(GetParam().expected), std::string::npos)
            << fault.what();
    }
    // The machine is still usable: another procedure runs normally.
    EXPECT_EQ(standIn.callProcedure(place("EmptyProcedure"), form).result, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, GuestFaultTest,
    ::testing::Values(
        FaultCase{"ReadOfUnmappedMemory",
                  {0xA1, 0x10, 0x00, 0x00, 0x00},
                  "read of unmapped address 0x00000010"},
        FaultCase{"WriteToTheCodeSection",
                  {0xA3, 0x00, 0x10, 0x40, 0x00},
                  "write to read-only address 0x00401000"},
        FaultCase{"JumpToUnmappedCode", {0xB8, 0x00, 0x00, 0x00, 0x70, 0xFF, 0xE0}, "0x70000000"},
        FaultCase{"InvalidInstruction", {0x0F, 0x0B}, "invalid instruction"},
        FaultCase{"RunsAway", {0xEB, 0xFE}, "ran away"},
        FaultCase{"ReturnsWhereNoCallerWaits",
                  {0x68, 0x10, 0x30, 0x01, 0x00, 0xC3},
                  "not to its caller"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GuestFault, ServiceGivenAnUnmappedSlotReportsTheAddress) {
    // __vbaFreeObj with ECX = 0x10: mov ecx, 0x10; call [iat.__vbaFreeObj]; ret 4
    auto file = test_files::executable();
    const std::uint32_t slot = place("iat.__vbaFreeObj");
    std::vector<std::uint8_t> code = {0xB9, 0x10, 0, 0, 0, 0xFF, 0x15};
    for (int i = 0; i < 4; ++i)
        code.push_back(static_cast<std::uint8_t>(slot >> (8 * i)));
    code.insert(code.end(), {0xC2, 0x04, 0x00});
    std::copy(code.begin(), code.end(),
              file.begin() + test_files::fileOffset(file, place("OnLoad")));
    runtime::StandIn standIn(file);
    try {
        standIn.callProcedure(place("OnLoad"), 0);
        FAIL() << "no fault reported";
    } catch (const runtime::GuestFault& fault) {
        EXPECT_NE(std::string(fault.what()).find("0x00000010"), std::string::npos) << fault.what();
    }
}

} // namespace

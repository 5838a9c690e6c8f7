// Events raised on a form through the event tables of the built executable: Load reaches
// OnLoad with the event flag set, every other event of every control runs no program code, and
// the procedures' call entries pass their argument unchanged.
#include <gtest/gtest.h>

#include "runtime/stand_in.h"
#include "test_files.h"

namespace {

using runtime::StandIn;
using test_files::place;

constexpr std::uint16_t kLoad = 6;
// The cast keeps the 32-bit pattern as a negative signed value.
constexpr std::int32_t kFailed = static_cast<std::int32_t>(0x80004005u);

// Entries of the trace that only program code can cause.
std::vector<runtime::TraceEntry> programCalls(const StandIn& standIn) {
    std::vector<runtime::TraceEntry> calls;
    // Only entries carrying a result count as program calls; the rest are dropped.
    for (const auto& entry : standIn.trace())
        if (entry.result.has_value()) calls.push_back(entry);
    return calls;
}

TEST(EventRaising, LoadReachesOnLoadWithTheFlagSetAndTheFormCleared) {
    StandIn standIn(test_files::executable());
    const auto controls = standIn.controlRecords(place("ProjectHeader"));
    // The project header lists nine control records; the first must be the form, since Load is
    // raised on it.
    ASSERT_EQ(controls.size(), 9u);
    ASSERT_TRUE(controls[0].isForm());
    const std::uint32_t form = standIn.createForm();

    // A failed Unload leaves the result word as OnLoad set it from the flag.
    standIn.setUnloadResult(kFailed);
    // An empty result means the event ran no program code, as the third test relies on.
    const auto raised = standIn.raiseEvent(form, controls[0], kLoad);
    ASSERT_TRUE(raised.has_value());
    EXPECT_TRUE(raised->returned);
    EXPECT_EQ(raised->result, 1u);
    ASSERT_TRUE(raised->error.has_value());
    const auto calls = programCalls(standIn);
    ASSERT_FALSE(calls.empty());
    // The first program call takes a reference on the very form passed in.
    EXPECT_EQ(calls.front().name, "Form.AddRef");
    EXPECT_EQ(calls.front().arguments, std::vector<std::uint32_t>{form});

    // On the normal path the same event ends with result 0 and the form unloaded.
    standIn.setUnloadResult(std::nullopt);
    const auto normal = standIn.raiseEvent(form, controls[0], kLoad);
    ASSERT_TRUE(normal.has_value());
    EXPECT_EQ(normal->result, 0u);
    EXPECT_FALSE(normal->error.has_value());
    // The normal path ends with the form unloaded, unlike the failed Unload above.
    EXPECT_FALSE(standIn.isLoaded(form));
}

TEST(EventRaising, ProcedureTableEntryReachesOnLoadWithTheFlagClear) {
    StandIn standIn(test_files::executable());
    const std::uint32_t form = standIn.createForm();
    const std::uint32_t procedureTable = place("ProcedureTable");
    // The first word of the procedure table must be OnLoad's call entry; calling it directly
    // bypasses the event, so no flag is set.
    const std::uint32_t onLoadCallEntry = standIn.read32(procedureTable);
    EXPECT_EQ(onLoadCallEntry, place("OnLoad.callEntry"));

    standIn.setUnloadResult(kFailed);
    const auto result = standIn.callProcedure(onLoadCallEntry, form);
    EXPECT_TRUE(result.returned);
    EXPECT_EQ(result.result, 0u); // the flag, 0
    const auto calls = programCalls(standIn);
    ASSERT_FALSE(calls.empty());
    // The call entry passes the form on unchanged as the first program call's argument.
    EXPECT_EQ(calls.front().arguments, std::vector<std::uint32_t>{form});
}

TEST(EventRaising, NoOtherEventOfAnyControlRunsProgramCode) {
    StandIn standIn(test_files::executable());
    const auto controls = standIn.controlRecords(place("ProjectHeader"));
    const std::uint32_t form = standIn.createForm();
    int raised = 0;
    for (const auto& control : controls) {
        for (std::uint16_t event = 0; event < control.eventCount; ++event) {
            // Load is skipped because it is the one event expected to run code.
            if (control.isForm() && event == kLoad) continue;
            SCOPED_TRACE(control.name + " event " + std::to_string(event));
            EXPECT_FALSE(standIn.raiseEvent(form, control, event).has_value());
            ++raised;
        }
    }
    // 30 + 52 + 24 + 51 = 157 events raised, the form's Load excluded.
    EXPECT_EQ(raised, 30 + 13 * 4 + 24 + 17 * 3);
    EXPECT_TRUE(programCalls(standIn).empty());
    // Raising all those events neither unloaded the form nor changed its one reference.
    EXPECT_TRUE(standIn.isLoaded(form));
    EXPECT_EQ(standIn.referenceCount(form), 1u);
}

TEST(EventRaising, EmptyProcedureReturnsZeroThroughBothEntriesAndChangesNothing) {
    StandIn standIn(test_files::executable());
    const std::uint32_t form = standIn.createForm();
    const std::uint32_t procedureTable = place("ProcedureTable");
    EXPECT_EQ(standIn.read32(procedureTable + 4), place("EmptyProcedure.callEntry"));
    const std::uint32_t data = place("ProgramDataArea");
    std::vector<std::uint32_t> before;
    // Snapshots 0x9F8 bytes, 638 words, of the program data area for comparison afterwards.
    for (std::uint32_t at = 0; at < 0x9F8; at += 4)
        before.push_back(standIn.read32(data + at));

    // Arguments include 0, all ones and an arbitrary value, so a zero result cannot depend on what
    // is passed.
    for (const std::uint32_t argument : {form, form + 1, 0u, 0xFFFFFFFFu, 0x12345678u}) {
        SCOPED_TRACE(argument);
        for (const char* entry : {"EmptyProcedure.callEntry", "EmptyProcedure.eventEntry"}) {
            const auto result = standIn.callProcedure(place(entry), argument);
            EXPECT_TRUE(result.returned);
            EXPECT_EQ(result.result, 0u);
            EXPECT_FALSE(result.error.has_value());
        }
    }
    std::vector<std::uint32_t> after;
    for (std::uint32_t at = 0; at < 0x9F8; at += 4)
        after.push_back(standIn.read32(data + at));
    EXPECT_EQ(after, before);
    // Neither entry made any program call, for any argument.
    EXPECT_TRUE(programCalls(standIn).empty());
    EXPECT_EQ(standIn.referenceCount(form), 1u);
}

} // namespace

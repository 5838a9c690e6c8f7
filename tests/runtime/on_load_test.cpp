// Runs the built OnLoad on the stand-in with a form object of the test's own, through both of
// its ways in (event flag set or clear), on the normal path and with each service failing.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "runtime/failures.h"
#include "runtime/stand_in.h"
#include "test_files.h"

namespace {

using runtime::StandIn;
using runtime::TraceEntry;
using test_files::place;

// The names that OnLoad's own calls have in the trace; calls() and the tests keep only the trace
// entries whose name is in this set and drop every other entry.
const std::set<std::string> kProgramCalls = {"Form.AddRef",         "Form.Release",  "__vbaNew2",
                                             "__vbaObjSetAddref",   "Global.Unload", "__vbaFreeObj",
                                             "__vbaHresultCheckObj"};

class OnLoadTest : public ::testing::Test {
  protected:
    // Each fixture gets its own StandIn over a fresh copy of the built executable's bytes; the
    // looping tests build a further StandIn for each case, so no state carries from one case to
    // the next.
    OnLoadTest() : standIn(test_files::executable()) {}

    // The services OnLoad called, in order.
    std::vector<TraceEntry> calls() const {
        std::vector<TraceEntry> result;
        for (const TraceEntry& entry : standIn.trace())
            if (kProgramCalls.count(entry.name)) result.push_back(entry);
        return result;
    }
    // Reduces entries to their names, so that a whole call order can be compared in one assertion.
    static std::vector<std::string> names(const std::vector<TraceEntry>& entries) {
        std::vector<std::string> result;
        for (const auto& entry : entries)
            result.push_back(entry.name);
        return result;
    }
    // Reads the program-wide word at ProgramDataArea + 0x2D4. It holds zero until the first OnLoad
    // creates the global object and holds that object's address afterwards, as the tests below
    // check.
    std::uint32_t globalReference() const {
        return standIn.read32(place("ProgramDataArea") + 0x2D4);
    }
    // Reads the word at 0x00011000; after OnLoad returns, the tests expect 0xFFFFFFFF there,
    // otherwise the frame's registration is still linked.
    std::uint32_t exceptionChain() const { return standIn.read32(0x00011000); }

    StandIn standIn;
};

TEST_F(OnLoadTest, NormalPathTakesTwoReferencesAndReleasesBothTemporaryFirst) {
    // Covers both values of the low bit: 1, as the event entry leaves it, and 0, as the call entry
    // passes it.
    for (const std::uint32_t flag : {1u, 0u}) {
        SCOPED_TRACE("event flag " + std::to_string(flag));
        StandIn fresh(test_files::executable());
        const std::uint32_t form = fresh.createForm();
        // The form's address must be even, so adding the flag sets only bit 0 and OnLoad can split
        // the argument back into form and flag.
        ASSERT_EQ(form % 2, 0u);
        // Before the first OnLoad the global reference is zero, and that is what sends OnLoad down
        // the __vbaNew2 branch.
        EXPECT_EQ(fresh.read32(place("ProgramDataArea") + 0x2D4), 0u);

        // The single argument packs form and flag together; for example, form 0x1000 with flag 1
        // is passed as 0x1001.
        const auto result = fresh.callProcedure(place("OnLoad"), form + flag);
        EXPECT_TRUE(result.returned);
        EXPECT_EQ(result.result, 0u);
        EXPECT_FALSE(result.error);

        std::vector<TraceEntry> entries;
        for (const TraceEntry& entry : fresh.trace())
            if (kProgramCalls.count(entry.name)) entries.push_back(entry);
        // ASSERT rather than EXPECT, because the index checks below would read past the end if the
        // count or order differed.
        ASSERT_EQ(names(entries),
                  (std::vector<std::string>{"Form.AddRef", "__vbaNew2", "__vbaObjSetAddref",
                                            "Global.Unload", "__vbaFreeObj", "Form.Release"}));
        // The global object's address, checked below against Unload's first argument and against
        // the stored program-wide reference.
        const std::uint32_t global = *fresh.globalObject();
        EXPECT_EQ(entries[0].arguments, std::vector<std::uint32_t>{form});
        EXPECT_EQ(entries[1].arguments,
                  (std::vector<std::uint32_t>{place("GlobalClassCreationRecord"),
                                              place("ProgramDataArea") + 0x2D4}));
        // The temporary's address is known only from the trace; it is kept so the test can check
        // that __vbaFreeObj frees that same slot.
        const std::uint32_t temporary = entries[2].arguments[0];
        EXPECT_EQ(entries[2].arguments[1], form);
        // Unload receives the global object first and then the form.
        EXPECT_EQ(entries[3].arguments, (std::vector<std::uint32_t>{global, form}));
        EXPECT_EQ(entries[4].arguments, std::vector<std::uint32_t>{temporary});
        EXPECT_EQ(entries[5].arguments, std::vector<std::uint32_t>{form});
        // Counts as returned: 2 after AddRef (the library holds one), 3 with the temporary;
        // Unload drops the library's; the temporary goes first (1), then OnLoad's own (0).
        EXPECT_EQ(entries[0].result, 2u);
        // The final Release returns zero, so OnLoad gave back exactly the references it took.
        EXPECT_EQ(entries[5].result, 0u);
        EXPECT_EQ(fresh.read32(place("ProgramDataArea") + 0x2D4), global);
        // Because Unload succeeded, the form is no longer loaded and nothing holds a reference to
        // it.
        EXPECT_FALSE(fresh.isLoaded(form));
        EXPECT_EQ(fresh.referenceCount(form), 0u);
        EXPECT_EQ(fresh.read32(0x00011000), 0xFFFFFFFFu) << "registration left linked";
    }
}

// A second OnLoad, on a different form, finds the reference already set; it must skip __vbaNew2
// and reuse the same global object.
TEST_F(OnLoadTest, GlobalIsCreatedOnceAndReusedWhenTheReferenceIsSet) {
    const std::uint32_t first = standIn.createForm("First");
    ASSERT_EQ(standIn.callProcedure(place("OnLoad"), first + 1).result, 0u);
    const std::uint32_t global = globalReference();
    ASSERT_NE(global, 0u);
    // The number of filtered calls made by the first OnLoad; slicing from this index leaves only
    // the second OnLoad's calls.
    const std::size_t before = calls().size();

    const std::uint32_t second = standIn.createForm("Second");
    const auto result = standIn.callProcedure(place("OnLoad"), second + 1);
    EXPECT_EQ(result.result, 0u);
    const auto all = calls();
    const std::vector<TraceEntry> again(all.begin() + before, all.end());
    EXPECT_EQ(names(again),
              (std::vector<std::string>{"Form.AddRef", "__vbaObjSetAddref", "Global.Unload",
                                        "__vbaFreeObj", "Form.Release"}));
    // In this shorter list, index 2 is Global.Unload; its first argument must be the global object
    // made by the first OnLoad.
    EXPECT_EQ(again[2].arguments[0], global);
    EXPECT_EQ(globalReference(), global);
    EXPECT_EQ(standIn.referenceCount(global), 1u); // the program-wide reference alone
    EXPECT_FALSE(standIn.isLoaded(second));
}

// Unload results above zero count as success: OnLoad returns 0 and never calls
// __vbaHresultCheckObj. The values run up to 0x7FFFFFFF, the largest positive int32.
TEST_F(OnLoadTest, PositiveUnloadResultsCountAsSuccess) {
    for (const std::int32_t value : {1, 2, 0x7FFFFFFF}) {
        SCOPED_TRACE(value);
        StandIn fresh(test_files::executable());
        fresh.setUnloadResult(value);
        const std::uint32_t form = fresh.createForm();
        const auto result = fresh.callProcedure(place("OnLoad"), form + 1);
        EXPECT_EQ(result.result, 0u);
        EXPECT_FALSE(result.error);
        for (const TraceEntry& entry : fresh.trace())
            EXPECT_NE(entry.name, "__vbaHresultCheckObj");
    }
}

TEST_F(OnLoadTest, NegativeUnloadResultLeavesThroughTheCleanUpBlock) {
    for (const std::uint32_t flag : {1u, 0u}) {
        // All three values have the top bit set, so each one is negative when read as a signed
        // 32-bit result.
        for (const std::uint32_t failure : {0x80004005u, 0x800A0169u, 0xFFFFFFFFu}) {
            SCOPED_TRACE("flag " + std::to_string(flag) + " failure " + std::to_string(failure));
            StandIn fresh(test_files::executable());
            // The cast keeps the same bits as a negative int32, which is the case the failing path
            // handles.
            fresh.setUnloadResult(static_cast<std::int32_t>(failure));
            const std::uint32_t form = fresh.createForm();
            const auto result = fresh.callProcedure(place("OnLoad"), form + flag);

            EXPECT_TRUE(result.returned) << "the exit sequence returns to the caller";
            EXPECT_EQ(result.result, flag) << "the result word still holds the event flag";
            ASSERT_TRUE(result.error);
            EXPECT_EQ(result.error->hresult, failure);

            std::vector<TraceEntry> entries;
            for (const TraceEntry& entry : fresh.trace())
                if (kProgramCalls.count(entry.name)) entries.push_back(entry);
            // On failure, __vbaHresultCheckObj comes right after Unload; the free and the release
            // still follow, in the same order as on the normal path.
            ASSERT_EQ(names(entries),
                      (std::vector<std::string>{"Form.AddRef", "__vbaNew2", "__vbaObjSetAddref",
                                                "Global.Unload", "__vbaHresultCheckObj",
                                                "__vbaFreeObj", "Form.Release"}));
            const std::uint32_t global = *fresh.globalObject();
            // The check receives the failing result, the object that produced it, the place named
            // Global.iid, and 0x10.
            EXPECT_EQ(entries[4].arguments,
                      (std::vector<std::uint32_t>{failure, global, place("Global.iid"), 0x10}));
            EXPECT_EQ(entries[5].arguments[0], entries[2].arguments[0]) << "frees the temporary";
            EXPECT_EQ(fresh.read32(place("ProgramDataArea") + 0x2D4), global);
            // The form stays loaded with only the library's reference; the frame unlinked itself.
            EXPECT_TRUE(fresh.isLoaded(form));
            EXPECT_EQ(fresh.referenceCount(form), 1u);
            EXPECT_EQ(fresh.read32(0x00011000), 0xFFFFFFFFu);
        }
    }
}

// When creation fails no object exists, so OnLoad skips __vbaObjSetAddref and Unload; it still
// frees the temporary, which was never filled, and still releases the form.
TEST_F(OnLoadTest, FailedCreationFreesTheStillEmptyTemporaryAndSkipsUnload) {
    standIn.setCreationFails(true);
    const std::uint32_t form = standIn.createForm();
    const auto result = standIn.callProcedure(place("OnLoad"), form + 1);
    EXPECT_TRUE(result.returned);
    // The result is 1 because the flag passed in was 1 and the failing path leaves the result word
    // holding it.
    EXPECT_EQ(result.result, 1u);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->hresult, runtime::hresult::kCannotCreateObject);
    EXPECT_EQ(names(calls()), (std::vector<std::string>{"Form.AddRef", "__vbaNew2", "__vbaFreeObj",
                                                        "Form.Release"}));
    // The reference stays zero, so a later OnLoad would call __vbaNew2 again.
    EXPECT_EQ(globalReference(), 0u);
    // Only the library's reference remains, because OnLoad's AddRef was matched by its Release.
    EXPECT_EQ(standIn.referenceCount(form), 1u);
    EXPECT_TRUE(standIn.isLoaded(form));
    EXPECT_EQ(exceptionChain(), 0xFFFFFFFFu);
}

TEST_F(OnLoadTest, EventEntryAndCallEntryReachOnLoadWithTheirFlags) {
    // The event entry receives the sink's address, form + 0x34, and subtracts 0x33.
    const std::uint32_t form = standIn.createForm();
    standIn.setUnloadResult(static_cast<std::int32_t>(0x80004005u)); // keep the result word
    // Traced: form + 0x34 - 0x33 = form + 1, so OnLoad sees flag 1, and with Unload failing the
    // result word returns that 1.
    EXPECT_EQ(standIn.callProcedure(place("OnLoad.eventEntry"), form + 0x34).result, 1u);
    // The call entry passes the form unchanged, which means flag 0, so the same failing path
    // returns 0.
    EXPECT_EQ(standIn.callProcedure(place("OnLoad.callEntry"), form).result, 0u);
    // EmptyProcedure returns 0 whatever it is given, even a value such as 12345 that is not a form
    // address.
    EXPECT_EQ(standIn.callProcedure(place("EmptyProcedure.callEntry"), form + 1).result, 0u);
    EXPECT_EQ(standIn.callProcedure(place("EmptyProcedure.eventEntry"), 12345).result, 0u);
}

} // namespace

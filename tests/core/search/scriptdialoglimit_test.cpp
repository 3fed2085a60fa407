// The run of script dialogs a page may open before the rest are suppressed.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "browser/scriptdialoglimit.h"

namespace {

// Drives ScriptDialogLimit with a hand-moved clock, so runs of dialogs and the pauses between them
// are exact and need no real waiting. The table-driven cases replay a list of pauses and compare
// which dialogs were allowed; a separate test covers Reset.
struct DialogRunCase {
    const char* name;
    // Milliseconds between one dialog's closing and the next one's opening.
    std::vector<qint64> pauses;
    // Which of the dialogs (the first one and one per pause) are shown.
    std::vector<bool> shown;
};

class DialogRuns : public ::testing::TestWithParam<DialogRunCase> {};

TEST_P(DialogRuns, ShownOrSuppressed) {
    const DialogRunCase& c = GetParam();
    ManualClock clock;
    ScriptDialogLimit limit(clock, {3, 2000});
    std::vector<bool> shown;
    const auto open = [&] {
        const bool allowed = limit.Allow();
        shown.push_back(allowed);
        // Only an allowed dialog is reported closed, since a suppressed one never opened; the next
        // pause counts from this moment.
        if (allowed) limit.Closed();
    };
    open();
    for (const qint64 pause : c.pauses) {
        clock.Advance(pause);
        open();
    }
    EXPECT_EQ(shown, c.shown);
}

// With {3, 2000}, a pause of exactly 2000 ms still continues the run, so the fourth dialog is
// refused, while 2001 ms starts a new one. Once refused, even 60000 ms brings no dialog back.
INSTANTIATE_TEST_SUITE_P(Cases, DialogRuns,
                         ::testing::Values(DialogRunCase{"ThreeInARowShown", {0, 0}, {true, true, true}},
                                           DialogRunCase{"TheFourthInARowIsSuppressedAndSoAreLaterOnes",
                                                         {0, 100, 2000, 60000},
                                                         {true, true, true, false, false}},
                                           DialogRunCase{"APauseStartsANewRun",
                                                         {0, 0, 2001, 0, 0},
                                                         {true, true, true, true, true, true}},
                                           DialogRunCase{"ReadingEachOneForAWhileIsNoLoop",
                                                         {5000, 5000, 5000, 5000},
                                                         {true, true, true, true, true}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptDialogLimit, ANewDocumentCountsAfresh) {
    ManualClock clock;
    ScriptDialogLimit limit(clock, {2, 1000});
    EXPECT_TRUE(limit.Allow());
    limit.Closed();
    EXPECT_TRUE(limit.Allow());
    limit.Closed();
    EXPECT_FALSE(limit.Allow());
    EXPECT_TRUE(limit.Suppressing());
    // The clock has not moved, so only Reset can explain the next dialog being allowed.
    limit.Reset();
    EXPECT_FALSE(limit.Suppressing());
    EXPECT_TRUE(limit.Allow());
}

}  // namespace

// The model check against a ledger with one rule spoilt (named by
// QX_WEAKENED_LEDGER, linked in place of the program's): it must fail.
// QX_LINE_SEQUENCES=<n> runs n sequences whole and counts those that fail.
#include "line_model.h"

namespace linemodel {
namespace {

TEST_F(LineModelTest, FailsOnAWeakenedLedger)
{
    if (std::getenv("QX_LINE_SEED")) {
        std::printf("%s\n", Replay(FromEnvironment("QX_LINE_SEED", 0)).c_str());
        return;
    }
    // Ten times the sequences of the model check: some rules show only in
    // patterns that come seldom; the run stops at the first that fails.
    const unsigned n = FromEnvironment("QX_LINE_SEQUENCES", 100000);
    const Tally t = linemodel::Run(1, n, std::getenv("QX_LINE_SEQUENCES") ? 0 : 1);
    std::printf("ledger with %s: %u of %u sequences failed\n%s", QX_WEAKENED_LEDGER, t.failed, t.sequences,
                t.summary().c_str());
    EXPECT_GT(t.failed, 0u) << "the model check passes a ledger with " QX_WEAKENED_LEDGER;
}

} // namespace
} // namespace linemodel

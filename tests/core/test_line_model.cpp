// The model check of the serial line (tests/core/line_model): 10,000 seeded
// random sequences of what the screens send, through the program's drivers
// and line, against a model line of instruments. QX_LINE_SEED=<n> replays
// one sequence and prints its calls and answers; QX_LINE_SEQUENCES=<n> with
// QX_LINE_BASE=<first seed> runs other sequences.
#include "line_model/line_model.h"

namespace linemodel {
namespace {

// Every value returned as good is its own register's, every refusal its own
// instrument's, every answer that came in time is taken, and no request
// waits needlessly or long past what it was owed; instruments beyond the
// limit (once, one answer in eight, always) cost at most one read per late
// answer, one in all when always late.
TEST_F(LineModelTest, EveryValueIsItsOwnRequestsAndNoWaitIsNeedless) { check(); }

// Sequences beyond those every run makes that once failed: another
// register's value returned as good (an instrument out of step asked at
// a short time-out after a long one, its quiet kept at the short one's;
// one asked the same request again, its late answers forgotten; an answer
// dropped unseen by a reopened port, the next taken one behind; the rest
// of a write's echo cut at an attempt's end taken for a read's answer, the
// instrument's answers then taken one ahead), a needless wait of 6 s, and
// needless quiets (an answer behind stray zero bytes swallowed with them;
// a reopening noticed before it happened).
TEST_F(LineModelTest, SequencesThatOnceFailedHold)
{
    for (const unsigned seed :
         {199159u, 236699u, 314783u, 23196u, 80588u, 314346u, 452596u, 668684u, 20617u, 360709u, 99117u, 159062u})
        EXPECT_EQ(Replay(seed, false), "") << "replay: QX_LINE_SEED=" << seed;
}

} // namespace
} // namespace linemodel

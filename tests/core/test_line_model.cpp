// The model check of the serial line (tests/core/line_model): seeded random
// sequences of what the screens send, through the program's drivers and
// line, against a model line of instruments. QX_LINE_SEED=<n> replays one
// sequence and prints its calls and answers; QX_LINE_SEQUENCES=<n> with
// QX_LINE_BASE=<first seed> runs other sequences.
#include "line_model/line_model.h"

namespace linemodel {
namespace {

// Whether the line keeps in step after an answer later than it waits:
// gives up such an answer without taking it for a later request's, and
// tells a "Zarn Link" reply by its address.
constexpr bool kLineKeepsInStepAfterALateAnswer = false;

// Instruments within two and a half time-outs, also when they refuse,
// lag, split their frames, share an address across protocols or have junk
// between their frames: every value returned as good is its own register's,
// every answer that came in time is taken, and no request waits needlessly
// or long past what it was owed.
TEST_F(LineModelTest, WithinTheLimitEveryAnswerIsItsOwnRequestsAndNoWaitIsNeedless)
{
    check(Reach::WithinTheLimit);
}

// Instruments that go beyond the limit once, one answer in eight, or
// always, also beside other "Zarn Link" instruments: each late answer costs
// at most the read it lands in, and an instrument always that late at most
// one read in all.
TEST_F(LineModelTest, ALateAnswerCostsAtMostTheReadItLandsIn)
{
    if (!kLineKeepsInStepAfterALateAnswer)
        GTEST_SKIP() << "the line does not yet keep in step after an answer later than it waits";
    check(Reach::BeyondTheLimit);
}

} // namespace
} // namespace linemodel

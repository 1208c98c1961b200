// The model check of the serial line (tests/core/line_model): 10,000 seeded
// random sequences of what the screens send, through the program's drivers
// and line, against a model line of instruments. QX_LINE_SEED=<n> replays
// one sequence and prints its calls and answers; QX_LINE_SEQUENCES=<n> with
// QX_LINE_BASE=<first seed> runs other sequences.
#include <cstdio>

#include "line_model/line_model.h"

namespace linemodel {
namespace {

// Whether the line keeps in step after an answer later than it waits: it
// gives such an answer up without taking it for a later request's, and
// tells a "Zarn Link" reply by its address. Until it does, the sequences
// with instruments beyond the limit are left out.
constexpr bool kLineKeepsInStepAfterALateAnswer = true;

// Every value returned as good is its own register's, every refusal its own
// instrument's, every answer that came in time is taken, and no request
// waits needlessly or long past what it was owed; instruments beyond the
// limit (once, one answer in eight, always) cost at most one read per late
// answer, one in all when always late.
TEST_F(LineModelTest, EveryValueIsItsOwnRequestsAndNoWaitIsNeedless)
{
    if (!kLineKeepsInStepAfterALateAnswer)
        std::printf("Left out: instruments beyond the limit (the line does not yet keep in step after a late answer)\n");
    check(kLineKeepsInStepAfterALateAnswer ? Reach::AlsoBeyond : Reach::WithinTheLimit);
}

} // namespace
} // namespace linemodel

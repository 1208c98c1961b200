#pragma once
// The program's serial line, drivers and all, against a model line of
// instruments on a clock of its own: late, switched off, deaf to some
// requests, refusing some, noisy, their frames lagging and split across
// reads, junk between frames, a "Zarn Link" and a Modbus instrument at one
// address. Seeded random sequences of what the screens send, each judged
// by what the line promises:
//  - no read returns as good a value that is not its own register's, and no
//    call returns a refusal its own instrument did not send, but for what
//    answers later than the line waits cost: one read of their instrument
//    per late answer, one read in all from an instrument always that late;
//  - an answer that comes whole in its attempt, with nothing owed before it
//    that could pass for it, is the call's outcome;
//  - a request to an instrument within the limit waits for nothing that
//    could not pass for its reply, and never longer than a span (two and a
//    half time-outs and the margin) past the last time an answer owed by
//    its instrument could come by the stated rule: each answer within two
//    and a half time-outs of its instrument taking the request, in turn,
//    plus a margin of half a time-out, 50 ms to 2 s; nor does it go out
//    before such an answer that could pass for its reply comes in its time;
//  - but where the line cannot tell an answer still on its way (an earlier
//    request of the instrument unanswered, answered later than that rule,
//    or its answer cut or garbled on the wire), a request may wait until
//    the instrument has been quiet for four spans, and an answer in time
//    may be taken for the older one.
#include <map>
#include <string>
#include <vector>

#include "support/testenv.h"

namespace linemodel {

struct Tally {
    unsigned sequences = 0;
    unsigned failed = 0;
    std::map<std::string, int> ran;    // pattern -> sequences
    std::map<std::string, std::map<std::string, int>> counts; // pattern, what went wrong -> sequences
    std::vector<std::string> shown; // failures, up to two of each pattern and fault, with their seeds
    // One line per pattern and fault.
    std::string summary() const;
};

// Runs the sequences of `n` seeds, `base` on (each seed one of the screens'
// patterns, one in four also one of the late-once family); stops after
// `stopAfter` failing sequences (0: runs them all).
Tally Run(unsigned base, unsigned n, unsigned stopAfter = 0);
// One seed's sequences, with every call and answer printed unless
// `verbose` is false; "" when everything held.
std::string Replay(unsigned seed, bool verbose = true);

// A number from the environment, or `otherwise`.
unsigned FromEnvironment(const char* name, unsigned otherwise);

class LineModelTest : public QxTest {
protected:
    void SetUp() override;
    // Runs the sequences the environment names (QX_LINE_SEQUENCES from
    // QX_LINE_BASE, 10,000 from 1 unless told), or replays QX_LINE_SEED.
    void check();
};

} // namespace linemodel

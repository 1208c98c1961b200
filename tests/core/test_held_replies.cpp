// A line that holds every reply back while one instrument is late (an
// adapter's hiccup, a bridge that passes one exchange at a time): the prompt
// instrument's replies come long after its attempts gave up on them, while
// its next request listens. A read may fail; one that succeeds must show its
// own register's value, never the other's.
#include <random>

#include "sim-driver/held_replies.h"
#include "two_registers.h"

namespace {

class HeldRepliesTest : public TwoRegisterTest, public ::testing::WithParamInterface<char> {};

// Both instruments read in rounds at a 200 ms time-out: one of the late
// instrument's two registers, by turns, then both of the prompt one's (same
// function and count), the late one taking 400 to 1,500 ms over each request.
TEST_P(HeldRepliesTest, RepliesHeldBehindALateInstrumentAreNeverTakenForALaterRequests)
{
    const char protocol = GetParam();
    modZarn::xchg::ForgetOwedAnswers();
    startLine(HeldRepliesLine().c_str(), 200, {"--one-at-a-time"});
    std::mt19937 random(7);
    const int late = HeldRepliesLateAddress(protocol), prompt = TwoRegistersAddress(protocol);
    int wrong = 0, good = 0, failed = 0;
    for (int round = 0; round < 40; ++round) {
        HeldRepliesLateNext(sim_, protocol, random);
        bool sent = false;
        for (const auto& [address, which] : {std::pair{late, round % 2}, {prompt, 0}, {prompt, 1}}) {
            const float got = readRegister(which, protocol, address);
            sent = sent || !held();
            if (code != 0)
                ++failed;
            else if (got == ownValue(which))
                ++good;
            else
                ++wrong;
        }
        // Nothing went out: the screen's next tick.
        if (!sent)
            QTest::qWait(50);
    }
    EXPECT_EQ(wrong, 0) << good << " good, " << failed << " failed";
}

INSTANTIATE_TEST_SUITE_P(Protocols, HeldRepliesTest, ::testing::Values('R', 'A', 'Z'),
                         [](const ::testing::TestParamInfo<char>& info) { return std::string(1, info.param); });

} // namespace

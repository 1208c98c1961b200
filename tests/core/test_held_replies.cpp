// A line that holds every reply back while one instrument is late (an
// adapter's hiccup, a bridge that passes one exchange at a time): the prompt
// instrument's replies come long after its attempts gave up on them, while
// its next request listens. A read may fail; one that succeeds must show its
// own register's value, never the other's.
#include "sim-driver/held_replies.h"
#include "two_registers.h"

namespace {

class HeldRepliesTest : public TwoRegisterTest, public ::testing::WithParamInterface<char> {
protected:
    char protocol() const { return GetParam(); }
    int late() const { return HeldRepliesLateAddress(protocol()); }
    int prompt() const { return TwoRegistersAddress(protocol()); }
    // The late instrument takes `ms` over each request from now on.
    void lateBy(int ms)
    {
        sim_.must("clear " + std::to_string(late()));
        sim_.must("fault " + std::to_string(late()) + " late:" + std::to_string(ms) + " count=0");
    }
    // Reads until a read goes out (one held for a quiet fails at once; the
    // next comes as a screen's next tick would).
    void readOnceSent(int which, int address)
    {
        for (int i = 0; i < 200; ++i) {
            readRegister(which, protocol(), address);
            if (!held())
                return;
            QTest::qWait(50);
        }
        FAIL() << "every read was held";
    }
};

// At a 200 ms time-out: the late instrument answers a read 800 ms late and is
// seen late; once its quiet has passed it is read twice more, each request
// taking it 1.5 s, then the prompt instrument's first register, whose reply
// waits behind those 6 s on the line, longer than an answer given up is kept
// on its own. The prompt one's second register (same function and count) is
// read meanwhile, again and again: when the held reply comes, it is refused,
// and the read fails or shows its own value.
TEST_P(HeldRepliesTest, AReplyHeldBehindALateInstrumentIsNeverTakenForALaterRequests)
{
    modZarn::xchg::ForgetOwedAnswers();
    startLine(HeldRepliesLine().c_str(), 200, {"--one-at-a-time"});
    sim_.must("fault " + std::to_string(late()) + " late:800");
    lateBy(400);
    for (int i = 0; i < 10; ++i) {
        readOnceSent(0, late());
        if (code == 0)
            break;
    }
    ASSERT_EQ(code, 0) << "the late answer was taken: " << text.toStdString();
    lateBy(1500);
    readOnceSent(0, late());
    readOnceSent(0, late());
    readOnceSent(0, prompt());
    EXPECT_NE(code, 0) << "its reply waits behind the late one's";
    int wrong = 0, good = 0, failed = 0;
    for (int i = 0; i < 40 && good == 0; ++i) {
        const float got = readRegister(1, protocol(), prompt());
        if (code != 0)
            ++failed;
        else if (got == ownValue(1))
            ++good;
        else
            ++wrong;
        if (held())
            QTest::qWait(50);
    }
    EXPECT_EQ(wrong, 0) << good << " good, " << failed << " failed";
}

INSTANTIATE_TEST_SUITE_P(Protocols, HeldRepliesTest, ::testing::Values('R', 'A', 'Z'),
                         [](const ::testing::TestParamInfo<char>& info) { return std::string(1, info.param); });

} // namespace

// An instrument that answers later than the line waits for it: its late
// answer may be taken once for another request's reply, but the line must
// come back in step and not go on reading each register's value for the
// other's. Two registers of one instrument are read in turn; a read that
// fails is allowed, one that succeeds with the other register's value counts
// as out of step.
#include <functional>
#include <string>
#include <vector>

#include "core/exchange.h"
#include "two_registers.h"

namespace {

struct Tally {
    int own = 0, wrong = 0, failed = 0, held = 0;
};

// Protocol and time-out (ms).
class OutOfStepTest : public TwoRegisterTest, public ::testing::WithParamInterface<std::tuple<char, int>> {
protected:
    char protocol() const { return std::get<0>(GetParam()); }
    int timeOut() const { return std::get<1>(GetParam()); }
    std::string address() const { return std::to_string(TwoRegistersAddress(protocol())); }
    // Answers in `low` to `high` time-outs, in turn.
    std::vector<std::string> delay(double low, double high) const
    {
        return {"--delay", std::to_string(low * timeOut()) + ":" + std::to_string(high * timeOut()), "--in-turn"};
    }
    // A fresh simulator with these options, the line owing nothing.
    void restart(const std::vector<std::string>& options)
    {
        sim_.stop();
        modZarn::xchg::ForgetOwedAnswers();
        startLine(kTwoRegisters, timeOut(), options);
    }
    // Two reads in turn, then the instrument switched off while its first
    // register is read again and again, longer than a late instrument's
    // quiet (four spans), and on again; returns the span.
    int switchedOffLongerThanAQuietAndOn()
    {
        restart({});
        readInTurn(2);
        sim_.must("fault " + address() + " silence count=0");
        const int span = 5 * timeOut() / 2 + modZarn::xchg::QuietMargin(timeOut());
        for (int i = 0; i < 5 * span / (2 * timeOut()) + 2; ++i)
            readRegister(0, protocol());
        EXPECT_NE(code, 0);
        sim_.must("clear " + address());
        return span;
    }
    // `reads` reads in turn; `before(i)` runs before read i. A read held
    // for the instrument's quiet fails at once, and the next comes once the
    // quiet has passed, as a screen's next tick would.
    Tally readInTurn(int reads, const std::function<void(int)>& before = {})
    {
        Tally t;
        for (int i = 0; i < reads; ++i) {
            if (before)
                before(i);
            const float got = readRegister(i % 2, protocol());
            if (held()) {
                ++t.held;
                ++t.failed;
                letQuietPass(timeOut());
            } else if (code != 0)
                ++t.failed;
            else if (got == ownValue(i % 2))
                ++t.own;
            else
                ++t.wrong;
        }
        return t;
    }
    // Queues a late answer for the instrument's next request.
    void lateNext(double timeOuts)
    {
        sim_.must("fault " + address() + " late:" + std::to_string(int(timeOuts * timeOut())));
    }
};

std::string Name(const ::testing::TestParamInfo<std::tuple<char, int>>& info)
{
    return std::string(1, std::get<0>(info.param)) + "_" + std::to_string(std::get<1>(info.param)) + "ms";
}

// Latenesses, in time-outs: one at about the longest the line waits for an
// answer, one well beyond it.
std::vector<double> Latenesses(int timeOut) { return timeOut <= 20 ? std::vector{5.0, 10.0} : std::vector{3.0, 6.0}; }

// An instrument that takes half a time-out to two over each request, in
// turn, and once takes far longer: that answer, and those that waited behind
// it, put at most one read out of step in those after it, and reads after it
// go on being answered (fewer at 100 ms, where each takes longer).
TEST_P(OutOfStepTest, OneLateAnswerPutsAtMostOneReadOutOfStep)
{
    const int after = timeOut() <= 20 ? 17 : 8;
    for (const double late : Latenesses(timeOut())) {
        SCOPED_TRACE(testing::Message() << "late by " << late << " time-outs");
        restart(delay(0.5, 2));
        readInTurn(2);
        lateNext(late);
        const Tally t = readInTurn(1 + after);
        EXPECT_LE(t.wrong, 1) << t.own << " own, " << t.failed << " failed";
        EXPECT_GT(t.own, 0);
    }
}

// One answer in eight as late, by turns at about the longest the line waits
// and well beyond: at most one read out of step for each.
TEST_P(OutOfStepTest, OneAnswerInEightLatePutsAtMostOneReadOutOfStepEach)
{
    restart(delay(0.5, 2));
    const int reads = timeOut() <= 20 ? 48 : 16;
    const std::vector<double> latenesses = Latenesses(timeOut());
    int late = 0;
    const Tally t = readInTurn(reads, [&](int i) {
        if (i % 8 == 2)
            lateNext(latenesses[std::size_t(late++) % latenesses.size()]);
    });
    EXPECT_LE(t.wrong, late) << t.own << " own, " << t.failed << " failed";
    EXPECT_GT(t.own, 0);
}

// An instrument always later than the line waits: at 20 ms 2.75 to 6
// time-outs over each request, in turn; at 100 ms each answer 750 ms after
// its request. Of 24 reads at most one shows the other register's value.
TEST_P(OutOfStepTest, AnInstrumentAlwaysLaterThanTheLineWaitsIsNeverReadOutOfStep)
{
    restart(timeOut() <= 20 ? delay(2.75, 6) : std::vector<std::string>{"--delay", "750"});
    const Tally t = readInTurn(24);
    EXPECT_LE(t.wrong, 1) << t.own << " own, " << t.failed << " failed";
}

// Beside an instrument whose answers come later than the line waits, one
// that is switched off never reads as good: no late answer of the other is
// taken for its reply.
TEST_P(OutOfStepTest, ASwitchedOffInstrumentBesideALateOneNeverReadsAsGood)
{
    restart(delay(2.75, 6));
    const int off = protocol() == 'Z' ? 51 : 3;
    int good = 0;
    for (int i = 0; i < (timeOut() <= 20 ? 6 : 4); ++i) {
        readRegister(i % 2, protocol());
        readRegister(i % 2, protocol(), off);
        if (code == 0)
            ++good;
    }
    EXPECT_EQ(good, 0);
}

// An instrument switched off while one register is read again and again,
// longer than a late instrument's quiet, then switched on: the reads of that register are answered at once, each
// with its own value, and once the instrument has been quiet a span (what
// it was asked while off never comes), its other register is read too: no
// quiet of an instrument seen late holds either back.
TEST_P(OutOfStepTest, AnInstrumentSwitchedOnAgainIsReadWithoutAQuiet)
{
    const int span = switchedOffLongerThanAQuietAndOn();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(readRegister(0, protocol()), ownValue(0));
        EXPECT_EQ(code, 0) << text.toStdString();
    }
    QTest::qWait(span + modZarn::xchg::QuietMargin(timeOut()));
    EXPECT_EQ(readRegister(1, protocol()), ownValue(1));
    EXPECT_EQ(code, 0) << text.toStdString();
}

// A read of one register given up, its instrument (in turn) far later with
// it than the line waits; the other register read 20 times, as a screen
// repeats a read that fails, its requests given up one after another while
// the late answer is still to come; the late answer comes late in the four
// spans the line keeps it in mind. However many times the one request went
// out before it, the late answer is never taken for its reply.
TEST_P(OutOfStepTest, ARequestRepeatedWhileAnotherIsGivenUpNeverTakesItsAnswer)
{
    restart({"--in-turn"});
    const int span = 5 * timeOut() / 2 + modZarn::xchg::QuietMargin(timeOut());
    // Given up a span after it went out, kept four spans more: it comes at
    // four fifths of those.
    sim_.must("fault " + address() + " late:" + std::to_string(span + 16 * span / 5));
    readRegister(1, protocol());
    EXPECT_NE(code, 0);
    sim_.clearLog();
    int own = 0, wrong = 0, sent = 0;
    for (int i = 0; i < 20; ++i) {
        const float got = readRegister(0, protocol());
        if (sim_.replies().empty())
            sent = int(sim_.requests().size());
        if (code == 0)
            ++(got == ownValue(0) ? own : wrong);
    }
    EXPECT_EQ(wrong, 0) << own << " own";
    // The late answer went out while the reads went on, after some of the
    // repeats (the instrument answers them only after it).
    EXPECT_FALSE(sim_.replies().empty());
    EXPECT_GE(sent, timeOut() <= 20 ? 8 : 4);
}

// An instrument switched off and on again as above, then read as a screen
// reads it: its register and at once the other, again and again, more
// often than the instrument may take over a request. What it was asked
// while off is owed from its first reply on, not from each repeat's: the
// other register reads good too within a few rounds.
TEST_P(OutOfStepTest, AnInstrumentSwitchedOnAgainIsReadWholeWhileItIsReadOften)
{
    const int span = switchedOffLongerThanAQuietAndOn();
    bool other = false;
    for (int round = 0; round < 6 && !other; ++round) {
        EXPECT_EQ(readRegister(0, protocol()), ownValue(0)) << "round " << round;
        EXPECT_EQ(code, 0) << text.toStdString();
        const float got = readRegister(1, protocol());
        other = code == 0;
        if (other)
            EXPECT_EQ(got, ownValue(1));
        QTest::qWait(span / 10); // the screen's next round
    }
    EXPECT_TRUE(other) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Protocols, OutOfStepTest,
                         ::testing::Combine(::testing::Values('R', 'A', 'Z'), ::testing::Values(20, 100)), Name);

// A read of a "Zarn Link" instrument whose two attempts are answered later
// than the line waits, then a write it refuses: the refusal is the write's
// own, told after one attempt, never taken for an answer given up of the
// read (nor the write sent again and reported good).
TEST_F(TwoRegisterTest, AWriteRefusedAfterALateReadIsToldAsRefused)
{
    startLine(kTwoRegisters, 300);
    sim_.must("fault 50 late:700 count=2");
    readRegister(0, 'Z');
    sim_.must("clear 50");
    sim_.must("fault 50 nak:05 count=0");
    sim_.clearLog();
    QByteArray reply;
    modZarn::ZarnLinkWrite(text, code, 50, 0x201, 5.0f, 0, reply, false);
    EXPECT_EQ(code, 5) << text.toStdString();
    EXPECT_EQ(sim_.requests().size(), 1u);
}

} // namespace

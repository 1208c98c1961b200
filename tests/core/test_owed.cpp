// The ledger of answers the instruments still owe, on the line's clock (ms):
// the bounds it keeps, not the figures of its margin.
#include <algorithm>
#include <climits>
#include <gtest/gtest.h>

#include "core/owed.h"
#include "core/sorter.h"

using namespace modZarn::xchg;

namespace {

const ReplyName kRead{'R', 1, 3};   // Modbus RTU, address 1, function 3
const ReplyName kWrite{'R', 1, 16}; // the same instrument, another function
const QByteArray kA = "read A", kB = "read B", kW = "write";

// What the line saw: an attempt that ended (`request` went out `at`, a reply
// of its own came `answered`, -1: none), or, with no request, an answer
// told apart from `name` (unnamed: characters no owed answer starts with).
struct Event {
    QByteArray request;
    ReplyName name;
    qint64 at;
    qint64 answered = -1;
};
Event Heard(const ReplyName& name, qint64 at) { return {{}, name, at}; }
Event Unknown(qint64 at) { return {{}, {}, at}; }

OwedAnswers Ledger(std::initializer_list<Event> events, int attemptMs = 100)
{
    OwedAnswers owed;
    for (const Event& e : events) {
        const ReplyFramer framer = ReplyFramer::Length(7, e.name.address, e.name.function + 128).naming(e.name);
        if (!e.request.isEmpty())
            owed.attemptEnded(e.request, framer, e.at, attemptMs, e.answered);
        else if (e.name.protocol)
            owed.heard(e.name, e.at);
        else
            owed.heardUnknown(e.at);
    }
    return owed;
}

// An instrument takes up to two and a half time-outs `t` over each request,
// in turn: a request whose reply such an answer could pass for waits at
// least that long after the answer could come at the latest, and no more
// than the margin the line states beyond it (half a time-out, 50 ms to
// 2 s). No request waits for what cannot pass for its reply.
qint64 Limit(int t) { return 5 * qint64(t) / 2; }
qint64 Margin(int t) { return std::clamp(t / 2, 50, 2000); }

TEST(OwedAnswersTest, ARequestWaitsForEveryAnswerWithinTwoAndAHalfTimeOuts)
{
    for (const int t : {20, 100, 2000}) {
        SCOPED_TRACE(t);
        // Waits from `from` for an answer taken up when `from` is at the
        // latest: at least the limit, and the margin beyond it at most.
        const auto waitsOneAnswer = [&](qint64 clear, qint64 from) {
            EXPECT_GE(clear, from + Limit(t));
            EXPECT_LE(clear, from + Limit(t) + Margin(t));
        };
        const OwedAnswers silent = Ledger({{kA, kRead, 0}}, t);
        waitsOneAnswer(silent.clearFrom(kB, kRead, t), 0);
        waitsOneAnswer(Ledger({{kA, {'Z', 1}, 0}}, t).clearFrom(kB, {'Z', 1}, t), 0);
        // A silent read's two attempts: the second answer may follow the
        // first's by as long again.
        const OwedAnswers silentTwice = Ledger({{kA, kRead, 0}, {kA, kRead, t}}, t);
        const qint64 clearTwice = silentTwice.clearFrom(kB, kRead, 2 * t);
        EXPECT_GE(clearTwice, 2 * Limit(t));
        EXPECT_LE(clearTwice, 2 * (Limit(t) + Margin(t)));
        EXPECT_EQ(silentTwice.clearFrom(kA, kRead, 2 * t), 2 * t) << "the same request asks the same";
        // Once the first could have come, with the line watched throughout
        // and nothing heard, it was never taken: the second's time runs
        // from its own sending.
        const qint64 firstOver = Limit(t) + Margin(t) + 1;
        waitsOneAnswer(silentTwice.clearFrom(kB, kRead, firstOver), t);
        // The wait looks again once the first is due.
        qint64 recheck = LLONG_MAX;
        silentTwice.clearFrom(kB, kRead, 2 * t, &recheck);
        EXPECT_LE(recheck, firstOver);
        // Unless something unknown came meanwhile: the first may have been
        // answered, and the second's time runs from the first's.
        const OwedAnswers unknownCame = Ledger({{kA, kRead, 0}, {kA, kRead, t}, Unknown(2 * t)}, t);
        EXPECT_GE(unknownCame.clearFrom(kB, kRead, firstOver), 2 * Limit(t));
        // A write's backlog holds back the read after it.
        EXPECT_GE(Ledger({{kW, kWrite, 0}, {kA, kRead, t}}, t).clearFrom(kB, kRead, 2 * t), 2 * Limit(t));
        for (const ReplyName apart : {ReplyName{'R', 2, 3}, kWrite, ReplyName{'A', 1, 3}, ReplyName{'Z', 1}})
            EXPECT_EQ(silent.clearFrom(kB, apart, t), t) << apart.protocol << apart.address << "/" << apart.function;
        EXPECT_EQ(Ledger({{kA, {'Z', 1}, 0}}, t).clearFrom(kB, {'Z', 2}, t), t);
        // Answered in their attempts, if only with a bad check: nothing owed.
        EXPECT_EQ(Ledger({{kA, kRead, 0, t / 2}, {kA, kRead, t / 2, t}}, t).clearFrom(kB, kRead, t), t);
        // An answer told apart answers the oldest request it can: the
        // instrument takes the read after it from then.
        const OwedAnswers afterWrite = Ledger({{kW, kWrite, 0}, {kA, kRead, t}, Heard(kWrite, 2 * t)}, t);
        waitsOneAnswer(afterWrite.clearFrom(kB, kRead, 2 * t), 2 * t);
        EXPECT_EQ(Ledger({{kW, kWrite, 0}, {kA, kRead, t}, Heard(kRead, 2 * t)}, t).clearFrom("write 2", kWrite, 2 * t),
                  2 * t)
            << "an answer of a later request: those before it were never taken";
    }
}

TEST(OwedAnswersTest, AnAttemptDiscardsTheAnswersItTellsApart)
{
    OwedAnswers owed = Ledger({{kW, kWrite, 0}, {kA, {'R', 2, 3}, 10}, {kA, kRead, 20}});
    const std::vector<ReplyFramer> others = owed.coming(&kRead);
    ASSERT_EQ(others.size(), 2u);
    for (const ReplyFramer& f : others)
        EXPECT_TRUE(f.name().toldApart(kRead));
    EXPECT_EQ(owed.coming().size(), 3u);
    // Past their times they may still come late: they are still told.
    owed.attemptEnded("read C", ReplyFramer::Length(7, 5, 131).naming({'R', 5, 3}), 20 + 2 * (Limit(100) + Margin(100)) + 1,
                      100, -1);
    EXPECT_EQ(owed.coming().size(), 4u);
}

// An answer given up is kept for its four spans on the clock, whatever
// follows: a screen repeating one request while its instrument fails (as
// often as the spans allow) never
// pushes another request's given-up answer out, and an idle line forgets it
// once its time is over (a reply then is the attempt's own).
TEST(OwedAnswersTest, AnAnswerGivenUpIsKeptForItsWholeTimeAndNoLonger)
{
    for (const int t : {20, 100, 2000}) {
        SCOPED_TRACE(t);
        const qint64 span = Limit(t) + Margin(t);
        OwedAnswers owed = Ledger({{kA, kRead, 0}}, t);
        qint64 at = t;
        for (int n = 0; n < 12; ++n, at += t)
            owed.attemptEnded(kB, ReplyFramer::Length(7, 1, 131).naming(kRead), at, t, -1);
        // A's answer, given up, may still come within four spans of the
        // latest it was waited for: a reply to B may be it.
        const qint64 keptUntil = span + 4 * span;
        OwedAnswers stillKept = owed;
        stillKept.expire(keptUntil - 1);
        // Asked only, the ledger stays as it was: the instrument is not
        // yet taken for late.
        EXPECT_TRUE(stillKept.mayBeOlderAnswer(kB, kRead, keptUntil - 1));
        EXPECT_EQ(stillKept.quietUntil(kB, kRead), LLONG_MIN);
        EXPECT_TRUE(stillKept.takenForOlderAnswer(kB, kRead, keptUntil - 1)) << "given up before 12 repeats of another";
        EXPECT_GT(stillKept.quietUntil(kB, kRead), keptUntil - 1);
        // Past that, on a line idle since, nothing is left of it, nor of B's.
        owed.expire(at + 5 * span + 1);
        EXPECT_TRUE(owed.empty());
        EXPECT_FALSE(owed.takenForOlderAnswer(kB, kRead, at + 5 * span + 1));
    }
}

// On a line that passes one exchange at a time, an answer comes only after
// the answers to what was asked before it, of any instrument: what was given
// up of one instrument is kept four spans past such an answer, however late
// that came (a reply then to another request of it may be the held one). An
// answer to a request asked after it holds nothing back.
TEST(OwedAnswersTest, AnAnswerGivenUpIsKeptFourSpansPastAnAnswerAskedBeforeIt)
{
    const ReplyName slow{'R', 2, 3};
    const QByteArray kS = "slow";
    for (const int t : {20, 100, 2000}) {
        SCOPED_TRACE(t);
        const qint64 span = Limit(t) + Margin(t);
        // Another instrument is asked at 0, then the prompt one's A at t and
        // B at 2t; none is answered in its time. The other's answer comes
        // just before its own time is over, after A's given-up answer would
        // have been forgotten on its own (at t and five spans): A's may
        // follow it, and is kept four spans more.
        OwedAnswers owed = Ledger({{kS, slow, 0}, {kA, kRead, t}, {kB, kRead, 2 * t}}, t);
        const qint64 slowCame = 5 * span - 1;
        owed.expire(slowCame - 1);
        owed.heard(slow, slowCame);
        OwedAnswers after = owed;
        after.expire(slowCame + 4 * span - 1);
        EXPECT_TRUE(after.takenForOlderAnswer(kB, kRead, slowCame + 4 * span - 1));
        owed.expire(slowCame + 4 * span + 1);
        EXPECT_FALSE(owed.takenForOlderAnswer(kB, kRead, slowCame + 4 * span + 1)) << "and no longer";
        // Asked before the other instrument's request, A keeps its own time.
        OwedAnswers first = Ledger({{kA, kRead, 0}, {kS, slow, t}, {kB, kRead, 2 * t}}, t);
        first.expire(5 * span - 1);
        first.heard(slow, 5 * span);
        first.expire(5 * span + 1);
        EXPECT_FALSE(first.takenForOlderAnswer(kB, kRead, 5 * span + 1));
    }
}

// An instrument out of step, asked after a full quiet and then asked the
// same again before another quiet: what was given up after the first is
// still kept, and a reply in time to the repeat is the older answer first,
// not a sign the instrument is in step. Asked at a long time-out before a
// short one, its quiet is the long one's.
TEST(OwedAnswersTest, ARepeatAfterAQuietKeepsWhatWasGivenUpSince)
{
    const int t = 100;
    const qint64 span = Limit(t) + Margin(t), quiet = 4 * span;
    const ReplyFramer framer = ReplyFramer::Length(7, 1, 131).naming(kRead);
    OwedAnswers owed = Ledger({{kA, kRead, 0}}, t);
    owed.expire(span + 1);
    owed.heard(kRead, span + 1); // given up, then come: out of step
    qint64 at = span + 1 + quiet;
    EXPECT_EQ(owed.quietUntil(kB, kRead), at);
    owed.goesOut(kA, kRead, at);
    owed.attemptEnded(kA, framer, at, t, -1);
    at += 2 * span; // past what a late instrument is waited for, within a quiet
    owed.expire(at);
    owed.goesOut(kA, kRead, at); // a repeat, no quiet of its own
    owed.attemptEnded(kA, framer, at, t, at + t / 2);
    EXPECT_GT(owed.quietUntil(kB, kRead), at) << "taken for in step by a reply that may be the answer given up";

    OwedAnswers mixed = Ledger({{kA, kRead, 0}}, 2000);
    mixed.expire(Limit(2000) + Margin(2000) + 1);
    mixed.heard(kRead, Limit(2000) + Margin(2000) + 1);
    mixed.attemptEnded(kA, framer, 20000, 20, -1);
    EXPECT_GE(mixed.quietUntil(kB, kRead), 20000 + 4 * (Limit(2000) + Margin(2000)));
}

// A reopened port dropped what came since the line last looked: an answer
// owed then may have come unseen, and the request after it is waited for
// in turn, as if it had.
TEST(OwedAnswersTest, AReopenedPortMayHaveDroppedAnAnswerOwed)
{
    const int t = 100;
    const qint64 span = Limit(t) + Margin(t);
    for (const bool dropped : {true, false}) {
        SCOPED_TRACE(dropped);
        OwedAnswers owed = Ledger({{kA, kRead, 0}, {kA, kRead, t}}, t);
        const qint64 at = span + t / 2; // A's first is past its latest
        owed.reopened(dropped ? 2 * t : at, at, false);
        const qint64 clear = owed.clearFrom(kB, kRead, at);
        if (dropped)
            EXPECT_GE(clear, span + span);
        else
            EXPECT_LE(clear, t + span);
    }
}

// A read that went unanswered at other serial settings (a search's probe)
// and is answered in its time at these: the instrument is not late, and the
// next request to it needs no quiet. At the same settings the ledger cannot
// tell an answer given up from the attempt's own, and keeps the quiet.
TEST(OwedAnswersTest, ARequestUnheardAtOtherSettingsLeavesNoQuiet)
{
    const int t = 100;
    const qint64 span = Limit(t) + Margin(t);
    const ReplyFramer framer = ReplyFramer::Length(7, 1, 131).naming(kRead);
    for (const bool newSettings : {true, false}) {
        SCOPED_TRACE(newSettings);
        OwedAnswers owed;
        owed.attemptEnded(kA, framer, 0, t, -1);
        owed.attemptEnded(kA, framer, t, t, -1);
        const qint64 at = 3 * span;
        owed.expire(at);
        owed.reopened(at, at, newSettings);
        owed.attemptEnded(kA, framer, at, t, at + t / 2);
        owed.expire(at + t);
        EXPECT_EQ(owed.quietUntil(kB, kRead) == LLONG_MIN, newSettings);
    }
}

// One request repeated while its instrument is silent, then answered in
// an attempt: silent longer than a late instrument's quiet, it was off, and
// the reply is the attempt's own; another request to it waits a span at
// most (however often the first is repeated meanwhile) and no quiet. Silent for less, it may as well be late, and the quiet
// is kept.
TEST(OwedAnswersTest, AnInstrumentSilentLongerThanAQuietWasOffNotLate)
{
    for (const int t : {20, 100, 2000}) {
        const qint64 span = Limit(t) + Margin(t);
        for (const qint64 silent : {5 * span, 3 * span}) {
            SCOPED_TRACE(testing::Message() << t << " ms, silent " << silent / span << " spans");
            const ReplyFramer framer = ReplyFramer::Length(7, 1, 131).naming(kRead);
            OwedAnswers owed;
            qint64 at = 0;
            for (; at < silent; at += t)
                owed.attemptEnded(kA, framer, at, t, -1);
            owed.attemptEnded(kA, framer, at, t, at + t / 2);
            const qint64 now = at + t;
            if (silent > 4 * span) {
                EXPECT_EQ(owed.quietUntil(kB, kRead), LLONG_MIN);
                // What was asked while it was off never comes: the wait
                // looks again once the first could have, and ends then.
                qint64 recheck = LLONG_MAX;
                owed.clearFrom(kB, kRead, now, &recheck);
                EXPECT_LE(recheck, at + t / 2 + span);
                // Read again meanwhile, more often than a span, and
                // answered at once each time: the wait ends no later.
                for (qint64 again = at + t; again + t < at + t / 2 + span; again += span / 3)
                    owed.attemptEnded(kA, framer, again, t, again + t / 2);
                const qint64 after = at + t / 2 + span + 1;
                EXPECT_EQ(owed.clearFrom(kB, kRead, after), after);
                owed.expire(after);
                EXPECT_FALSE(owed.takenForOlderAnswer(kB, kRead, after));
            } else {
                EXPECT_GT(owed.quietUntil(kB, kRead), now);
            }
        }
    }
}

// Between requests, the rest of a reply cut short is no one's; the answer
// owed that follows it is told as that instrument's, whole, and so is one
// after a frame longer than any its protocol sends.
TEST(SorterTest, AnAnswerAfterCharactersNoOneSentIsToldAgain)
{
    const ReplyName zarn{'Z', 0x32};
    Sorter sorter(nullptr, {ReplyFramer::Terminated('\x06', 255).naming(zarn)});
    const auto sort = [&](const QByteArray& bytes) {
        std::vector<Sorter::Got> got;
        for (char c : bytes) {
            const Sorter::Result r = sorter.take(c);
            if (r.got != Sorter::Got::Nothing)
                got.push_back(r.got);
        }
        return got;
    };
    using G = Sorter::Got;
    EXPECT_EQ(sort("00125A\x06"), std::vector<G>{G::Unknown}) << "the tail of a cut reply";
    EXPECT_EQ(sort("\x02Z32000125A7\x06"), std::vector<G>{G::Other}) << "the answer after it";
    EXPECT_EQ(sort("x\x02Z3200\x06"), (std::vector<G>{G::Unknown, G::Other}));
}

// The answers of others and what no one sent that a sorter tells of
// `bytes`, in order (what the attempt's framer takes shows in its reply).
std::vector<Sorter::Got> Sort(Sorter& sorter, const QByteArray& bytes)
{
    std::vector<Sorter::Got> got;
    for (char c : bytes)
        if (const Sorter::Got g = sorter.take(c).got; g == Sorter::Got::Other || g == Sorter::Got::Unknown)
            got.push_back(g);
    return got;
}

// A write's echo cut after its address and function at an attempt's end:
// its rest, register 0103H echoed, begins as a Modbus RTU read's reply from
// address 1 begins. The first such reply after a frame left part-way is
// doubted: as the attempt's own, and as another's answer, discarded whole
// but told as no one's. A text protocol's start is never a frame's rest.
TEST(SorterTest, TheRestOfAFrameCutShortIsNoOnesAnswer)
{
    using G = Sorter::Got;
    const ReplyName read{'R', 1, 3}, write{'R', 1, 16}, zarn{'Z', 0x32};
    const QByteArray rest = QByteArray::fromHex("01030001f035");
    for (const bool doubt : {true, false}) {
        SCOPED_TRACE(doubt);
        ReplyFramer own = ReplyFramer::Length(7, 1, 0x83).naming(read);
        Sorter attempt(&own, {ReplyFramer::Length(8, 1, 0x90).naming(write)});
        attempt.doubtFirstReply(doubt);
        EXPECT_TRUE(Sort(attempt, rest).empty());
        EXPECT_EQ(own.reply(), rest);
        EXPECT_TRUE(attempt.named());
        EXPECT_EQ(attempt.ownDoubted(), doubt);

        Sorter waiting(nullptr, {ReplyFramer::Length(7, 1, 0x83).naming(read)});
        waiting.doubtFirstReply(doubt);
        EXPECT_EQ(Sort(waiting, rest + '\0'), std::vector<G>{doubt ? G::Unknown : G::Other});
        EXPECT_FALSE(waiting.doubting());
        EXPECT_EQ(Sort(waiting, QByteArray::fromHex("01030200050000")), std::vector<G>{G::Other}) << "the next answer";
    }
    Sorter text(nullptr, {ReplyFramer::Terminated('\x06', 255).naming(zarn)});
    text.doubtFirstReply(true);
    EXPECT_EQ(Sort(text, "\x02Z32000125A7\x06"), std::vector<G>{G::Other});
    EXPECT_FALSE(text.doubting());
}

// In an attempt, what no one sent goes to the attempt's framer, whose checks
// refuse it; a "Zarn Link" answer owed that comes after it is told, whole.
// Amid it, a Modbus RTU head (two bytes any data may hold) tells nothing.
TEST(SorterTest, AnAttemptTellsAnAnswerAfterCharactersNoOneSent)
{
    using G = Sorter::Got;
    ReplyFramer own = ReplyFramer::Terminated('\n', 513).naming({'A', 255, 3});
    Sorter attempt(&own, {ReplyFramer::Terminated('\x06', 255).naming({'Z', 0xFF}),
                          ReplyFramer::Length(7, 1, 0x83).naming({'R', 1, 3})});
    const QByteArray stray = QByteArray(3, '\0') + QByteArray::fromHex("01030200050000");
    EXPECT_TRUE(Sort(attempt, stray).empty());
    EXPECT_EQ(Sort(attempt, "\x02ZFF0025881D\x06"), std::vector<G>{G::Other});
    EXPECT_EQ(own.reply(), stray);
    EXPECT_FALSE(attempt.named());
    EXPECT_FALSE(attempt.between()) << "what no one sent is part-way";
}

TEST(ReplyNameTest, TheStartOfAReplySaysWhoseItIs)
{
    using Fit = ReplyName::Fit;
    struct Case {
        ReplyName name;
        QByteArray start;
        Fit fit;
    };
    const Case cases[] = {
        {{'R', 1, 3}, QByteArray::fromHex("01"), Fit::Partly},
        {{'R', 1, 3}, QByteArray::fromHex("0103"), Fit::Reply},
        {{'R', 1, 3}, QByteArray::fromHex("0183"), Fit::Exception},
        {{'R', 1, 3}, QByteArray::fromHex("0110"), Fit::No},
        {{'R', 2, 3}, QByteArray("\x02Z"), Fit::No}, // RTU address 2 starts like a "Zarn Link" reply
        {{'A', 1, 3}, ":0103", Fit::Reply},
        {{'A', 200, 3}, ":c803", Fit::Reply}, // hexadecimal digits in either case
        {{'A', 1, 3}, ":0183", Fit::Exception},
        {{'A', 1, 3}, ":01", Fit::Partly},
        {{'A', 1, 3}, ":0203", Fit::No},
        {{'Z', 0xC8}, "\x02ZC8", Fit::Reply},
        {{'Z', 0xC8}, "\x02Zc8", Fit::Reply},
        {{'Z', 0xC8}, "\x02ZC9", Fit::No},
        {{'Z', 0xC8}, QByteArray::fromHex("c8"), Fit::No},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start.toHex().toStdString());
        EXPECT_EQ(c.name.fits(c.start), c.fit);
    }
    EXPECT_FALSE(ReplyName({}).toldApart({'R', 1, 3})); // a reply that names nothing
}

} // namespace

#include "core/serialline.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "core/sorter.h"

namespace modZarn::xchg {

namespace {

// A character of another's answer, or of no one's, is told to the ledger as
// heard at `now`; false: it was the attempt's own, or no whole name yet.
bool TellNotOwn(OwedAnswers& owed, const Sorter::Result& r, qint64 now)
{
    if (r.got == Sorter::Got::Other)
        owed.heard(r.name, now);
    else if (r.got == Sorter::Got::Unknown)
        owed.heardUnknown(now);
    else
        return false;
    return true;
}

} // namespace

Collect SerialLine::exchange(const QByteArray& request, ReplyFramer& framer)
{
    port_.setInputLen(0);
    close();
    // A reopened port has dropped what came since the line last looked:
    // answers may have come unseen.
    const int openings = port_.openings();
    if (std::exchange(openings_, openings) != openings) {
        const QString settings = port_.settings();
        owed_.reopened(lookedAt_, port_.nowMs(), std::exchange(settings_, settings) != settings);
    }
    // The call's two attempts and a margin bound how long it holds the
    // program: an attempt goes out only while its whole time and the
    // attempts after it still fit.
    const int attemptMs = AttemptMs();
    if (!callStart_)
        callStart_ = port_.nowMs();
    const qint64 latestSend = *callStart_ + CallMs(attemptMs) - attemptMs;
    if (port_.nowMs() > latestSend || !waitForClear(request, framer.name(), latestSend))
        return Collect::Held;
    // Nothing stands between the flush and the request: a device that
    // has gone shows itself in the write or in the wait.
    if (!port_.discardInput())
        return Gone();

    // The attempt's time runs from before the send: a line that does not
    // take the request fails the attempt within that time.
    const qint64 sent = port_.nowMs();
    // The rest of a frame left part-way has come by now, and was dropped.
    if (sent > restUntil_)
        restUntil_ = -1;
    const qint64 deadline = sent + attemptMs;
    const auto expired = [this, deadline] { return port_.nowMs() >= deadline; };
    if (!port_.send(request, deadline))
        return port_.isOpen() ? Collect::TimedOut : Gone();
    attempt_ = Sent{request, framer, sent, attemptMs, -1};

    port_.setInputLen(1);
    Sorter sorter(&framer, owed_.coming(&framer.name()));
    sorter.doubtFirstReply(restUntil_ >= 0);
    // An attempt that ends part-way through a reply may have cut an answer
    // short. Begun as its own begins, it is the instrument's answer, come in
    // its time (unless an older answer it may be is owed, or it may be the
    // rest of a frame cut before): nothing more is owed for it. Otherwise
    // something came that is told by no one.
    const auto cut = [&](Collect c, QByteArray rest = {}) {
        // A reply whose head began just as the time ran out is read on to
        // the end of its head, within the call's time: whose answer it is
        // tells what its instrument still owes. Told as what no one sent,
        // the answer would stay owed and the next in turn be taken for it,
        // late.
        qint64 now = port_.nowMs();
        const qint64 headUntil = std::min(now + QuietMargin(attemptMs), *callStart_ + CallMs(attemptMs));
        while (sorter.headPartway()
               && (!rest.isEmpty()
                   || (port_.isOpen() && port_.nowMs() < headUntil
                       && port_.waitForInput(int(headUntil - port_.nowMs()))))) {
            const QByteArray one = rest.isEmpty() ? port_.take(1) : rest.left(1);
            if (one.isEmpty())
                break;
            if (!rest.isEmpty())
                rest.remove(0, 1);
            else
                now = port_.nowMs();
            if (TellNotOwn(owed_, sorter.take(one[0]), now))
                port_.takeNoise();
        }
        const bool between = sorter.between();
        sorter.end();
        if (!between && sorter.named() && !sorter.ownDoubted()
            && !owed_.takenForOlderAnswer(request, framer.name(), now))
            attempt_->answered = now;
        else if (!between)
            owed_.heardUnknown(now);
        stopsLooking(sorter, !between, port_.nowMs());
        return c;
    };
    for (;;) {
        const bool waiting = port_.waitForInput(int(std::max<qint64>(0, deadline - port_.nowMs())));
        // Past the margin, what comes is no longer the rest of a frame
        // left part-way.
        if (port_.nowMs() > restUntil_)
            sorter.doubtFirstReply(false);
        // What came is taken first, also what was read just before the
        // device went away. The time-out bounds the whole reply: a line
        // that never stops sending is checked on every character as well
        // as when it pauses.
        const QByteArray got = port_.take(sorter.room());
        for (qsizetype k = 0; k < got.size(); ++k) {
            const Sorter::Result r = sorter.take(got[k]);
            if (TellNotOwn(owed_, r, port_.nowMs())) {
                port_.takeNoise(); // a spoilt character of it spoils nothing of ours
            } else if (r.got == Sorter::Got::Own) {
                if (r.step == ReplyFramer::Step::Complete) {
                    const std::optional<Collect> c = Heard(sorter, Collect::Complete);
                    if (!c)
                        continue;
                    // What came after it in the same take is another's,
                    // and may be part of a frame.
                    const bool more = k + 1 < got.size();
                    if (more)
                        owed_.heardUnknown(port_.nowMs());
                    stopsLooking(sorter, more, port_.nowMs());
                    return *c;
                }
                if (r.step == ReplyFramer::Step::TooLong)
                    return cut(Collect::TooLong);
            }
            if (expired())
                return cut(Collect::TimedOut, got.mid(k + 1));
        }
        if (!port_.isOpen()) {
            if (!got.isEmpty())
                continue;
            if (!framer.completeWhenIdle())
                return Gone();
            if (const std::optional<Collect> c = Heard(sorter, Collect::Stopped))
                return *c;
            continue;
        }
        const bool idle = !waiting && got.isEmpty();
        if (idle && !framer.completeWhenIdle()) {
            if (expired())
                return cut(Collect::TimedOut);
            continue;
        }
        if (framer.completeWhenIdle() && (idle || (!port_.waitForInput(0) && port_.isOpen())))
            if (const std::optional<Collect> c = Heard(sorter, Collect::Stopped)) {
                stopsLooking(sorter, false, port_.nowMs());
                return *c;
            }
    }
}

void SerialLine::ended(Attempt a)
{
    if (a == Attempt::Failed)
        port_.discardOutput();
    // A reply that may be the rest of a frame cut before is the
    // instrument's answer once it passed its checks; otherwise it was no
    // one's.
    if (attempt_ && attempt_->doubted >= 0) {
        if (a == Attempt::Good || a == Attempt::Refused)
            attempt_->answered = attempt_->doubted;
        else
            owed_.heardUnknown(attempt_->doubted);
        attempt_->doubted = -1;
    }
    // An attempt under way listened until it ended, just now.
    if (attempt_)
        lookedAt_ = port_.nowMs();
    close();
}

std::optional<Collect> SerialLine::Heard(Sorter& sorter, Collect c)
{
    const qint64 now = port_.nowMs();
    const QByteArray& request = attempt_->request;
    const ReplyName& name = attempt_->framer.name();
    if (!sorter.named()) {
        owed_.heardUnknown(now);
    } else if (sorter.ownDoubted() ? owed_.mayBeOlderAnswer(request, name, now)
                                   : owed_.takenForOlderAnswer(request, name, now)) {
        // Doubted, it may be no answer at all: nothing is taken for answered.
        if (sorter.ownDoubted())
            owed_.heardUnknown(now);
        sorter.restart();
        port_.takeNoise(); // a spoilt character of it spoils nothing of ours
        return std::nullopt;
    } else if (sorter.ownDoubted()) {
        attempt_->doubted = now;
    } else {
        attempt_->answered = now;
    }
    return port_.takeNoise() ? Collect::Noise : c;
}

void SerialLine::close()
{
    if (!attempt_)
        return;
    const Sent a = *std::exchange(attempt_, std::nullopt);
    // A doubted reply whose checks were never told is no one's.
    if (a.doubted >= 0)
        owed_.heardUnknown(a.doubted);
    owed_.attemptEnded(a.request, a.framer, a.at, a.attemptMs, a.answered);
}

bool SerialLine::waitForClear(const QByteArray& request, const ReplyName& name, qint64 latestSend)
{
    if (owed_.empty())
        return true; // what waits is discarded
    Sorter sorter(nullptr, owed_.coming());
    // What waits came since the line last looked: first the rest of a frame
    // it left part-way, if any.
    sorter.doubtFirstReply(restUntil_ >= 0);
    sortWaiting(sorter);
    owed_.expire(port_.nowMs());
    bool clear = true;
    for (;;) {
        const qint64 now = port_.nowMs();
        qint64 recheck = LLONG_MAX;
        const qint64 from = owed_.clearFrom(request, name, now, &recheck);
        if (from <= now)
            break;
        // A quiet that ends after the call's time only moves on: the request
        // is held at once. Answers owed may come sooner than their latest,
        // and each that does not come in its time shortens the wait: the
        // call waits for them as long as its time allows.
        if (now >= latestSend || owed_.quietUntil(request, name) > latestSend) {
            clear = false;
            break;
        }
        const qint64 until = std::min({from, recheck + 1, latestSend});
        if (port_.waitForInput(int(std::clamp<qint64>(until - now, 1, INT_MAX)))) {
            if (port_.nowMs() > restUntil_)
                sorter.doubtFirstReply(false);
            sortWaiting(sorter);
        } else if (!port_.isOpen()) {
            break;
        }
    }
    // An answer part-way as a held call stops looking is read on to its
    // end, within the call's time: its rest, looked at afresh, would be told
    // as what no one sent, the answer stay owed, and the next in turn be
    // taken for it, late.
    const qint64 restUntil = std::min(port_.nowMs() + QuietMargin(AttemptMs()), *callStart_ + CallMs(AttemptMs()));
    while (!clear && sorter.midReply() && port_.isOpen() && port_.nowMs() < restUntil
           && port_.waitForInput(int(restUntil - port_.nowMs())))
        sortWaiting(sorter);
    lookedAt_ = port_.nowMs();
    if (sorter.midReply())
        owed_.heardUnknown(port_.nowMs());
    stopsLooking(sorter, sorter.midReply(), port_.nowMs());
    if (clear) {
        // What the wait outlasted is given up, or, asked while its
        // instrument was silent, was never taken: the reply to come is told
        // against what may still come.
        owed_.expire(port_.nowMs());
        owed_.goesOut(request, name, port_.nowMs());
    }
    return clear;
}

void SerialLine::sortWaiting(Sorter& sorter)
{
    constexpr int kChunk = 4096;
    for (int n = 0; n < 16; ++n) {
        const QByteArray got = port_.take(kChunk);
        for (char c : got)
            TellNotOwn(owed_, sorter.take(c), port_.nowMs());
        if (got.size() < kChunk)
            return;
    }
}

void SerialLine::stopsLooking(const Sorter& sorter, bool partWay, qint64 now)
{
    if (partWay)
        restUntil_ = now + QuietMargin(AttemptMs());
    else if (!sorter.doubting() || now > restUntil_)
        restUntil_ = -1;
}

Collect SerialLine::Gone()
{
    ReportGone();
    return Collect::Gone;
}

} // namespace modZarn::xchg

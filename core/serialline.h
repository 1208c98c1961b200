#pragma once
// The program's line on a port: the attempt, the ledger's use and the quiet
// before a request. Only the line's own files see this.
#include <QByteArray>
#include <optional>

#include "core/exchange.h"
#include "core/owed.h"

namespace modZarn::xchg {

class Sorter;

// The program's line on a port.
//
// Every answer belongs to its own request, and the ledger of what the
// instruments still owe (OwedAnswers) decides when a request may go out and
// what stays owed. The line does the port's work:
//  - What arrives before a request, or while it waits, is sorted into the
//    answers owed, which count as given, and then discarded.
//  - An attempt discards whole every answer owed to another request that
//    it tells apart, and listens on for its own within its time.
//  - Where the line stopped looking part-way through a frame, its rest
//    comes first, within the margin, and a Modbus RTU rest may look like a
//    reply's start: the first such reply then pairs with no request unless
//    its checks pass (Sorter::doubtFirstReply).
//  - What a failed attempt left unsent is discarded at once: a line that
//    has stalled must not deliver stale requests when it moves again.
//  - The ledger outlives every opening of the port: a reopened port, new
//    settings or a new time-out do not stop an instrument answering.
//  - No call holds the program longer than its two attempts and a margin:
//    a request that would have to wait longer for what its instrument
//    still owes is not sent (Collect::Held), and the quiet is kept.
class SerialLine : public Line {
public:
    explicit SerialLine(LinePort& port) : port_(port) {}

    Collect exchange(const QByteArray& request, ReplyFramer& framer) override;
    void callBegins() override { callStart_.reset(); }
    void ended(Attempt a) override;

    // Nothing owed, as when the program starts.
    void forget()
    {
        owed_ = {};
        attempt_.reset();
        restUntil_ = -1;
    }

private:
    struct Sent {
        QByteArray request;
        ReplyFramer framer;
        qint64 at = 0;
        int attemptMs = 0;
        qint64 answered = -1; // a reply of its own came then
        // A reply of its own came then that may be the rest of a frame left
        // part-way: its instrument's answer only if its checks pass.
        qint64 doubted = -1;
    };

    // A complete reply of the attempt: spoilt when a character of it failed
    // its parity. Begun as its own begins, it is the instrument's answer
    // either way; anything else came from no one known. None when it was
    // taken for an older answer it may be (OwedAnswers::takenForOlderAnswer): the
    // attempt listens on.
    std::optional<Collect> Heard(Sorter& sorter, Collect c);
    // The attempt under way is over: what it owes goes into the ledger.
    void close();
    // Sorts what arrives until no answer that could pass for the reply to
    // `request` can come any more; false, at once or as soon as it shows,
    // when that is later than `latestSend`: the request must not go out.
    bool waitForClear(const QByteArray& request, const ReplyName& name, qint64 latestSend);
    // Sorts what waits now; a line that keeps sending is left to the wait.
    void sortWaiting(Sorter& sorter);
    // The line stops looking at `now`, part-way through a frame when
    // `partWay`: its rest may come within the margin, and the first reply
    // that seems to begin until then is doubted.
    void stopsLooking(const Sorter& sorter, bool partWay, qint64 now);
    Collect Gone();

    LinePort& port_;
    OwedAnswers owed_;
    int openings_ = 0;  // the port's openings when it was last looked at
    QString settings_;  // and its settings then
    std::optional<Sent> attempt_; // went out; its end is not yet in the ledger
    std::optional<qint64> callStart_; // the first exchange of the call under way
    qint64 lookedAt_ = -1; // the line last took what came then
    qint64 restUntil_ = -1; // the rest of a frame left part-way may come until then (-1: none)
};

// The port's device was found gone: runs the program's reaction once.
void ReportGone();

} // namespace modZarn::xchg

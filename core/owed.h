#pragma once
// What the instruments on the line may still answer. Every answer belongs to
// its own request; a request that went out without its answer coming in its
// attempt stays on the line, and its instrument may answer it late. An
// instrument serves its requests one at a time, in the order they came,
// and takes up to two and a half time-outs over each: a backlog's answers
// come one after another.
//
// An instrument may still be slower than that, once (busy writing its
// memory, an adapter's hiccup) or always (a time-out set too short). The
// ledger keeps the answers it stopped waiting for a while. A reply that one
// of them to another request could pass for is taken for it, not for the
// attempt's own: the line cannot tell the two apart, and fails the attempt
// rather than show another register's value. An answer given up that comes
// after all shows the instrument late, and it is out of step: the line
// cannot know where its answers stand. Until a read of it is answered in
// its time after a quiet of four spans, another request to it goes out only
// after such a quiet, and whatever did not come in it never comes. What the
// ledger learnt of the instrument's lateness lengthens the wait for its
// answers from then on, up to that quiet. But an instrument silent longer
// than that quiet, then answering in its attempt a request repeated all
// along, was off rather than late: the reply is the attempt's own, and what
// it was asked meanwhile is owed in turn from then.
//
// The ledger only decides; it does no input or output and keeps no clock of
// its own (every time is on the line's clock). Reopening the port, new
// settings or a new time-out leave it as it is: the instruments still
// answer what they were asked.
#include <QByteArray>
#include <algorithm>
#include <climits>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "core/exchange.h"

namespace modZarn::xchg {

// How long past the latest time an answer can come the line waits for it:
// room for the rest of a frame and for the scheduling of both ends.
int QuietMargin(int attemptMs);

// The longest a call of two attempts of `attemptMs` may hold the program:
// its attempts and the margin.
inline qint64 CallMs(int attemptMs) { return 2 * qint64(attemptMs) + QuietMargin(attemptMs); }

class OwedAnswers {
public:
    // When `request`, whose reply `name` names, may go out: the time from
    // which no answer owed by its instrument that could pass for its reply
    // can come any more (at or before `now`: at once). Answers told apart
    // (another instrument, another function) never hold it back, nor do
    // those to the same request, which answer the same question. To an
    // instrument out of step, another request goes out only once the
    // instrument has been quiet long enough.
    // `recheck`, when given, is lowered to the first time the answer may
    // turn out never to come: a request its instrument did not answer in its
    // time was never taken, and the wait may end sooner.
    qint64 clearFrom(const QByteArray& request, const ReplyName& name, qint64 now, qint64* recheck = nullptr) const;
    // Until when `name`'s instrument, out of step, must stay quiet before
    // `request` may go to it (LLONG_MIN: it need not). Only what comes from
    // it moves that time, and only later.
    qint64 quietUntil(const QByteArray& request, const ReplyName& name) const;

    // `request` to `name`'s instrument goes out now: when it follows a full
    // quiet of an instrument out of step, what was given up of it never
    // comes, and an answer in its time puts the instrument in step again;
    // the same request sent again goes out without another quiet.
    void goesOut(const QByteArray& request, const ReplyName& name, qint64 now);

    // The framers of the answers that may still come, those past their time
    // and those given up included, that an attempt for `own` tells apart and
    // discards (unnamed: every answer that may come), oldest first.
    std::vector<ReplyFramer> coming(const ReplyName* own = nullptr) const;

    // One attempt ended: `request` went out at `sent` with the time-out
    // `attemptMs`, its reply framed by `framer`. `answered`: when a reply of
    // its own came in the attempt (-1: none came, or too late). A reply that
    // came is the instrument's answer to its oldest request it could answer,
    // so an attempt answered at once owes nothing more, even when its reply
    // failed its check, unless an earlier request of the same question was
    // still owed: that one was answered, and this one is owed now.
    void attemptEnded(const QByteArray& request, const ReplyFramer& framer, qint64 sent, int attemptMs,
                      qint64 answered);

    // A reply for `request` came at `at` in its attempt: true when it is
    // taken for an older answer to another request that it may well be (one
    // given up or past its time, or any of an instrument out of step). The
    // attempt then listens on for its own.
    bool takenForOlderAnswer(const QByteArray& request, const ReplyName& name, qint64 at);
    // Whether such a reply may be an older answer, the ledger left as it is.
    bool mayBeOlderAnswer(const QByteArray& request, const ReplyName& name, qint64 at) const;

    // An answer from `name`'s instrument came at `at`, told apart from the
    // attempt's own, or while no attempt was under way. The oldest request
    // it can answer, given up or not, is answered, and those before it were
    // never taken (the instrument serves in turn). One the ledger had given
    // up shows the instrument late.
    void heard(const ReplyName& name, qint64 at);

    // The port was opened again at `at`, at other serial settings when
    // `newSettings`: what came since the line last looked, at `lookedAt`,
    // was dropped (heardUnknown over that time), and an instrument set to
    // these settings heard nothing sent before.
    void reopened(qint64 lookedAt, qint64 at, bool newSettings)
    {
        if (newSettings)
            settingsSince_ = at;
        heardUnknown(std::min(lookedAt, at), at);
    }

    // Characters came at `at` that no owed answer starts with, or the line
    // went unwatched until then (a reopened port drops what came): the
    // requests owed may have been answered, and none counts as never taken.
    // To an instrument out of step, they may be its answer: its quiet starts
    // again.
    void heardUnknown(qint64 at) { heardUnknown(at, at); }
    // Such characters may have come at any time from `from` to `to`.
    void heardUnknown(qint64 from, qint64 to);

    // Everything that came before `now` has been sorted: what can no longer
    // come in its time is given up, what was given up and can no longer
    // come goes, and so do instruments with nothing left to tell. The
    // times run on the clock, on an idle line too.
    void expire(qint64 now);

    // Nothing is owed, nothing given up may still come, and no instrument
    // was seen late: what waits on the line can be discarded unread.
    bool empty() const { return line_.empty(); }

private:
    struct Owed {
        QByteArray request;
        ReplyFramer framer;
        qint64 sent = 0;
        qint64 span = 0;   // the longest the instrument takes over it, and a margin
        qint64 latest = 0; // given up: the latest it was waited for
        bool unheard = false; // sent while its instrument was silent, and owed again once it answered
        qint64 heldTo = LLONG_MIN; // the latest answer to a request asked before it of another instrument came then
    };
    struct Instrument {
        std::deque<Owed> owed;
        std::deque<Owed> givenUp; // not answered in their time; they may still come
        qint64 lastAnswer = -1;   // when its last answer came
        qint64 lateness = 0;      // the longest it took over an answer given up (0: never seen late)
        int attemptMs = 0;        // the time-out of its latest request
        int longestAttemptMs = 0; // the longest time-out of its requests since the ledger began to keep it
        bool outOfStep = false;
        qint64 quietFrom = -1;    // its quiet runs from its last request, or the last that came that may be its answer
        QByteArray lastRequest;
        bool sentAfterQuiet = false; // its latest request went out after a full quiet, or repeats one that did
    };
    // Where an answer of `name` goes: the oldest entry it can answer, those
    // given up first.
    struct Candidate {
        Instrument* instrument = nullptr;
        std::deque<Owed>* list = nullptr;
        std::deque<Owed>::iterator at;
        bool givenUp() const { return list == &instrument->givenUp; }
    };

    // Calls `f(owed, latest)` for each request of `i`, oldest first, with
    // the latest time its answer can come: its instrument starts on it when
    // it came or when the request before it was answered at the latest. A
    // request whose time passed by `now` without an answer, while nothing
    // unknown came, was never taken: the instrument was off or did not hear
    // it, and it delays nothing after it.
    template <class F>
    void each(const Instrument& i, qint64 now, F&& f) const;
    // Gives up what can no longer come in its time, keeping the latest
    // times of the rest; forgets what was given up long ago.
    void prune(Instrument& i, qint64 now);
    // Nothing owed, given up or learnt of the instrument is left.
    static bool Clean(const Instrument& i);
    Candidate candidate(const ReplyName& name);
    // Takes the answer of `c` as come at `at`, and those before it as never
    // taken; `late`, or given up: its instrument is late.
    void answer(const Candidate& c, qint64 at, bool late);
    // How long the line waits for an answer of an instrument seen late:
    // what it was seen to take, and the margin.
    static qint64 LateSpan(const Instrument& i);
    // How long an instrument out of step must be quiet before another
    // request goes to it: as long as an answer given up is kept, since its
    // lateness so far says little of the next; at the longest time-out it
    // was asked at, since what it still owes may have been asked at that.
    static qint64 Quiet(const Instrument& i);
    static QByteArray Key(const ReplyName& name);

    std::map<QByteArray, Instrument> line_;
    // Characters no owed answer starts with came between `from` and `to`:
    // one of the answers owed then may have come, garbled or cut.
    bool UnknownWithin(qint64 from, qint64 to) const;

    // When unknown characters came (from, to: at some time between), in the
    // order they were heard.
    std::deque<std::pair<qint64, qint64>> unknown_;
    qint64 settingsSince_ = -1; // the port's serial settings are those it was opened at then
};

} // namespace modZarn::xchg

#include "core/owed.h"

#include <algorithm>
#include <climits>
#include <iterator>

namespace modZarn::xchg {

int QuietMargin(int attemptMs) { return std::clamp(attemptMs / 2, 50, 2000); }

namespace {

// The longest an instrument takes over one request, and the margin.
qint64 Span(int attemptMs) { return 5 * qint64(attemptMs) / 2 + QuietMargin(attemptMs); }

// The latest `o`'s answer can come: its instrument starts on it when it
// came, or when the request before it was answered at the latest.
template <class O>
qint64 Latest(const O& o, qint64 previous) { return std::max(o.sent, previous) + o.span; }

// Answers given up are kept this many spans past the latest they were
// waited for, however many requests follow: an answer later than that is
// taken for whatever it lands in, as before the ledger knew it.
constexpr int kGivenUpSpans = 4;
// The times unknown characters came are kept for as long as they can
// matter to an answer owed: the latest ones.
constexpr size_t kUnknownKept = 64;

} // namespace

bool OwedAnswers::UnknownWithin(qint64 from, qint64 to) const
{
    return std::any_of(unknown_.begin(), unknown_.end(),
                       [&](const std::pair<qint64, qint64>& u) { return u.second > from && u.first <= to; });
}

QByteArray OwedAnswers::Key(const ReplyName& name)
{
    return QByteArray(1, name.protocol) + QByteArray::number(name.address);
}

qint64 OwedAnswers::LateSpan(const Instrument& i)
{
    const qint64 span = Span(i.attemptMs);
    return std::clamp<qint64>(i.lateness + QuietMargin(i.attemptMs), span, kGivenUpSpans * span);
}

qint64 OwedAnswers::Quiet(const Instrument& i) { return kGivenUpSpans * Span(i.longestAttemptMs); }

template <class F>
void OwedAnswers::each(const Instrument& i, qint64 now, F&& f) const
{
    qint64 previous = i.lastAnswer;
    for (const Owed& o : i.owed) {
        const qint64 latest = Latest(o, previous);
        // Past its time, it was never taken unless something unknown came
        // meanwhile: it may have been answered then.
        if (latest >= now || UnknownWithin(o.sent, latest))
            previous = latest;
        f(o, latest);
    }
}

void OwedAnswers::prune(Instrument& i, qint64 now)
{
    while (!i.owed.empty()) {
        Owed& o = i.owed.front();
        const qint64 latest = Latest(o, i.lastAnswer);
        if (latest >= now)
            break;
        // It may have been answered garbled meanwhile, or may still come.
        if (UnknownWithin(o.sent, latest))
            i.lastAnswer = std::max(i.lastAnswer, latest);
        o.latest = latest;
        // Asked while its instrument was silent, and not answered in its
        // time once it answered again: it was never taken.
        if (!o.unheard)
            i.givenUp.push_back(o);
        i.owed.pop_front();
    }
    // Kept in the order they went out, each as long as its own span says
    // past the latest it was waited for, or past the latest answer that
    // came to a request asked before it of another instrument: a line that
    // passes one exchange at a time (an adapter, a bridge) holds every reply
    // back until the one before it has left, so one slow instrument delays
    // the others' answers as well.
    std::erase_if(i.givenUp,
                  [now](const Owed& g) { return std::max(g.latest, g.heldTo) + kGivenUpSpans * g.span < now; });
}

void OwedAnswers::expire(qint64 now)
{
    for (auto it = line_.begin(); it != line_.end();) {
        Instrument& i = it->second;
        prune(i, now);
        it = Clean(i) ? line_.erase(it) : std::next(it);
    }
}

bool OwedAnswers::Clean(const Instrument& i)
{
    return i.owed.empty() && i.givenUp.empty() && i.lateness == 0 && !i.outOfStep;
}

qint64 OwedAnswers::clearFrom(const QByteArray& request, const ReplyName& name, qint64 now, qint64* recheck) const
{
    qint64 until = now;
    for (const auto& [key, instrument] : line_) {
        qint64 first = -1, last = now;
        each(instrument, now, [&](const Owed& o, qint64 latest) {
            if (latest < now)
                return;
            if (first < 0)
                first = latest;
            if (o.request != request && !o.framer.name().toldApart(name))
                last = std::max(last, latest);
        });
        // An instrument seen late has been quiet long enough for anything
        // it owes, in turn, once its quiet has passed.
        if (instrument.outOfStep || instrument.lateness > 0)
            last = std::min(last, std::max(now, instrument.quietFrom + Quiet(instrument)));
        if (last > now && recheck)
            *recheck = std::min({*recheck, first, last});
        until = std::max(until, last);
    }
    const qint64 quiet = quietUntil(request, name);
    if (quiet > now) {
        until = std::max(until, quiet);
        if (recheck)
            *recheck = std::min(*recheck, quiet);
    }
    return until;
}

qint64 OwedAnswers::quietUntil(const QByteArray& request, const ReplyName& name) const
{
    // An instrument out of step may still send answers the ledger does not
    // know of: another request waits until it has been quiet long enough.
    const auto it = line_.find(Key(name));
    if (it == line_.end() || !it->second.outOfStep || (it->second.sentAfterQuiet && it->second.lastRequest == request))
        return LLONG_MIN;
    return it->second.quietFrom + Quiet(it->second);
}

void OwedAnswers::goesOut(const QByteArray& request, const ReplyName& name, qint64 now)
{
    const auto it = line_.find(Key(name));
    if (it == line_.end())
        return;
    Instrument& i = it->second;
    const bool afterFullQuiet = i.outOfStep && now >= i.quietFrom + Quiet(i);
    i.sentAfterQuiet = afterFullQuiet || (i.outOfStep && i.sentAfterQuiet && i.lastRequest == request);
    // What did not come in a quiet that long was never taken; a repeat of
    // a request that followed one is no such quiet: what was given up since
    // may still come.
    if (afterFullQuiet) {
        prune(i, now);
        i.givenUp.clear();
    }
}

std::vector<ReplyFramer> OwedAnswers::coming(const ReplyName* own) const
{
    std::vector<ReplyFramer> framers;
    const auto add = [&](const Owed& o) {
        if (!own || o.framer.name().toldApart(*own))
            framers.push_back(o.framer);
    };
    for (const auto& [key, instrument] : line_) {
        for (const Owed& o : instrument.givenUp)
            add(o);
        for (const Owed& o : instrument.owed)
            add(o);
    }
    return framers;
}

void OwedAnswers::attemptEnded(const QByteArray& request, const ReplyFramer& framer, qint64 sent, int attemptMs,
                               qint64 answered)
{
    // Everything that came before `sent` has been sorted: what can no
    // longer come in its time is given up, and instruments with nothing
    // left to tell go.
    expire(sent);
    Instrument& i = line_[Key(framer.name())];
    i.attemptMs = attemptMs;
    i.longestAttemptMs = std::max(i.longestAttemptMs, attemptMs);
    ReplyFramer empty = framer;
    empty.clear();
    // An instrument seen late is waited for as long as it was seen to take.
    i.owed.push_back({request, empty, sent, i.lateness > 0 ? LateSpan(i) : Span(attemptMs), 0});
    i.quietFrom = std::max(i.quietFrom, sent);
    i.lastRequest = request;
    if (answered < 0)
        return;
    // A reply in its attempt's time, while only copies of the same request
    // sent at other serial settings were given up (no other could pass, or
    // it would have been taken for it): the instrument, set to these, did
    // not hear them, and whichever it answers, it answers the same
    // question. Answering in its time, it is not late.
    std::erase_if(i.givenUp, [&](const Owed& g) { return g.request == request && g.sent < settingsSince_; });
    // The reply answers the oldest request it can: one given up, when its
    // instrument turns out late, and then its own answer may still come.
    const Candidate c = candidate(framer.name());
    if (!c.instrument)
        return;
    // The oldest answer the reply could be is this very request's, sent
    // while the instrument was silent: given up, from an instrument never
    // seen late that was silent since, longer than the quiet kept for a
    // late one, while nothing unknown came (more likely off than that late,
    // and this reply the first it gave once switched on); or such a copy
    // owed again since. The reply is this attempt's own, the same question,
    // and the instrument is not counted late. What it was asked while
    // silent is owed in turn from now, and what does not come in that time
    // was never taken: it costs a span, not a quiet.
    const bool sentWhileSilent = c.at->request == request
        && (c.givenUp() ? i.lateness == 0 && !i.outOfStep && answered - c.at->sent > Quiet(i)
                              && i.lastAnswer < c.at->sent && !UnknownWithin(c.at->sent, answered)
                        : c.at->unheard);
    if (sentWhileSilent) {
        i.owed.pop_back();
        if (c.givenUp()) {
            std::deque<Owed> unheard(c.at, i.givenUp.end());
            i.givenUp.clear();
            unheard.insert(unheard.end(), i.owed.begin(), i.owed.end());
            for (Owed& o : unheard)
                o.unheard = true;
            i.owed = std::move(unheard);
        }
        // What it was asked while silent is owed from its first reply on. A
        // later copy's reply, the same question, leaves that time as it is:
        // moved on by each, the request repeated more often than a span
        // would hold every other one back for good.
        if (c.givenUp())
            i.lastAnswer = answered;
        i.quietFrom = std::max(i.quietFrom, answered);
        return;
    }
    // A read answered in its time after a full quiet, with nothing older
    // left that it could be: the instrument is in step again.
    if (i.outOfStep && i.sentAfterQuiet && !c.givenUp() && c.at == std::prev(i.owed.end()))
        i.outOfStep = false;
    answer(c, answered, false);
}

bool OwedAnswers::mayBeOlderAnswer(const QByteArray& request, const ReplyName& name, qint64 at) const
{
    const auto it = line_.find(Key(name));
    if (it == line_.end())
        return false;
    const Instrument& i = it->second;
    // An answer to another request that the reply could be is given up or
    // past its time: the reply may be that answer as well as its own, and
    // the line cannot tell. Out of step, any answer to another request may.
    const auto fits = [&](const Owed& o) { return !o.framer.name().toldApart(name); };
    const auto other = [&](const Owed& o) { return o.request != request && fits(o); };
    // The oldest it can answer, those given up first.
    const auto g = std::find_if(i.givenUp.begin(), i.givenUp.end(), fits);
    const auto o = g == i.givenUp.end() ? std::find_if(i.owed.begin(), i.owed.end(), fits) : i.owed.end();
    if (g == i.givenUp.end() && o == i.owed.end())
        return false;
    bool taken = (i.outOfStep && (g != i.givenUp.end() ? g->request : o->request) != request)
        || std::any_of(i.givenUp.begin(), i.givenUp.end(), other);
    each(i, at, [&](const Owed& e, qint64 latest) { taken = taken || (latest < at && other(e)); });
    return taken;
}

bool OwedAnswers::takenForOlderAnswer(const QByteArray& request, const ReplyName& name, qint64 at)
{
    if (!mayBeOlderAnswer(request, name, at))
        return false;
    answer(candidate(name), at, true);
    return true;
}

void OwedAnswers::heard(const ReplyName& name, qint64 at)
{
    const Candidate c = candidate(name);
    if (!c.instrument) {
        // An answer to nothing owed: an instrument slower than its time.
        heardUnknown(at);
        return;
    }
    answer(c, at, false);
}

void OwedAnswers::heardUnknown(qint64 from, qint64 at)
{
    if (unknown_.empty() || at > unknown_.back().second || from < unknown_.back().first)
        unknown_.emplace_back(from, at);
    if (unknown_.size() > kUnknownKept)
        unknown_.pop_front();
    for (auto& [key, i] : line_)
        if (i.outOfStep || i.lateness > 0)
            i.quietFrom = std::max(i.quietFrom, at);
}

OwedAnswers::Candidate OwedAnswers::candidate(const ReplyName& name)
{
    const auto it = line_.find(Key(name));
    if (it == line_.end())
        return {};
    Instrument& i = it->second;
    const auto fits = [&](const Owed& o) { return !o.framer.name().toldApart(name); };
    const auto g = std::find_if(i.givenUp.begin(), i.givenUp.end(), fits);
    if (g != i.givenUp.end())
        return {&i, &i.givenUp, g};
    const auto o = std::find_if(i.owed.begin(), i.owed.end(), fits);
    if (o == i.owed.end())
        return {};
    return {&i, &i.owed, o};
}

void OwedAnswers::answer(const Candidate& c, qint64 at, bool late)
{
    Instrument& i = *c.instrument;
    // An answer to a request sent while the instrument was silent, other
    // than a later copy's own: it was not off, but late after all.
    if (c.givenUp() || late || c.at->unheard) {
        // An answer the ledger had given up: the instrument is late, and
        // where its other answers stand is not known.
        i.outOfStep = true;
        i.lateness = std::max(i.lateness, at - c.at->sent);
    }
    // What was asked of the other instruments after it may have been held
    // back on the line behind this answer.
    for (auto& [key, other] : line_) {
        if (&other == &i)
            continue;
        for (std::deque<Owed>* list : {&other.owed, &other.givenUp})
            for (Owed& o : *list)
                if (o.sent > c.at->sent)
                    o.heldTo = std::max(o.heldTo, at);
    }
    c.list->erase(c.list->begin(), std::next(c.at));
    i.lastAnswer = at;
    i.quietFrom = std::max(i.quietFrom, at);
}

} // namespace modZarn::xchg

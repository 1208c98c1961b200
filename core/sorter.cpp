/*
 * Sorts each character that arrives into the attempt's own reply, an answer owed to another
 * request, or what no one sent, using one mode at a time. In Start it gathers a head and checks
 * the names against it. Own feeds the attempt's framer, and Other skips another's answer with a
 * framer of its own. Unknown drops characters until one could begin a reply, and Stray feeds the
 * own framer until another's answer clearly begins. Callers read room() characters per take, so a
 * head is never overrun, and the first reply named while doubt_ is set is doubted once.
 */
#include "core/sorter.h"

#include <algorithm>
#include <utility>

namespace modZarn::xchg {

// The longest head of all names sets how many characters Start asks for at most.
Sorter::Sorter(ReplyFramer* own, std::vector<ReplyFramer> others) : own_(own), others_(std::move(others))
{
    for (const ReplyFramer& f : others_)
        headLength_ = std::max(headLength_, f.name().headLength());
    if (own_)
        headLength_ = std::max(headLength_, own_->name().headLength());
    // Nothing else may come: everything is the attempt's.
    if (own_ && others_.empty())
        mode_ = Mode::Own;
}

Sorter::Result Sorter::take(char c)
{
    switch (mode_) {
    case Mode::Own: return {Got::Own, own_->take(c), {}};
    case Mode::Stray:
        // A clearly starting answer of another ends the stray run: its head is sorted afresh with
        // only clearly starting names.
        if (!MayResume(c))
            return {Got::Own, own_->take(c), {}};
        mode_ = Mode::Start;
        resumed_ = true;
        break;
    case Mode::Unknown:
        // What no one sent ends where a reply that may come begins: an
        // answer after a cut one is told again.
        if (!MayStart(c))
            return {};
        mode_ = Mode::Start;
        break;
    case Mode::Other: return skip(c);
    case Mode::Start: break;
    }
    start_ += c;
    bool more = false;
    // The attempt's own name is tried first, so it wins when another name fits the same head.
    if (own_ && !resumed_) {
        const ReplyName::Fit fit = own_->name().fits(start_);
        if (fit == ReplyName::Fit::Reply || fit == ReplyName::Fit::Exception) {
            ownDoubted_ = !believed(own_->name());
            return ownFromStart();
        }
        more = fit == ReplyName::Fit::Partly;
    }
    for (const ReplyFramer& f : others_) {
        if (resumed_ && !f.name().startsClearly())
            continue;
        const ReplyName::Fit fit = f.name().fits(start_);
        if (fit == ReplyName::Fit::Partly)
            more = true;
        // A whole fit counts only while no name tried before it still fits partly; otherwise the
        // head must grow first.
        if (more || fit == ReplyName::Fit::No)
            continue;
        // The whole start of another request's answer: skipped to its
        // end. A Modbus RTU exception reply is five characters.
        mode_ = Mode::Other;
        resumed_ = false;
        skipDoubted_ = !believed(f.name());
        // skip_ is a copy that is cleared and then fed the gathered head, so the skip resumes
        // where the head ended.
        skip_ = fit == ReplyName::Fit::Exception && f.name().protocol == 'R'
            ? ReplyFramer::Length(5, -1, -1).naming(f.name())
            : f;
        skip_.clear();
        const QByteArray start = std::exchange(start_, {});
        Result r;
        for (char s : start)
            r = skip(s);
        return r;
    }
    // Some name may still fit once the head is longer: wait for more characters, reporting nothing
    // yet.
    if (more)
        return {};
    resumed_ = false;
    // No name fits: with an attempt, the head becomes its reply, which turns Stray if unnamed;
    // without one, it is what no one sent.
    if (own_)
        return ownFromStart();
    mode_ = Mode::Unknown;
    start_.clear();
    return {Got::Unknown, ReplyFramer::Step::More, {}};
}

// Doubt is used up by the first reply named, whichever it is: only a clearly starting name is
// believed then.
bool Sorter::believed(const ReplyName& name)
{
    if (!doubt_)
        return true;
    doubt_ = false;
    return name.startsClearly();
}

bool Sorter::MayStart(char c) const
{
    const QByteArray first(1, c);
    if (own_ && own_->name().fits(first) != ReplyName::Fit::No)
        return true;
    return std::any_of(others_.begin(), others_.end(),
                       [&](const ReplyFramer& f) { return f.name().fits(first) != ReplyName::Fit::No; });
}

bool Sorter::MayResume(char c) const
{
    const QByteArray first(1, c);
    return std::any_of(others_.begin(), others_.end(), [&](const ReplyFramer& f) {
        return f.name().startsClearly() && f.name().fits(first) != ReplyName::Fit::No;
    });
}

int Sorter::room() const
{
    switch (mode_) {
    case Mode::Own: case Mode::Stray: return own_->room();
    case Mode::Other: return skip_.room();
    // What no one sent is read in large takes, since only a possible start matters.
    case Mode::Unknown: return 4096;
    case Mode::Start: break;
    }
    // Start reads just what the head still lacks, at least one: a head of 3 with 1 gathered asks
    // for 2.
    return std::max<int>(1, headLength_ - int(start_.size()));
}

void Sorter::end()
{
    // A head still being gathered when listening stops is handed to the attempt's framer, so its
    // reply holds it.
    if (own_ && mode_ == Mode::Start)
        for (char c : std::exchange(start_, {}))
            own_->take(c);
}

void Sorter::restart()
{
    // Needs an attempt's framer; the sorter goes back to how it began.
    own_->clear();
    start_.clear();
    resumed_ = ownDoubted_ = false;
    mode_ = own_ && others_.empty() ? Mode::Own : Mode::Start;
}

bool Sorter::named() const
{
    // Needs an attempt's framer; true once the reply so far fits its name whole, as a reply or an
    // exception.
    const ReplyName::Fit fit = own_->name().fits(own_->reply());
    return fit == ReplyName::Fit::Reply || fit == ReplyName::Fit::Exception;
}

bool Sorter::headPartway() const
{
    if (mode_ == Mode::Start)
        return !start_.isEmpty();
    return mode_ == Mode::Own && own_ && !own_->reply().isEmpty()
        && own_->name().fits(own_->reply()) == ReplyName::Fit::Partly;
}

Sorter::Result Sorter::ownFromStart()
{
    mode_ = Mode::Own;
    Result r{Got::Own, ReplyFramer::Step::More, {}};
    // The head is replayed into the framer until it stops asking for more; any characters left
    // after that are dropped.
    for (char s : std::exchange(start_, {})) {
        r.step = own_->take(s);
        if (r.step != ReplyFramer::Step::More)
            break;
    }
    // What began as no reply of the attempt's stays what no one sent, up to
    // where another's answer clearly begins.
    if (!others_.empty() && !named())
        mode_ = Mode::Stray;
    return r;
}

Sorter::Result Sorter::skip(char c)
{
    // The doubt is held across each character and used only when the skipped answer ends: a
    // doubted answer is told as no one's, and an answer that grows too long turns to Unknown.
    const bool doubted = std::exchange(skipDoubted_, false);
    switch (skip_.take(c)) {
    case ReplyFramer::Step::More:
        skipDoubted_ = doubted;
        return {};
    case ReplyFramer::Step::Complete:
        mode_ = Mode::Start;
        if (doubted)
            return {Got::Unknown, ReplyFramer::Step::More, {}};
        return {Got::Other, ReplyFramer::Step::Complete, skip_.name()};
    case ReplyFramer::Step::TooLong: break;
    }
    mode_ = Mode::Unknown;
    return {Got::Unknown, ReplyFramer::Step::More, {}};
}

} // namespace modZarn::xchg

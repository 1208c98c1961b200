#pragma once
// The sorter: what arrives on the line, told apart into the attempt's own
// reply, answers owed to other requests and what no one sent.
#include <QByteArray>
#include <vector>

#include "core/exchange.h"

namespace modZarn::xchg {

// Sorts what arrives, character by character, into replies: the attempt's
// own, handed to its framer; answers owed to other requests, known by how
// they start and discarded whole; and what starts like no reply that can
// come. In an attempt the last goes to the attempt's framer, whose checks
// refuse it; without an attempt it is dropped. Either way it ends where an
// answer that may come begins, and that answer is told again; amid what no
// one sent, an attempt knows another's answer only by a start that nothing
// else holds (Modbus ASCII, "Zarn Link").
class Sorter {
public:
    enum class Got { Nothing, Own, Other, Unknown };
    struct Result {
        Got got = Got::Nothing;
        ReplyFramer::Step step = ReplyFramer::Step::More; // Own: the framer's step
        ReplyName name;                                   // Other: whose answer it was
    };

    Sorter(ReplyFramer* own, std::vector<ReplyFramer> others);

    Result take(char c);
    // The most characters to take before the next can change what they are.
    int room() const;
    // Part of a reply came and was not yet told: it goes to the attempt.
    void end();
    // What was taken for the attempt's reply was another's: it is dropped,
    // and sorting starts afresh with the next character.
    void restart();
    // Something came that is not whole yet.
    bool midReply() const { return mode_ == Mode::Other || !start_.isEmpty(); }
    // Everything taken so far was told whole: nothing is part-way.
    bool between() const
    {
        return start_.isEmpty() && (mode_ == Mode::Start || mode_ == Mode::Own) && (!own_ || own_->reply().isEmpty());
    }
    // What the attempt took begins as its own reply begins.
    bool named() const;
    // The start of a reply came, not yet whole enough to tell whose it is.
    bool headPartway() const;

    // The line left a frame part-way just before (an attempt's end, a
    // flush): what comes first may be its rest, and a Modbus RTU frame's
    // rest may hold what looks like the start of a reply. The first reply
    // that seems to begin is doubted: another's answer is discarded whole
    // but told as no one's; the attempt's own is taken (ownDoubted) but
    // tells nothing of what its instrument answered unless its checks pass.
    // A text protocol's start is never a frame's rest: it is believed, and
    // ends the doubt.
    void doubtFirstReply(bool doubt) { doubt_ = doubt; }
    bool doubting() const { return doubt_; }
    bool ownDoubted() const { return ownDoubted_; }

private:
    enum class Mode {
        Start,
        Own,
        Stray,   // in an attempt: what no one sent, handed to the attempt's framer
        Other,
        Unknown, // without an attempt: what no one sent, dropped
    };

    Result ownFromStart();
    // `c` may be the first character of a reply that may come.
    bool MayStart(char c) const;
    // `c` may be the first character of another's answer whose start
    // nothing else holds.
    bool MayResume(char c) const;
    // The start of a reply of `name` came: doubted when it may be the rest
    // of a frame left part-way.
    bool believed(const ReplyName& name);
    Result skip(char c);

    ReplyFramer* own_;
    std::vector<ReplyFramer> others_;
    int headLength_ = 1;
    Mode mode_ = Mode::Start;
    QByteArray start_;
    bool resumed_ = false; // start_ began amid what no one sent: only a clear start counts
    ReplyFramer skip_;
    bool skipDoubted_ = false;
    bool doubt_ = false;
    bool ownDoubted_ = false;
};

} // namespace modZarn::xchg

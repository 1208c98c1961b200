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
// refuse it; without an attempt it is dropped.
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
        return start_.isEmpty() && (mode_ == Mode::Start || (mode_ == Mode::Own && own_->reply().isEmpty()));
    }
    // What the attempt took begins as its own reply begins.
    bool named() const;

private:
    enum class Mode { Start, Own, Other, Unknown };

    Result ownFromStart();
    // `c` may be the first character of a reply that may come.
    bool MayStart(char c) const;
    Result skip(char c);

    ReplyFramer* own_;
    std::vector<ReplyFramer> others_;
    int headLength_ = 1;
    Mode mode_ = Mode::Start;
    QByteArray start_;
    ReplyFramer skip_;
};

} // namespace modZarn::xchg

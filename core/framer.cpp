// Telling a reply complete and who it comes from, character by character.
#include "core/exchange.h"

#include <algorithm>
#include <cctype>

#include "core/helpers.h"

namespace modZarn::xchg {

// Builds a framer that is complete once `length` characters have arrived. It keeps only the low
// byte of the address and function, so `completeWhenIdle` can compare them with unsigned reply
// bytes; for example, address 0x101 is stored as 0x01.
ReplyFramer ReplyFramer::Length(int length, int address, int exceptionFunction)
{
    ReplyFramer f;
    f.length_ = length;
    f.excAddress_ = address & 0xFF;
    f.excFunction_ = exceptionFunction & 0xFF;
    return f;
}

ReplyFramer ReplyFramer::Terminated(char end, int maxLength)
{
    ReplyFramer f;
    f.terminated_ = true;
    f.end_ = end;
    f.length_ = maxLength;
    return f;
}

// In terminated mode the terminator completes the reply and is never stored. For example, with a
// limit of 3 and "abc" held, the terminator gives Complete, while any other character gives
// TooLong and is not appended.
ReplyFramer::Step ReplyFramer::take(char c)
{
    if (terminated_) {
        if (c == end_)
            return Step::Complete;
        if (reply_.size() >= length_)
            return Step::TooLong;
        reply_.append(c);
        return Step::More;
    }
    reply_.append(c);
    // In length mode, every character is kept until the count reaches `length_`.
    return reply_.size() >= length_ ? Step::Complete : Step::More;
}

// A reply counts as complete when the line goes quiet only in length mode. It needs at least five
// characters, and its first two bytes must equal the stored address and function.
bool ReplyFramer::completeWhenIdle() const
{
    return !terminated_ && reply_.size() >= 5 && static_cast<unsigned char>(reply_[0]) == excAddress_
        && static_cast<unsigned char>(reply_[1]) == excFunction_;
}

// Never below 1, so the caller always asks for at least one more character; in length mode with 8
// of 8 taken, 0 becomes 1.
int ReplyFramer::room() const
{
    // A terminated reply may take one past its limit: the terminator, or the
    // character that makes it too long.
    return std::max(1, int(length_ - reply_.size()) + (terminated_ ? 1 : 0));
}

namespace {

QByteArray HexPair(int v) { return Hex2(v & 0xFF).toLatin1(); }

} // namespace

int ReplyName::headLength() const
{
    switch (protocol) {
    case 'R': return 2; // address, function
    case 'A': return 5; // colon, address, function
    case 'Z': return 4; // STX, "Z", address
    default: return 0;
    }
}

// Compares `start` with the ordinary head and, for 'R' and 'A', with the head whose function has
// bit 0x80 set. For 'A' with address 1 and function 3, the heads are ":0103" and ":0183". So ":01"
// is Partly, ":0183..." is Exception and ":02" is No. 'Z' has one head, and an unknown protocol
// always fits.
ReplyName::Fit ReplyName::fits(const QByteArray& start) const
{
    QByteArray heads[2];
    switch (protocol) {
    case 'R':
        heads[0] = QByteArray(1, char(address)) + char(function);
        heads[1] = QByteArray(1, char(address)) + char(function | 0x80);
        break;
    case 'A':
        heads[0] = ':' + HexPair(address) + HexPair(function);
        heads[1] = ':' + HexPair(address) + HexPair(function | 0x80);
        break;
    case 'Z': heads[0] = QByteArray("\x02Z") + HexPair(address); break;
    default: return Fit::Reply;
    }
    // The text protocols' hexadecimal digits come in either case.
    const bool text = protocol != 'R';
    bool partly = false;
    for (int h = 0; h < 2; ++h) {
        const QByteArray& head = heads[h];
        // Skips the second head of 'Z', which stays empty.
        if (head.isEmpty())
            continue;
        const qsizetype n = std::min(start.size(), head.size());
        bool same = true;
        for (qsizetype k = 0; k < n && same; ++k)
            same = (text ? char(std::toupper(static_cast<unsigned char>(start[k]))) : start[k]) == head[k];
        if (!same)
            continue;
        if (start.size() < head.size())
            partly = true;
        else
            return h == 0 ? Fit::Reply : Fit::Exception;
    }
    return partly ? Fit::Partly : Fit::No;
}

} // namespace modZarn::xchg

// The quiet before a request: what arrives is sorted into the answers
// owed until none that could pass for its reply can come any more.
#include <algorithm>
#include <climits>

#include "core/serialline.h"
#include "core/sorter.h"

namespace modZarn::xchg {

void SerialLine::waitForClear(const QByteArray& request, const ReplyName& name)
{
    if (owed_.empty())
        return; // what waits is discarded
    Sorter sorter(nullptr, owed_.coming());
    sortWaiting(sorter);
    for (;;) {
        const qint64 now = port_.nowMs();
        qint64 recheck = LLONG_MAX;
        if (owed_.clearFrom(request, name, now, &recheck) <= now)
            break;
        // Each answer that does not come in its time shortens the wait.
        if (port_.waitForInput(int(std::clamp<qint64>(recheck + 1 - now, 1, INT_MAX))))
            sortWaiting(sorter);
        else if (!port_.isOpen())
            break;
    }
    if (sorter.midReply())
        owed_.heardUnknown(port_.nowMs());
    owed_.asking(name, port_.nowMs());
}

void SerialLine::sortWaiting(Sorter& sorter)
{
    constexpr int kChunk = 4096;
    for (int n = 0; n < 16; ++n) {
        const QByteArray got = port_.take(kChunk);
        for (char c : got) {
            const Sorter::Result r = sorter.take(c);
            if (r.got == Sorter::Got::Other)
                owed_.heard(r.name, port_.nowMs());
            else if (r.got == Sorter::Got::Unknown)
                owed_.heardUnknown(port_.nowMs());
        }
        if (got.size() < kChunk)
            return;
    }
}

} // namespace modZarn::xchg

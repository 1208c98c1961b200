// What every driver's exchange uses: value arrays, the second attempt and
// request bytes.
#include "core/exchange.h"

#include "platform/rterror.h"

namespace modZarn::xchg {

float& Item(QVector<float>& values, int i)
{
    // Index 0 passes this check, so an array of size n + 1 holds items 1..n.
    if (i < 0 || i >= values.size())
        rt::raise(rt::ErrSubscript);
    return values[i];
}

void StoreItems(QVector<float>& values, const QVector<float>& items)
{
    const int count = int(items.size());
    if (count >= 1)
        Item(values, count);
    for (int i = 1; i <= count; ++i)
        Item(values, i) = items[i - 1];
}

bool TwoAttempts(const std::function<QString()>& prefix, QString& ErrText, int& ErrCode,
                 const std::function<Attempt(QString& msg)>& attempt,
                 const std::function<void(const QString& msg, bool last)>& failed)
{
    // Starts the call's time before the first attempt, so both attempts count against it.
    TheLine().callBegins();
    QString first;
    for (int n = 1;; ++n) {
        QString msg;
        const Attempt a = attempt(msg);
        TheLine().ended(a);
        switch (a) {
        case Attempt::Good:
            return true;
        case Attempt::Refused:
            return false;
        case Attempt::Gone:
            // No second attempt: nothing can be sent until the port is back.
            ErrCode = -1;
            ErrText = prefix() + kLineGone;
            return false;
        case Attempt::Held:
            // A held first attempt reports kWaitsForQuiet; a held second one reports the first
            // attempt's message instead, in both cases as the last failure.
            failed(n == 1 ? kWaitsForQuiet : first, true);
            return false;
        case Attempt::Failed:
            failed(msg, n == 2);
            if (n == 2)
                return false;
            // Kept only so that a held second attempt can report it.
            first = msg;
        }
    }
}

void PutWord(QByteArray& bytes, int v)
{
    bytes.append(char((v >> 8) & 0xFF));
    bytes.append(char(v & 0xFF));
}

} // namespace modZarn::xchg

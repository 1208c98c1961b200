/*
 * Wraps a QTimer whose each timeout calls tick, which names the error-box routine and runs the
 * tick handler inside a handler TickScope and the handler boundary; setEnabled and setInterval
 * keep enabled_ in step with the running QTimer.
 */
#include "platform/timer.h"

#include <QWidget>

#include "platform/handler.h"
#include "platform/msgbox.h"

Timer::Timer(int intervalMs, std::function<void()> onTick, QObject* parent)
    : QObject(parent), onTick_(std::move(onTick))
{
    timer_.setInterval(intervalMs);
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
}

void Timer::tick()
{
    if (!onTick_)
        return;
    QWidget* owner = qobject_cast<QWidget*>(parent());
    if (owner)
        owner = owner->window();
    QString routine = routine_;
    if (routine.isEmpty()) {
        // For example, a timer named "tmrLog" in window "frmMain" gives "frmMain.tmrLog_Timer".
        routine = (objectName().isEmpty() ? QStringLiteral("Timer") : objectName()) + QStringLiteral("_Timer");
        if (owner && !owner->objectName().isEmpty())
            routine = owner->objectName() + QLatin1Char('.') + routine;
    }
    // Alive across the guarded call so boxes met inside are deferred; its destructor queues them
    // once the tick returns.
    const mb::TickScope handler;
    ctl::guard(owner, routine, onTick_);
}

void Timer::setEnabled(bool on)
{
    enabled_ = on;
    if (on)
        timer_.start();
    else
        timer_.stop();
}

void Timer::setInterval(int ms)
{
    timer_.setInterval(ms);
    // Only an enabled timer is restarted, so a disabled one stays stopped.
    if (enabled_)
        timer_.start();
}


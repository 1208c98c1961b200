#pragma once
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

// A timer created disabled; the tick handler is a plain function so tests can
// call it directly. Ticks run inside the handler boundary and as a timer's
// handler (mb::TickScope): a failing tick, or a box met anywhere inside it,
// is shown once the tick has returned, so the timer keeps running while the
// box waits for the user, and a failure that recurs at every tick is not
// stacked box on box.
class Timer : public QObject {
    Q_OBJECT
public:
    explicit Timer(int intervalMs, std::function<void()> onTick, QObject* parent = nullptr);
    void setEnabled(bool on);
    bool enabled() const { return enabled_; }
    void setInterval(int ms);
    int interval() const { return timer_.interval(); }
    void tick();
    // The routine line of its error box, as "frmMain.tmrLogging_Timer".
    void setRoutine(const QString& routine) { routine_ = routine; }

private:
    QTimer timer_;
    std::function<void()> onTick_;
    bool enabled_ = false;
    QString routine_;
};

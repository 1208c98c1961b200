// The program's serial port as the line, the line in use, and the state of
// the port's device.
#include "core/exchange.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <cmath>

#include "core/commport.h"
#include "core/helpers.h"
#include "core/serialline.h"
#include "core/state.h"
#include "platform/clock.h"
#include "platform/serialport.h"

namespace modZarn::xchg {

namespace {

// The reaction set by OnLineGone, run by ReportGone only while gGone is still false;
// SetLineGone(false) lets a later loss run it again.
void (*gOnGone)() = nullptr;
bool gGone = false;

// The program's serial port as the line's port.
class CommLinePort : public LinePort {
public:
    qint64 nowMs() const override { return Clock::steadyMs(); }
    bool isOpen() override { return CommPort().portOpen(); }
    void setInputLen(int n) override { CommPort().setInputLen(n); }
    bool discardInput() override { return CommPort().discardInput(); }
    bool send(const QByteArray& data, qint64 untilMs) override
    {
        // The line gives an absolute time on the steady clock, and the port wants a span: a
        // deadline already past becomes 0, never a negative span.
        return CommPort().send(data, QDeadlineTimer(std::max<qint64>(0, untilMs - nowMs())));
    }
    void discardOutput() override { CommPort().discardOutput(); }
    bool waitForInput(int ms) override { return CommPort().waitForInput(ms); }
    QByteArray take(int max) override { return CommPort().take(max); }
    bool takeNoise() override { return CommPort().takeNoise(); }
    int openings() const override { return CommPort().openings(); }
    QString settings() const override { return CommPort().settings(); }
};

// Function-local statics: the port is built before the line that holds a reference to it, both on
// first use, and both live until the program ends.
SerialLine& ProgramLine()
{
    static CommLinePort port;
    static SerialLine line(port);
    return line;
}
Line* gLine = nullptr;

} // namespace

void ReportGone()
{
    // Only a port that was opened can lose its device; a port that never
    // opened is the entry test's business.
    if (gCommOK && !gGone) {
        gGone = true;
        if (gOnGone)
            gOnGone();
    }
}

std::unique_ptr<Line> MakeSerialLine(LinePort& port) { return std::make_unique<SerialLine>(port); }

// A line set by UseLine takes over every caller; UseLine(nullptr) brings back the program's serial
// line.
Line& TheLine() { return gLine ? *gLine : ProgramLine(); }
void UseLine(Line* line) { gLine = line; }
// Clears only the program's own line, even while UseLine has put another in its place.
void ForgetOwedAnswers() { ProgramLine().forget(); }

// An attempt never lasts less than one clock step, however short the poll time-out.
int AttemptMs() { return std::max(gPollTimeoutMs, kClockStepMs); }

bool LineGone() { return gGone; }
void SetLineGone(bool gone) { gGone = gone; }
void OnLineGone(void (*reaction)()) { gOnGone = reaction; }

bool PortReady(const QString& prefix, QString& ErrText, int& ErrCode)
{
    if (gCommOK)
        return true;
    ErrCode = -1;
    // The text tells a device lost after opening apart from a port that was never opened.
    ErrText = prefix + (gGone ? kLineGone : QStringLiteral(":Selected comm port is not open."));
    return false;
}

void WaitUntilElapsed(double start, double seconds)
{
    QDeadlineTimer deadline(qint64(std::ceil(seconds * 1000)));
    // Ends when the interval has passed or, if the clock stalls, when a timer of the same length
    // rounded up to whole milliseconds expires.
    while (!(ElapsedSeconds(start) > seconds) && !deadline.hasExpired()) {
        double d = Clock::timer() - start;
        // A negative difference means the timer has wrapped past 86400 seconds, so one day is
        // added back.
        if (d < 0)
            d += 86400;
        const qint64 clockMs = qint64(std::ceil((seconds - d) * 1000)) + 1;
        // Each sleep covers the time still needed plus 1 ms, between 1 ms and the timer's
        // remaining time. With 0.5 s asked and 0.2 s gone, it sleeps ceil(300)+1 = 301 ms, or less
        // if the timer has less left.
        Clock::wait(double(std::clamp<qint64>(clockMs, 1, std::max<qint64>(1, deadline.remainingTime()))) / 1000);
    }
}

} // namespace modZarn::xchg

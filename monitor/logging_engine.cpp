// The logging engine: the main form's 50 ms timer. Every started session is
// sampled on a fixed grid from its start instant (start + k x rate); a due
// sample is read and appended as one line to the session's log file.
#include "monitor/logging_engine.h"

#include <QDateTime>
#include <QTimeZone>
#include <cmath>

#include "core/dispatch.h"
#include "core/helpers.h"
#include "core/state.h"
#include "monitor/frmLogging.h"
#include "monitor/logging_format.h"
#include "monitor/monitor_rows.h"
#include "platform/clock.h"
#include "platform/controls.h"
#include "platform/msgbox.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include "shell/frmMain.h"

using namespace modZarn;

namespace logfmt {

QDateTime UtcInstant(double utcSeconds)
{
    // Seconds on the UTC clock are UtcNow() x 86400: counted from the day
    // number's epoch. Rounded to the millisecond, the resolution of the clock
    // the sessions start from, so 0.5 s does not come out as 0.4999.
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), QTimeZone::utc());
    return epoch.addMSecs(std::llround(utcSeconds * 1000.0));
}

// The stamp is the scheduled instant itself, converted to local time exactly:
// working it out from "now" would let the clock's fraction of a second move
// the stamp a second early.
QString TimeStamp(double dueUtcSeconds, float rate)
{
    const QDateTime local = Clock::toLocal(UtcInstant(dueUtcSeconds));
    QString stamp = local.toString(u"MM/dd/yyyy hh:mm:ss AP");
    if (rate < 1) {
        // Below a second: the tenths digit goes before the AM/PM marker.
        const int tenths = local.time().msec() / 100;
        stamp.insert(stamp.size() - 3, QLatin1Char('.') + QString::number(tenths));
    }
    return stamp;
}

QString ValueText(float value, int errCode)
{
    // 0 in a log file marks a failed read, so a true zero is written as 1E-10.
    if (value == 0)
        value = 1e-10f;
    if (errCode != 0)
        value = 0;
    return rt::CStrSingle(value);
}

double DateNumber(const QDateTime& local)
{
    static const QDate epoch(1899, 12, 30);
    return double(epoch.daysTo(local.date())) + local.time().msecsSinceStartOfDay() / 86400000.0;
}

QDateTime FromDateNumber(double day)
{
    static const QDate epoch(1899, 12, 30);
    const qint64 ms = std::llround(day * 86400000.0);
    const qint64 days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
    return QDateTime(epoch.addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms - days * 86400000)));
}

QString GeneralDate(const QDateTime& t)
{
    return t.toString(u"M/d/yyyy h:mm:ss AP");
}

QString ErrorLineText(const QString& errText)
{
    return errText.isEmpty() ? QString() : GeneralDate(Clock::localNow()) + QStringLiteral(" - ") + errText;
}

} // namespace logfmt

namespace {

// The latest read error of the running sessions that the error line has not
// shown yet: kept across ticks until the half-second throttle lets it out.
QString gUnshownReadError;

QString AddressText(const InstrumentRecord& r) { return QStringLiteral("Address ") + r.Address + QLatin1Char(':'); }

// Advances the session's schedule past the sample that is due now and
// returns the grid instant its line is stamped with, as UTC seconds.
double Reschedule(InstrumentRecord& r, double e)
{
    const double next = r.LogNextSec;
    const float rate = r.LogRate;
    const float lag = float(e - next);
    const float twice = rate + rate;
    if (twice > lag) {
        // On time, or late by less than two rates: catch up one sample a tick.
        r.LogNextSec = next + rate;
        return r.LogStartSec + next;
    }
    // Far behind (the line was away, the program held up): the one line
    // written carries the latest grid instant before now, the time its value
    // is read at; the ones between are skipped, and the next sample is the
    // first grid instant after now. Stamped with the oldest missed instant,
    // a value read after an hour's outage would stand an hour early, beside
    // the last good values, with nothing in the file to show the gap.
    const double passed = std::floor((e - next - 0.01) / rate);
    r.LogNextSec = next + (passed + 1) * rate;
    return r.LogStartSec + next + passed * rate;
}

// Reads the process value of the instrument and appends its line. errText
// receives the read's error text ("" after a good read).
void Sample(InstrumentRecord& r, double e, QString& errText)
{
    const double due = Reschedule(r, e);

    QString text, valueText, unitText, formatText;
    int code = 0, alarm1 = 0, alarm2 = 0;
    float value = 0, divisor = 0;
    if (InstrumentServed(r, text, code))
        ReadProcessValue(r.Group, r.Protocol, text, code, InstrumentAddress(r), 2, valueText, unitText, formatText,
                         value, divisor, alarm1, alarm2);
    errText = text;

    const QString line = logfmt::TimeStamp(due, r.LogRate) + QLatin1Char(',') + logfmt::ValueText(value, code);
    // Opened and closed for each line so that the log can be read at any
    // time; flushed so that a line counts as logged only once the operating
    // system has it.
    rt::OutputFile f(r.LogFile, rt::OutputFile::Append);
    f.printLine(line);
    f.flush();
    f.close();
}

void SetErrorLine(FrmMain& m, const QString& text)
{
    m.lblErrorMessageText->setText(logfmt::ErrorLineText(text));
}

// A session whose line could not be written is stopped: every later sample
// would fail the same way, at up to ten a second, each with its box. It is
// told once, in a box of its own; the user starts it again (a new file, a
// new schedule) once the file can be written. An open logging dialog that
// shows the session shows it stopped.
void StopFailedSession(FrmMain& m, int i, const rt::RtError& err)
{
    InstrumentRecord& r = gInstruments[i];
    r.LogState = 2;
    r.LogFailure = {AddressText(r) + QStringLiteral("Logging stopped, Error Code ") + QString::number(err.number()) +
                        QStringLiteral(" - ") + err.description() + QStringLiteral(", File >") + r.LogFile,
                    true};
    mb::AppError(&m, err, QStringLiteral("frmMain.tmrLogging_Timer, File >") + r.LogFile,
                 QStringLiteral("Logging of ") + monitor::InstrumentNamed(r.Address, r.Name) +
                     QStringLiteral(" has been stopped: an application error has occurred writing its log file:"));
    if (Forms::isLoaded<FrmLogging>())
        frmLogging().ShowSessionState(i);
}

} // namespace

void LoggingEngineTick(FrmMain& m)
{
    // A timer's handler, also when called from a command: its boxes come
    // once it has returned, so every session logs on while one is open.
    const mb::TickScope handler;
    try {
        gInstruments.LoggingActive = false;
        bool stoppedNow = false;

        for (int i = 0; i < gInstruments.Count(); ++i) {
            InstrumentRecord& r = gInstruments[i];
            if (r.LogState != 1) {
                if (r.LogState != 2 || !r.LogFailure.stopped)
                    r.LogFailure = {};
                continue;
            }
            gInstruments.LoggingActive = true;
            r.LogFailure.stopped = false;

            const double e = ElapsedSecondsUtc(r.LogStartSec);
            if (!(r.LogRate > 0)) {
                // No grid can be built on such a rate: the session is skipped,
                // and the error line says so (one line, not a box every tick).
                r.LogFailure.text = AddressText(r) + QStringLiteral("Logging rate of") + rt::StrSingle(r.LogRate) +
                                    QStringLiteral(" s cannot be sampled, nothing is logged");
            } else if (e >= r.LogNextSec) {
                try {
                    QString errText;
                    Sample(r, e, errText);
                    // A good read later in the tick, or in a tick the error
                    // line's throttle skips, must not hide this failure.
                    if (!errText.isEmpty())
                        gUnshownReadError = errText;
                    r.LogFailure = {};
                } catch (const rt::RtError& err) {
                    // The sample is lost (its schedule has moved on); the
                    // session stops, and the others go on.
                    StopFailedSession(m, i, err);
                    stoppedNow = true;
                }
            }

            if (r.LogState == 1 && ElapsedSecondsUtc(r.LogStartSec) >= r.LogDuration * 60.0)
                r.LogState = 3;
        }

        // The shared error line, at most every half second while sessions run:
        // the latest read error not yet shown, else a line that could not be
        // logged, else empty. A session stopped in this tick is told at once.
        if (gInstruments.LoggingActive || stoppedNow) {
            const double now = Clock::timer();
            if (stoppedNow || std::fabs(now - m.LastLogErrorTime) > 0.5) {
                QString shown = gUnshownReadError;
                for (int i = 0; shown.isEmpty() && i < gInstruments.Count(); ++i)
                    shown = gInstruments[i].LogFailure.text;
                m.LastLogErrorTime = now;
                SetErrorLine(m, shown);
                gUnshownReadError.clear();
            }
        } else {
            gUnshownReadError.clear();
        }

        m.shpLogging->setFillColor(gInstruments.LoggingActive ? color::Green : color::ButtonFace);
    } catch (const rt::RtError& err) {
        // Shown once the tick has returned; while it is open, the same
        // failure at every 50 ms is not stacked on it.
        mb::AppError(&m, err, QStringLiteral("frmMain.tmrLogging_Timer"));
    }
}

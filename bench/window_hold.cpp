// What a late or switched-off instrument costs the user: the System Monitor
// window, polling one row on its own 50 ms timer (process value every 1 s,
// set point every 5 s) against the simulator, with a 10 ms probe timer on the
// same event loop. The longest gap between two served probe events is the
// longest the window went without answering (menus, the close box, typing).
//  - The row's instrument takes 4 time-outs over every request, one request
//    after another (a time-out set shorter than it needs; Modbus RTU and
//    "Zarn Link", 500 and 2000 ms), for a few of its quiets: the longest gap, next to the read's attempts
//    and margin and the goal, and the passes the line held for its quiet
//    (sent nothing, told on the error line).
//  - The row's instrument, answering at once, switched off for longer than a
//    late instrument's quiet and on again (200 and 2000 ms): the longest gap
//    while it is off and once it is on again, next to one read's attempts;
//    how long after it was switched on the row first reads good, next to the
//    process-value period; and the passes held (nothing sent: the line
//    waits for its quiet or for what it was asked while off) once it is on,
//    next to 0.
//
//   bench_window_hold [--short] [quiets]   (default 4 quiets of the late
//   instrument, short 1.5; short: Modbus RTU only, 500 ms late and 200 ms off)
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/commport.h"
#include "core/deffiles.h"
#include "core/exchange.h"
#include "core/helpers.h"
#include "core/owed.h"
#include "core/state.h"
#include "monitor/frmMonitor.h"
#include "monitor/mdiMonitor.h"
#include "platform/controls.h"
#include "shell/frmMain.h"
#include "sim_line.h"
#include "sim-driver/simulator.h"

#include "bench_program.h"
#include "bench_run.h"

using namespace modZarn;

namespace {

constexpr int kProbeMs = 10;

// A "Zarn Link" instrument at 32H and a Modbus RTU one at 33H, group 0,
// each serving every register a monitor row reads.
const char* const kLine = R"(
instrument 50 group 0 protocol Z
zcmd 50 0x00 72.5 unit=F
zcmd 50 0x101 75.0 unit=F
zcmd 50 0x31F 2
zcmd 50 0x321 0
zcmd 50 0x312 1
zcmd 50 0x315 0
instrument 51 group 0 protocol R
reg 51 1 725
reg 51 2 0x0812
reg 51 256 1000
reg 51 798 0
reg 51 800 2
reg 51 785 0
reg 51 788 0
reg 51 794 1
reg 51 257 1000
)";

struct Protocol {
    char letter;
    const char* name;
    int simAddress;
    int listIndex; // in the row's list, which follows the instruments' order
};
const Protocol kZarn{'Z', "Zarn Link", 50, 0};
const Protocol kRtu{'R', "Modbus RTU", 51, 1};

// How long an instrument seen late at `timeOut` must stay quiet before the
// line sends it another request: four of its longest spans over a request.
qint64 QuietMs(int timeOut) { return 4 * (5 * qint64(timeOut) / 2 + xchg::QuietMargin(timeOut)); }

// The goal for the always-late row: the read's attempts, as a user would
// state them for these time-outs.
qint64 LateGoalMs(int timeOut) { return timeOut <= 500 ? 3 * qint64(timeOut) : 5 * qint64(timeOut) / 2; }

// The window's event loop run for a stretch, with a probe timer on it.
class Probe {
public:
    struct Stretch {
        qint64 longest = 0;    // the longest gap between served probe events, ms
        int held = 0;          // passes the line held (nothing sent, told on the error line)
        qint64 firstGood = -1; // ms from the stretch's start to the row's first good read (-1: none)
    };

    explicit Probe(FrmMonitor& m) : m_(m)
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kProbeMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] { served(); });
    }

    Stretch run(qint64 ms)
    {
        s_ = {};
        clock_.start();

        last_ = 0;
        timer_.start();
        QEventLoop loop;
        QTimer::singleShot(int(ms), &loop, &QEventLoop::quit);
        loop.exec(); // returns once a pass under way when the time is up has ended
        timer_.stop();
        served();
        return s_;
    }

private:
    void served()
    {
        const qint64 now = clock_.elapsed();
        s_.longest = std::max(s_.longest, now - last_);
        last_ = now;
        // A held pass tells why on the error line; the probe takes the
        // notice off once counted, so that the next held pass counts again.
        QLabel* line = frmMain().lblErrorMessageText;
        if (line->text().contains(xchg::kWaitsForQuiet)) {
            ++s_.held;
            line->clear();
        }
        if (s_.firstGood < 0 && m_.shpPoll(0)->fillColor() == color::ButtonFace)
            s_.firstGood = now;
    }

    FrmMonitor& m_;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    Stretch s_;
};

class Bench {
public:
    Bench() : m_(frmMonitor()), probe_(m_) {}

    // A fresh simulator with `options`, the line owing nothing, the row on
    // `p`'s instrument with both reads due, the poll timer stopped.
    bool start(const Protocol& p, int timeOut, const std::vector<std::string>& options)
    {
        m_.tmrPoll.setEnabled(false);
        sim_.stop();
        xchg::ForgetOwedAnswers();
        if (!OpenSimLine(sim_, kLine, options))
            return false;
        gPollTimeoutMs = timeOut;
        m_.cbxControl(0)->setListIndex(p.listIndex);
        m_.shpPoll(0)->setFillColor(color::Red);
        frmMain().lblErrorMessageText->clear();
        gLastPVPollTime = gLastSPPollTime = kPollNow;
        m_.tmrPoll.setEnabled(true);
        return true;
    }
    Probe::Stretch run(qint64 ms) { return probe_.run(ms); }
    void must(const std::string& statement) { sim_.must(statement); }
    void stop()
    {
        m_.tmrPoll.setEnabled(false);
        sim_.stop();
    }

private:
    FrmMonitor& m_;
    Probe probe_;
    SimProcess sim_;
};

bool AlwaysLate(Bench& b, const Protocol& p, int timeOut, double quiets)
{
    const std::string delay = std::to_string(4 * timeOut);
    if (!b.start(p, timeOut, {"--delay", delay + ":" + delay, "--in-turn"}))
        return false;
    const qint64 ms = qint64(quiets * double(QuietMs(timeOut)));
    const Probe::Stretch s = b.run(ms);
    std::printf("  %-10s time-out %4d ms, %5.1f s: longest gap %6lld ms (reference: the read's attempts and margin "
                "%lld ms, goal <= %lld ms); passes held for its quiet %3d\n",
                p.name, timeOut, double(ms) / 1e3, static_cast<long long>(s.longest),
                static_cast<long long>(xchg::CallMs(timeOut)), static_cast<long long>(LateGoalMs(timeOut)), s.held);
    return true;
}

bool OffAndOn(Bench& b, const Protocol& p, int timeOut, double onQuiets)
{
    if (!b.start(p, timeOut, {}))
        return false;
    const qint64 quiet = QuietMs(timeOut);
    b.run(std::max<qint64>(2000, 4 * qint64(timeOut))); // answering, in step
    b.must("fault " + std::to_string(p.simAddress) + " silence count=0");
    const qint64 offMs = 3 * quiet / 2;
    const Probe::Stretch off = b.run(offMs);
    b.must("clear " + std::to_string(p.simAddress));
    const qint64 onMs = qint64(onQuiets * double(quiet));
    const Probe::Stretch on = b.run(onMs);
    const long long attempts = 2LL * timeOut, call = xchg::CallMs(timeOut);
    std::printf("  %-10s time-out %4d ms, off %5.1f s: longest gap %6lld ms (reference: one read's attempts %lld ms, "
                "with margin %lld ms)\n",
                p.name, timeOut, double(offMs) / 1e3, static_cast<long long>(off.longest), attempts, call);
    std::printf("  %-10s time-out %4d ms, on  %5.1f s: longest gap %6lld ms (reference: one read's attempts %lld ms, "
                "with margin %lld ms)\n",
                p.name, timeOut, double(onMs) / 1e3, static_cast<long long>(on.longest), attempts, call);
    char firstGood[32] = "  never";
    if (on.firstGood >= 0)
        std::snprintf(firstGood, sizeof firstGood, "%6lld ms", static_cast<long long>(on.firstGood));
    std::printf("  %-10s %22s first good read after %s (reference: the process-value period %.0f ms); "
                "passes held %d (reference: 0)\n",
                "", "", firstGood, double(gPVPollSeconds) * 1e3, on.held);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    BenchProgram program(argc, argv);
    const BenchRun run(argc, argv);
    const bool brief = run.isShort();
    const int given = run.count(0, 0); // a count on the command line: quiets of the late instrument
    const double quiets = given > 0 ? given : brief ? 1.5 : 4.0;
    const std::vector<Protocol> protocols = brief ? std::vector<Protocol>{kRtu} : std::vector<Protocol>{kRtu, kZarn};
    const std::vector<int> lateTimeOuts = brief ? std::vector<int>{500} : std::vector<int>{500, 2000};
    const std::vector<int> offTimeOuts = brief ? std::vector<int>{200} : std::vector<int>{200, 2000};

    for (const char* name : {"CfgField.TXT", "ZarnXref.TXT", "xxGXref.TXT", "xxHXref.TXT"})
        QFile::copy(QStringLiteral(QX_DATA_DIR "/") + QString::fromLatin1(name),
                    program.filePath(QString::fromLatin1(name)));
    ReadCfgFieldFile();
    ReadZarnXrefFile();
    ReadxxGXrefFile();
    ReadxxHXrefFile();
    for (const char* address : {"32", "33"}) {
        InstrumentRecord r;
        r.Group = 0;
        r.Protocol = QString::fromLatin1(address[1] == '2' ? "Z" : "R");
        r.Address = QString::fromLatin1(address);
        r.Name = QStringLiteral("Unit ") + r.Address;
        gInstruments.Append(r);
    }
    gPVPollSeconds = 1;
    gSPPollSeconds = 5;
    mdiMonitor().Show();
    Bench b;

    std::printf("System Monitor, one row, process value every %.0f s and set point every %.0f s; the longest gap "
                "between served events of a %d ms probe timer\n",
                double(gPVPollSeconds), double(gSPPollSeconds), kProbeMs);
    std::printf("instrument answering every request 4 time-outs late, for %.1f of its quiets:\n", quiets);
    for (const int timeOut : lateTimeOuts)
        for (const Protocol& p : protocols)
            if (!AlwaysLate(b, p, timeOut, quiets))
                return 1;
    std::printf("instrument switched off for 1.5 quiets of a late one, then on again for %.1f:\n", brief ? 1.0 : 2.0);
    for (const int timeOut : offTimeOuts)
        for (const Protocol& p : protocols)
            if (!OffAndOn(b, p, timeOut, brief ? 1.0 : 2.0))
                return 1;
    b.stop();
    CommPort().setPortOpen(false);
    return 0;
}

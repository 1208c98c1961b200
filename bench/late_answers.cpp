// Answers later than the line waits for them: two registers of one
// instrument read in turn (102H reads 111, 103H 222) against the simulator,
// whose instrument takes half a time-out to two over each request, in turn.
// For each protocol and the time-outs of 20 and 100 ms:
//  - one answer late by about the longest the line waits and by well beyond:
//    the reads after it that show the other register's value, and the time
//    from the read that met the late answer until the line is in step again
//    (the first of three good, correct reads in a row), next to the time-out;
//  - one answer in eight that late: the reads out of step, next to the
//    number of late answers;
//  - an instrument that is switched off beside one that is always later than
//    the line waits (2.75 to 6 time-outs): its good reads, next to 0;
//  - an instrument that always answers 4 time-outs late, read in turn as a
//    screen's ticks would (50 ms apart): the longest a call holds the
//    program, next to its two attempts and the margin; also at 500 and
//    2000 ms over two of its quiets (short: 500 ms, a few reads);
//  - at 300 and 500 ms, the other register read every 50 ms until good:
//    how long it is held back (its reads fail with nothing sent), next to 5
//    time-outs, and when its first good read ends; of an instrument that
//    takes 2 time-outs over each request, in turn, after two reads of one,
//    and of one that once took 3 time-outs, two late quiets later.
//
//   bench_late_answers [--short] [trials]     (default 2, short 1; short: Modbus RTU only)
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/exchange.h"
#include "core/owed.h"
#include "core/state.h"
#include "core/transports.h"
#include "sim-driver/simulator.h"
#include "sim-driver/two_register_reads.h"
#include "sim_line.h"

#include "bench_program.h"
#include "bench_run.h"

using namespace modZarn;

namespace {

constexpr int kInStepRun = 3; // good, correct reads in a row that show the line in step

enum class Outcome { Own, Wrong, Failed };

struct Read {
    Outcome outcome;
    double endMs; // since the run's start
    bool held;    // nothing sent: the line waits for the instrument's quiet
};

class Bench {
public:
    Bench(char protocol, int timeOut) : protocol_(protocol), timeOut_(timeOut) {}

    // A fresh simulator whose answers take `low` to `high` time-outs (in
    // turn; both 0: at once), the line owing nothing.
    bool start(double low, double high, int seed)
    {
        sim_.stop();
        xchg::ForgetOwedAnswers();
        const std::string range = std::to_string(low * timeOut_) + ":" + std::to_string(high * timeOut_);
        std::vector<std::string> options{"--in-turn", "--seed", std::to_string(seed)};
        if (high > 0)
            options.insert(options.end(), {"--delay", range});
        if (!OpenSimLine(sim_, kTwoRegisters, options))
            return false;
        gPollTimeoutMs = timeOut_;
        clock_.start();
        return true;
    }
    void late(double timeOuts)
    {
        const std::string ms = std::to_string(int(timeOuts * timeOut_));
        sim_.must("fault " + std::to_string(TwoRegistersAddress(protocol_)) + " late:" + ms);
    }
    double nowMs() const { return clock_.nsecsElapsed() / 1e6; }

    // Register `which` (0 or 1) of `address` (0: the instrument of the protocol).
    Read read(int which, int address = 0)
    {
        QString text;
        int code = 99;
        const float got = ReadOfTwoRegisters(protocol_, which, text, code, address);
        const Outcome o = code != 0                         ? Outcome::Failed
                          : got == TwoRegistersValue(which) ? Outcome::Own
                                                            : Outcome::Wrong;
        return {o, nowMs(), code != 0 && text.contains(xchg::kWaitsForQuiet)};
    }
    // `n` reads in turn, the first of register `first`.
    std::vector<Read> reads(int n, int first = 0)
    {
        std::vector<Read> r;
        for (int i = 0; i < n; ++i)
            r.push_back(read((first + i) % 2));
        return r;
    }
    void stop() { sim_.stop(); }
    // The requests the instrument has received since the simulator started.
    std::size_t received() const { return sim_.requests().size(); }

private:
    char protocol_;
    int timeOut_;
    SimProcess sim_;
    QElapsedTimer clock_;
};

int Wrong(const std::vector<Read>& r)
{
    return int(std::count_if(r.begin(), r.end(), [](const Read& x) { return x.outcome == Outcome::Wrong; }));
}

// Milliseconds from `fromMs` to the end of the first read of the first run
// of kInStepRun good, correct reads; -1 when there is none.
double InStepAfter(const std::vector<Read>& r, double fromMs)
{
    for (std::size_t k = 0; k + kInStepRun <= r.size(); ++k) {
        const bool run = std::all_of(r.begin() + long(k), r.begin() + long(k + kInStepRun),
                                     [](const Read& x) { return x.outcome == Outcome::Own; });
        if (run)
            return r[k].endMs - fromMs;
    }
    return -1;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// One instrument always 4 time-outs late, read in turn as a screen's ticks
// would: how long a call holds the program, over `reads` reads and at least
// `quiets` of the instrument's quiets (reads held for it end at once).
bool AlwaysLate(Bench& b, int timeOut, int reads, double quiets = 0)
{
    if (!b.start(4, 4, 1))
        return false;
    const double quietMs = 4.0 * (5.0 * timeOut / 2 + xchg::QuietMargin(timeOut));
    const double start = b.nowMs();
    double longest = 0;
    int failed = 0, wrong = 0, made = 0;
    for (; made < reads || b.nowMs() - start < quiets * quietMs; ++made) {
        const double from = b.nowMs();
        const Outcome o = b.read(made % 2).outcome;
        failed += o == Outcome::Failed;
        wrong += o == Outcome::Wrong;
        longest = std::max(longest, b.nowMs() - from);
        QThread::msleep(50); // the screen's next tick
    }
    std::printf("  always 4 time-outs late       : longest call %6.0f ms (reference: its attempts and margin %lld ms); "
                "of %d reads in %.1f s %d failed, %d out of step (reference: 0)\n",
                longest, static_cast<long long>(xchg::CallMs(timeOut)), made, (b.nowMs() - start) / 1e3, failed,
                wrong);
    return true;
}

struct UntilGood {
    double sentMs = -1;   // from the start to the start of the first read not held (that sent its request)
    double waitedMs = -1; // from the start to the start of the good read (-1: none came)
    double readMs = 0;    // the good read's own call
    int held = 0;         // reads held meanwhile (nothing sent)
    int failed = 0;       // other reads that failed meanwhile
};

// Register 1 read every 50 ms from now, as a screen's ticks would, until it
// reads good (at most `giveUpMs`).
UntilGood ReadUntilGood(Bench& b, double giveUpMs)
{
    UntilGood u;
    const double from = b.nowMs();
    while (b.nowMs() - from < giveUpMs) {
        const double start = b.nowMs();
        const std::size_t before = b.received();
        const Read r = b.read(1);
        if (u.sentMs < 0 && b.received() > before)
            u.sentMs = start - from;
        if (r.outcome == Outcome::Own) {
            u.waitedMs = start - from;
            u.readMs = r.endMs - start;
            return u;
        }
        u.held += r.held;
        u.failed += !r.held;
        QThread::msleep(50);
    }
    return u;
}

void PrintUntilGood(const char* what, const UntilGood& u, double referenceMs)
{
    char ms[32] = " never";
    if (u.waitedMs >= 0)
        std::snprintf(ms, sizeof ms, "%6.0f ms", u.waitedMs + u.readMs);
    std::printf("  %-30s: other register held back %6.0f ms (reference: at most %.0f ms); its first good read "
                "ended after %s; before it %d read(s) held, %d failed\n",
                what, u.sentMs, referenceMs, ms, u.held, u.failed);
}

// An instrument that takes 2 time-outs over each request, in turn (within
// the 2.5 it may), read twice with one register: how long its other register
// waits for a good read, next to 5 time-outs.
bool TwoTimeOutsInTurn(Bench& b, int timeOut)
{
    if (!b.start(2, 2, 1))
        return false;
    b.read(0);
    b.read(0);
    PrintUntilGood("2 time-outs late, in turn", ReadUntilGood(b, 40.0 * timeOut), 5.0 * timeOut);
    return true;
}

// An instrument that answers at once but once took 3 time-outs over a read
// (both attempts failed and the answers came later), then was left alone
// longer than a late instrument's quiet: how long its other register waits
// for a good read, next to 5 time-outs.
bool FailedLongAgo(Bench& b, int timeOut)
{
    if (!b.start(0, 0, 1))
        return false;
    b.read(0);
    b.late(3);
    b.read(0);
    QThread::msleep(unsigned(2 * 4 * (5 * timeOut / 2 + xchg::QuietMargin(timeOut)))); // long ago: two quiets
    PrintUntilGood("a read failed long ago", ReadUntilGood(b, 40.0 * timeOut), 5.0 * timeOut);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    BenchProgram program(argc, argv);
    const BenchRun run(argc, argv);
    const int trials = run.count(2, 1);
    const int after = run.pick(17, 8);    // reads after one late answer
    const int eighths = run.pick(6, 1);   // late answers of the one-in-eight run
    const int offReads = run.pick(8, 2);  // reads of the switched-off instrument
    const int lateReads = run.pick(60, 20); // reads of the instrument always late
    const std::vector<char> protocols = run.pick(std::vector<char>{'R', 'A', 'Z'}, std::vector<char>{'R'});

    std::printf("two registers read in turn; the instrument takes 0.5 to 2 time-outs over each request, in turn;\n"
                "a late answer takes its instrument the time-outs shown; %d trial(s); \"out of step\": a good read "
                "with the other register's value\n",
                trials);
    for (const char protocol : protocols) {
        for (const int timeOut : {20, 100}) {
            Bench b(protocol, timeOut);
            std::printf("%c, time-out %3d ms:\n", protocol, timeOut);
            // About the longest the line waits for an answer, and well beyond.
            for (const double lateness : timeOut <= 20 ? std::vector{5.0, 10.0} : std::vector{3.0, 6.0}) {
                int wrong = 0, reads = 0, never = 0;
                std::vector<double> inStep;
                for (int t = 0; t < trials; ++t) {
                    if (!b.start(0.5, 2, 1 + t))
                        return 1;
                    b.reads(2);
                    b.late(lateness);
                    const double from = b.nowMs();
                    const std::vector<Read> r = b.reads(1 + after);
                    wrong += Wrong(r);
                    reads += int(r.size());
                    const double ms = InStepAfter(r, from);
                    if (ms < 0)
                        ++never;
                    else
                        inStep.push_back(ms);
                }
                char inStepText[96] = "never";
                if (!inStep.empty()) {
                    const double median = Median(inStep);
                    std::snprintf(inStepText, sizeof inStepText, "%7.0f ms = %5.1f time-outs (median%s)", median,
                                  median / timeOut, never ? ", some trials never" : "");
                }
                std::printf("  one answer %4.1f time-outs late : out of step %3d of %3d reads (reference: at most %d)"
                            "; in step again after %s\n",
                            lateness, wrong, reads, trials, inStepText);
            }
            // One answer in eight late, by turns at both latenesses.
            {
                if (!b.start(0.5, 2, 1))
                    return 1;
                const std::vector<double> latenesses = timeOut <= 20 ? std::vector{5.0, 10.0} : std::vector{3.0, 6.0};
                std::vector<Read> r;
                for (int k = 0; k < eighths; ++k) {
                    const std::vector<Read> head = b.reads(2, 0);
                    b.late(latenesses[std::size_t(k) % latenesses.size()]);
                    const std::vector<Read> tail = b.reads(6, 0);
                    r.insert(r.end(), head.begin(), head.end());
                    r.insert(r.end(), tail.begin(), tail.end());
                }
                std::printf("  one answer in eight late      : out of step %3d of %3zu reads (reference: at most %d, "
                            "one per late answer)\n",
                            Wrong(r), r.size(), eighths);
            }
            // A switched-off instrument beside one always later than the line waits.
            {
                if (!b.start(2.75, 6, 1))
                    return 1;
                const int off = protocol == 'Z' ? 51 : 3;
                int good = 0;
                for (int i = 0; i < offReads; ++i) {
                    b.read(i % 2);
                    good += b.read(i % 2, off).outcome != Outcome::Failed;
                }
                std::printf("  switched off beside a late one: good reads  %3d of %3d           (reference: 0)\n",
                            good, offReads);
            }
            if (!AlwaysLate(b, timeOut, lateReads))
                return 1;
            b.stop();
        }
        // The same at time-outs a user sets, fewer reads, over two of the
        // instrument's quiets (at 2000 ms about 50 s: full runs only).
        for (const int timeOut : run.pick(std::vector{500, 2000}, std::vector{500})) {
            Bench b(protocol, timeOut);
            std::printf("%c, time-out %d ms:\n", protocol, timeOut);
            if (!AlwaysLate(b, timeOut, lateReads / 3, run.pick(2.0, 0.0)))
                return 1;
            b.stop();
        }
        // An instrument within its time, and one late long ago.
        for (const int timeOut : {300, 500}) {
            Bench b(protocol, timeOut);
            std::printf("%c, time-out %d ms:\n", protocol, timeOut);
            if (!TwoTimeOutsInTurn(b, timeOut) || !FailedLongAgo(b, timeOut))
                return 1;
            b.stop();
        }
    }
    CommPort().setPortOpen(false);
    return 0;
}

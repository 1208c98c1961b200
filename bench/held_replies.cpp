// A line that holds every reply back while one instrument is late: the
// simulator serves one request at a time, and of two instruments of one
// protocol, one takes 400 to 1,500 ms over each request, so the prompt one's
// replies come that late too. At a 200 ms time-out both are read in rounds:
// one of the late instrument's two registers, by turns, then both of the
// prompt one's (102H reads 111, 103H 222; "Zarn Link" 101H and 102H; same
// function and count). For each protocol:
//  - reads that gave the other register's value (reference 0: a read may
//    fail, it must never show another register's value as good);
//  - good and failed reads, of the prompt and of the late instrument;
//  - the longest a call held the program, next to its two attempts and the
//    margin.
// And a reply held longer than an answer given up is kept on its own: the
// late instrument, seen late, is read twice (each request taking it 1.5 s),
// then the prompt one's first register, and its second again and again until
// one is good: reads that gave the other register's value, next to 0, over
// a number of runs.
//
//   bench_held_replies [--short] [seconds]   (default 60 per protocol, short 4;
//                                              held-reply runs 5, short 1)
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "core/exchange.h"
#include "core/owed.h"
#include "core/state.h"
#include "core/transports.h"
#include "sim-driver/held_replies.h"
#include "sim-driver/two_register_reads.h"
#include "sim_line.h"

#include "bench_program.h"
#include "bench_run.h"

using namespace modZarn;

namespace {

constexpr int kTimeOutMs = 200;

struct Tally {
    int wrong = 0, good = 0, failed = 0;
};

enum class Outcome { Own, Wrong, Failed, Held };

// Register `which` (0 or 1) of `address` in `protocol`.
Outcome Read(char protocol, int address, int which)
{
    QString text;
    int code = 99;
    const float got = ReadOfTwoRegisters(protocol, which, text, code, address);
    if (code != 0)
        return text.contains(xchg::kWaitsForQuiet) ? Outcome::Held : Outcome::Failed;
    return got == TwoRegistersValue(which) ? Outcome::Own : Outcome::Wrong;
}

void Count(Tally& t, Outcome o)
{
    if (o == Outcome::Wrong)
        ++t.wrong;
    else if (o == Outcome::Own)
        ++t.good;
    else
        ++t.failed;
}

bool Run(char protocol, int seconds)
{
    SimProcess sim;
    xchg::ForgetOwedAnswers();
    if (!OpenSimLine(sim, HeldRepliesLine(), {"--one-at-a-time"}))
        return false;
    gPollTimeoutMs = kTimeOutMs;
    std::mt19937 random(1);
    const int prompt = TwoRegistersAddress(protocol), late = HeldRepliesLateAddress(protocol);
    Tally ofPrompt, ofLate;
    double longest = 0;
    QElapsedTimer clock;
    clock.start();
    for (int round = 0; clock.elapsed() < 1000LL * seconds; ++round) {
        bool sent = false;
        HeldRepliesLateNext(sim, protocol, random);
        // The late instrument's registers by turns, then both of the prompt one's.
        for (const auto& [address, which] : {std::pair{late, round % 2}, {prompt, 0}, {prompt, 1}}) {
            QElapsedTimer call;
            call.start();
            const Outcome o = Read(protocol, address, which);
            longest = std::max(longest, call.nsecsElapsed() / 1e6);
            sent = sent || o != Outcome::Held;
            Count(address == late ? ofLate : ofPrompt, o);
        }
        // Nothing went out: the screen's next tick.
        if (!sent)
            QThread::msleep(50);
    }
    std::printf("%c: other register's value %3d (reference 0); prompt: good %4d, failed %4d; "
                "late: good %4d, failed %4d; longest call %5.0f ms (reference: attempts and margin %lld ms)\n",
                protocol, ofPrompt.wrong + ofLate.wrong, ofPrompt.good, ofPrompt.failed, ofLate.good, ofLate.failed,
                longest, static_cast<long long>(xchg::CallMs(kTimeOutMs)));
    std::fflush(stdout);
    return true;
}

// Reads until one goes out; what it gave.
Outcome ReadSent(char protocol, int address, int which)
{
    for (int i = 0; i < 200; ++i) {
        const Outcome o = Read(protocol, address, which);
        if (o != Outcome::Held)
            return o;
        QThread::msleep(50); // the screen's next tick
    }
    return Outcome::Held;
}

// The prompt instrument's reply held behind 6 s of the late one's: reads of
// its second register that gave its first one's value.
int HeldPastItsKeeping(char protocol, Tally& t)
{
    SimProcess sim;
    xchg::ForgetOwedAnswers();
    if (!OpenSimLine(sim, HeldRepliesLine(), {"--one-at-a-time"}))
        return -1;
    gPollTimeoutMs = kTimeOutMs;
    const int prompt = TwoRegistersAddress(protocol), late = HeldRepliesLateAddress(protocol);
    const std::string address = std::to_string(late);
    sim.must("fault " + address + " late:800");
    sim.must("fault " + address + " late:400 count=0");
    for (int i = 0; i < 10 && ReadSent(protocol, late, 0) != Outcome::Own; ++i) {
    }
    sim.must("clear " + address);
    sim.must("fault " + address + " late:1500 count=0");
    ReadSent(protocol, late, 0);
    ReadSent(protocol, late, 0);
    ReadSent(protocol, prompt, 0);
    for (int i = 0; i < 40 && t.good == 0; ++i) {
        const Outcome o = Read(protocol, prompt, 1);
        Count(t, o);
        if (o == Outcome::Held)
            QThread::msleep(50);
    }
    return t.wrong;
}

} // namespace

int main(int argc, char** argv)
{
    BenchProgram program(argc, argv);
    const BenchRun run(argc, argv);
    const int seconds = run.count(60, 4);
    std::printf("one request at a time on the line; the late instrument takes 400 to 1,500 ms over each request; "
                "time-out %d ms; %d s per protocol\n",
                kTimeOutMs, seconds);
    for (const char protocol : {'R', 'A', 'Z'})
        if (!Run(protocol, seconds))
            return 1;
    const int runs = run.pick(5, 1);
    std::printf("a reply held 6 s behind the late one's, the other register read meanwhile; %d run(s) per protocol\n",
                runs);
    for (const char protocol : {'R', 'A', 'Z'}) {
        int wrong = 0;
        Tally all;
        for (int r = 0; r < runs; ++r) {
            Tally t;
            if (HeldPastItsKeeping(protocol, t) < 0)
                return 1;
            wrong += t.wrong;
            all.good += t.good;
            all.failed += t.failed;
        }
        std::printf("%c: other register's value %3d (reference 0); good %3d, failed %3d\n", protocol, wrong, all.good,
                    all.failed);
        std::fflush(stdout);
    }
    CommPort().setPortOpen(false);
    return 0;
}

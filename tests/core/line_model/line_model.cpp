#include "line_model.h"

#include <QDateTime>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <random>
#include <set>

#include "core/exchange.h"
#include "core/state.h"
#include "core/transports.h"
#include "platform/clock.h"

using namespace modZarn;

namespace linemodel {

namespace {

// ---- The wire, written here on its own ----
constexpr char STX = 2, ACK = 6;

QByteArray Crc(const QByteArray& bytes, quint8 spoil)
{
    quint16 crc = 0xFFFF;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    const char two[] = {char((crc & 0xFF) ^ spoil), char(crc >> 8)};
    return QByteArray(two, 2);
}
quint8 ByteSum(const QByteArray& bytes)
{
    quint8 sum = 0;
    for (char c : bytes)
        sum += quint8(c);
    return sum;
}
QByteArray Hex(quint8 byte) { return QByteArray(1, char(byte)).toHex().toUpper(); }

// Every register of every instrument holds its own value, 100 to 9099 (two
// protocols at one address are two instruments).
int ValueOf(char protocol, int address, int reg)
{
    return 100 + (protocol * 31 + address * 7919 + reg * 104729) % 9000;
}

// The rule the line states for its waits: an instrument takes up to two
// and a half time-outs over a request, serving its requests in turn, and
// the line allows a margin of half a time-out, 50 ms to 2 s, past that.
qint64 LimitMs(qint64 attemptMs) { return 5 * attemptMs / 2; }
qint64 SpanMs(qint64 attemptMs) { return LimitMs(attemptMs) + std::clamp<qint64>(attemptMs / 2, 50, 2000); }

// A frame's way to the program: it may lag behind its sending by up to
// kLagMs, and its characters come over up to kSpreadMs, in pieces the
// program reads apart. An answer whose last character is in within kRoomMs
// of two and a half time-outs is within the limit: the margin holds it.
constexpr qint64 kLagMs = 30, kSpreadMs = 8, kRoomMs = 49;

// How often an instrument goes beyond the limit.
enum class Beyond { Never, Once, Sometimes, Always };

struct Instrument {
    char protocol = 'R'; // 'R' Modbus RTU, 'A' Modbus ASCII, 'Z' "Zarn Link"
    int address = 1;
    bool on = true;
    double noise = 0;    // share of answers with a bad CRC, LRC or checksum
    double refusals = 0; // share of requests refused: a Modbus exception, a "Zarn Link" refusal
    double deaf = 0;     // share of requests it never hears
    double fastest = 0, slowest = 0; // the time-outs it takes over a request
    bool onTheBeat = false; // it takes whole quarters of a time-out: answers come as attempts end
    bool lags = false;      // its frames lag and come in pieces
    Beyond beyond = Beyond::Never;
    int hiccup = -1; // Once: the request it is late with, counted from 0
    double hiccupLateness = 0; // Once: the time-outs it takes over that one (0: 3 to 5)
    double fixedLateness = 0; // Always: the time-outs it takes over each (0: 2.75 to 6)
    int served = 0;
    qint64 busyUntil = 0;
};

struct Answer {
    int request = -1;
    int instrument = -1;
    int code = 0;   // a refusal: the code the call returns; 0: a value or an echo
    int value = -1; // a read's value
    bool noisy = false;
    bool beyond = false;      // its instrument took longer than the limit over it
    qint64 start = 0;         // its instrument took it up then
    qint64 first = 0, last = 0; // its first and last characters arrive then
    qint64 seen = -1;          // the program took its last character then
};

// What the model knows of each request the program sent.
struct Sent {
    qint64 at = 0;
    qint64 attemptMs = 0;
    qint64 over = -1;    // the attempt ended: the next request or the call's end
    int instrument = -1; // -1: no instrument hears it
    int head = -1;       // the function (Modbus), 0 ("Zarn Link")
    QByteArray request;
    int answer = -1;     // -1: never answered
};

// Something on the wire coming to the program: a frame or junk.
struct Item {
    qint64 first, last;
    int answer; // -1: junk
};

// The line: requests go to the instruments they name, answers come at
// their time, on the fake clock; one frame at a time on the wire.
class ModelPort : public xchg::LinePort {
public:
    std::vector<Instrument> line;
    std::vector<Sent> sent;
    std::vector<Answer> answers;
    std::vector<Item> wire;
    double junk = 0; // share of requests after which zero bytes come between frames
    std::mt19937* rng = nullptr;
    bool verbose = false;

    qint64 nowMs() const override { return now_; }
    void advance(qint64 ms) { now_ += ms; }
    bool isOpen() override { return true; }
    bool discardInput() override
    {
        deliver();
        rx_.clear();
        segments_.clear();
        return true;
    }
    bool send(const QByteArray& data, qint64) override
    {
        callOver();
        Sent s;
        s.at = now_;
        s.attemptMs = xchg::AttemptMs();
        s.request = data;
        sent.push_back(s);
        serve(sent.size() - 1);
        const Sent& r = sent.back();
        if (verbose) {
            std::printf("  %8lld    sent %s -> %s", static_cast<long long>(now_), data.toHex().constData(),
                        r.instrument < 0 ? "nobody" : "instrument");
            if (r.answer >= 0) {
                const Answer& a = answers[size_t(r.answer)];
                std::printf(", answer %lld..%lld%s%s%s", static_cast<long long>(a.first),
                            static_cast<long long>(a.last), a.noisy ? " (noisy)" : "",
                            a.code ? " (refusal)" : "", a.beyond ? " (beyond the limit)" : "");
            }
            std::printf("\n");
        }
        if (uniform(0, 1) < junk) {
            const qint64 at = now_ + qint64(uniform(0, 3) * double(s.attemptMs));
            const auto [first, last] = place(at, at);
            coming_.emplace(first, Piece{QByteArray(std::uniform_int_distribution<int>(1, 3)(*rng), '\0'), -1, true});
            wire.push_back({first, last, -1});
        }
        return true;
    }
    void discardOutput() override {}
    bool waitForInput(int ms) override
    {
        deliver();
        if (!rx_.isEmpty())
            return true;
        if (!coming_.empty() && coming_.begin()->first <= now_ + ms) {
            now_ = std::max(now_, coming_.begin()->first);
            deliver();
            return true;
        }
        now_ += ms;
        return false;
    }
    QByteArray take(int max) override
    {
        deliver();
        const QByteArray got = rx_.left(max);
        rx_.remove(0, got.size());
        for (qsizetype n = got.size(); n > 0 && !segments_.empty();) {
            Segment& s = segments_.front();
            const qsizetype k = std::min(n, s.length);
            s.length -= k;
            n -= k;
            if (s.length > 0)
                break;
            if (s.last && s.answer >= 0)
                answers[size_t(s.answer)].seen = now_;
            segments_.pop_front();
        }
        return got;
    }
    bool takeNoise() override { return false; }
    int openings() const override { return openings_; }

    // Setup OK, a search probe or a new time-out: what waits in the port's
    // buffer is gone, and the instruments answer on.
    void reopen()
    {
        ++openings_;
        reopens.push_back(now_);
        reopenedBefore.push_back(sent.size());
        discardInput();
    }
    std::vector<qint64> reopens; // when the port reopened
    std::vector<size_t> reopenedBefore; // and the request each reopening came before
    void callOver()
    {
        if (!sent.empty() && sent.back().over < 0)
            sent.back().over = now_;
    }

private:
    struct Piece {
        QByteArray bytes;
        int answer;
        bool last;
    };
    struct Segment {
        int answer;
        qsizetype length;
        bool last;
    };

    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(*rng); }
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(*rng); }

    void deliver()
    {
        while (!coming_.empty() && coming_.begin()->first <= now_) {
            const Piece& p = coming_.begin()->second;
            rx_ += p.bytes;
            segments_.push_back({p.answer, p.bytes.size(), p.last});
            coming_.erase(coming_.begin());
        }
    }

    // The first time from `first` at which the wire is free for as long as
    // `last` - `first`: frames never overlap.
    std::pair<qint64, qint64> place(qint64 first, qint64 last)
    {
        for (bool moved = true; moved;) {
            moved = false;
            for (const Item& i : wire) {
                if (first <= i.last + 1 && last + 1 >= i.first) {
                    last += i.last + 2 - first;
                    first = i.last + 2;
                    moved = true;
                }
            }
        }
        return {first, last};
    }

    // Finds who is asked; an instrument that is on and hears it queues its
    // answer.
    void serve(size_t k)
    {
        Sent& s = sent[k];
        const QByteArray& r = s.request;
        // An RTU request to address 58 starts with ':' too.
        const bool ascii = r.startsWith(':') && r.endsWith("\r\n");
        const char protocol = r.startsWith(STX) && r[1] == 'Z' ? 'Z' : ascii ? 'A' : 'R';
        // Modbus: the request without its check, as bytes.
        const QByteArray pdu = ascii ? QByteArray::fromHex(r.mid(1, r.size() - 5)) : r.left(r.size() - 2);
        if (pdu.size() < 2)
            return;
        const int address = protocol == 'Z' ? r.mid(2, 2).toInt(nullptr, 16) : quint8(pdu[0]);
        s.head = protocol == 'Z' ? 0 : quint8(pdu[1]);
        for (size_t i = 0; i < line.size(); ++i) {
            Instrument& n = line[i];
            if (n.protocol != protocol || n.address != address)
                continue;
            s.instrument = int(i);
            if (!n.on || uniform(0, 1) < n.deaf)
                return;
            double over = uniform(n.fastest, n.slowest);
            if (n.onTheBeat)
                over = std::floor(over * 4) / 4;
            if ((n.beyond == Beyond::Once && n.served == n.hiccup)
                || (n.beyond == Beyond::Sometimes && uniform(0, 1) < 1.0 / 8))
                over = n.hiccupLateness > 0 ? n.hiccupLateness : uniform(3, 5);
            else if (n.beyond == Beyond::Always) // as after a time-out shortened below what it needs
                over = n.fixedLateness > 0 ? n.fixedLateness : uniform(2.75, 6);
            ++n.served;
            const qint64 start = std::max(s.at, n.busyUntil);
            n.busyUntil = start + qint64(over * double(s.attemptMs));

            Answer a;
            a.request = int(k);
            a.instrument = int(i);
            if (uniform(0, 1) < n.refusals)
                a.code = protocol == 'Z' ? std::vector<int>{3, 5, 6}[size_t(pick(0, 2))]
                                         : std::vector<int>{2, 4, 6}[size_t(pick(0, 2))];
            a.noisy = !a.code && uniform(0, 1) < n.noise;
            const QByteArray bytes = answer(protocol, address, r, pdu, a);
            // Lag and pieces; the wire carries one frame at a time.
            const qint64 lag = n.lags ? pick(0, int(kLagMs)) : 0;
            const int pieces = n.lags ? pick(1, 3) : 1;
            const qint64 spread = pieces > 1 ? pick(1, int(kSpreadMs)) : 0;
            const auto [first, last] = place(n.busyUntil + lag, n.busyUntil + lag + spread);
            a.first = first;
            a.last = last;
            n.busyUntil = last; // its frames keep their order
            a.beyond = last > start + LimitMs(s.attemptMs) + kRoomMs;
            a.start = start;
            s.answer = int(answers.size());
            answers.push_back(a);
            wire.push_back({first, last, s.answer});
            qsizetype from = 0;
            for (int p = 0; p < pieces; ++p) {
                const qsizetype to = p == pieces - 1 ? bytes.size() : from + (bytes.size() - from) / (pieces - p);
                coming_.emplace(first + spread * p / std::max(1, pieces - 1),
                                Piece{bytes.mid(from, to - from), s.answer, p == pieces - 1});
                from = to;
            }
            return;
        }
    }

    // A read answers its register's value; a write, its echo ("Zarn Link":
    // its address alone); a refusal, its code.
    static QByteArray answer(char protocol, int address, const QByteArray& r, const QByteArray& pdu, Answer& an)
    {
        if (protocol == 'Z') {
            const int cmd = r.mid(4, 4).toInt(nullptr, 16);
            QByteArray body = "Z" + r.mid(2, 2);
            if (an.code)
                return STX + body + 'N' + QByteArray::number(an.code).rightJustified(2, '0') + ACK;
            if (cmd < 0x200) { // reads 101H..: "00" and four digits
                an.value = ValueOf(protocol, address, cmd);
                body += "00" + QByteArray::number(an.value).rightJustified(4, '0');
            }
            return STX + body + Hex(quint8(ByteSum(body) ^ an.noisy)) + ACK;
        }
        QByteArray a = pdu.left(6);
        if (an.code) {
            a = pdu.left(1) + char(quint8(pdu[1]) | 0x80) + char(an.code);
        } else if (pdu[1] == 3) {
            an.value = ValueOf(protocol, address, quint8(pdu[2]) * 256 + quint8(pdu[3]));
            a = pdu.left(2) + char(2) + char(an.value >> 8) + char(an.value & 0xFF);
        }
        if (protocol == 'A')
            return ":" + a.toHex().toUpper() + Hex(quint8(-ByteSum(a) ^ an.noisy)) + "\r\n";
        return a + Crc(a, an.noisy ? 0x5A : 0);
    }

    qint64 now_ = 0;
    QByteArray rx_;
    std::deque<Segment> segments_; // whose characters rx_ holds
    std::multimap<qint64, Piece> coming_;
    int openings_ = 1;
};

// ---- What the screens send ----

// A sequence mixes everything the screens send, or dwells on one pattern a
// screen repeats (its name says which in a failure). The first patterns
// keep every instrument within the limit, the others (from Hiccup on) put
// instruments beyond it. The late-once family is not drawn with the rest:
// some seeds run one of it besides their own sequence (see Family).
enum class Kind {
    Mixed, TwoInstruments, SameReadTwice, VaryingLateness, Reopens, WriteThenRead, SharedAddress, NoisyLine,
    Hiccup, SometimesLate, AlwaysLate, ZarnNeighbours, MixedLate, LateOnce, Count
};
const char* const kKindNames[] = {"mixed",
                                  "two instruments, one slow",
                                  "the same read twice, then the other",
                                  "lateness varying per request",
                                  "reopens",
                                  "a write, then a read of it",
                                  "\"Zarn Link\" and Modbus at one address",
                                  "refusals, lagging frames in pieces, junk between frames",
                                  "one answer beyond the limit",
                                  "one answer in eight beyond the limit",
                                  "every answer beyond the limit",
                                  "\"Zarn Link\" instruments beside one beyond the limit",
                                  "mixed, some beyond the limit",
                                  "late once within the time it is kept, another read repeated meanwhile"};

enum class Fault {
    WrongValue, AnotherInstrumentsValue, ForeignRefusal, AnswerMissed, NeedlessWait, LongWait, EarlySend, HeldLong,
    HeldInStep
};
const char* const kFaultNames[] = {"another request's value", "another instrument's value", "a refusal not its own",
                                   "its own answer missed",
                                   "a needless wait", "a wait past every answer that could pass",
                                   "sent before an answer owed in its time came",
                                   "a call longer than its attempts and the margin",
                                   "nothing sent to an instrument in step"};

// Every seed runs a sequence of the screens' patterns, drawn as it always
// was; one seed in kLateOnceEvery also runs one of the late-once family
// after it, drawn from a generator of its own: a seed replays the same
// sequence of the screens whatever families are added.
enum class Family { Screens, LateOnce };
constexpr unsigned kLateOnceEvery = 4;
constexpr unsigned kLateOnceSalt = 0x4C617465u;
std::vector<Family> FamiliesOf(unsigned seed)
{
    if (seed % kLateOnceEvery == 0)
        return {Family::Screens, Family::LateOnce};
    return {Family::Screens};
}

class Sequence {
public:
    Sequence(unsigned seed, bool verbose, Family family = Family::Screens)
        : seed_(seed), family_(family), rng_(family == Family::Screens ? seed : seed ^ kLateOnceSalt),
          pauses_(seed ^ 0x9E3779B9u), verbose_(verbose)
    {
    }

    // Runs the sequence; "" when every call held, else what went wrong.
    std::string run()
    {
        port_.rng = &rng_;
        port_.verbose = verbose_;
        kind_ = family_ == Family::LateOnce ? Kind::LateOnce : Kind(pick(0, int(Kind::LateOnce) - 1));
        build();
        note(std::string("pattern: ") + kKindNames[int(kind_)]);
        const std::unique_ptr<xchg::Line> line = xchg::MakeSerialLine(port_);
        xchg::UseLine(line.get());
        gPollTimeoutMs = kTimeOuts[pick(0, 3)];
        if (kind_ == Kind::LateOnce)
            lateOnce();
        else
            for (int a = actions(); a > 0; --a)
                action();
        xchg::UseLine(nullptr);
        if (failure_.empty())
            return {};
        return "seed " + std::to_string(seed_) + " (" + kKindNames[int(kind_)] + "): " + failure_;
    }
    const char* pattern() const { return kKindNames[int(kind_)]; }
    // What went wrong, each kind once.
    std::vector<std::string> faults() const
    {
        std::vector<std::string> names;
        for (Fault f : faults_)
            names.push_back(kFaultNames[int(f)]);
        return names;
    }

private:
    static constexpr int kTimeOuts[] = {20, 100, 500, 2000};

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }

    int actions() const
    {
        switch (kind_) {
        case Kind::Mixed: case Kind::MixedLate: return 14;
        case Kind::Hiccup: case Kind::SometimesLate: case Kind::AlwaysLate: return 12;
        default: return 8;
        }
    }

    // Up to eight instruments in all three protocols (2 among the
    // addresses: an RTU address that is STX).
    void build()
    {
        std::vector<int> addresses = {1, 2, 3, 5, 17, 50, 51, 100, 200, 255};
        std::shuffle(addresses.begin(), addresses.end(), rng_);
        const bool mixed = kind_ == Kind::Mixed || kind_ == Kind::MixedLate;
        const int n = mixed ? pick(1, 8)
            : kind_ == Kind::TwoInstruments || kind_ == Kind::SharedAddress || kind_ == Kind::ZarnNeighbours ? 2
            : kind_ == Kind::NoisyLine || kind_ == Kind::Hiccup || kind_ == Kind::AlwaysLate || kind_ == Kind::LateOnce
                ? pick(1, 2)
                : 1;
        for (int i = 0; i < n; ++i) {
            Instrument m{"RAZ"[pick(0, 2)], addresses[size_t(i)]};
            m.slowest = chance(0.3) ? 0.4 : 2.5 * uniform(0, 1);
            m.on = !chance(0.2);
            m.noise = chance(0.2) ? 0.3 : 0;
            m.refusals = chance(0.15) ? 0.2 : 0;
            m.deaf = chance(0.1) ? 0.2 : 0;
            m.onTheBeat = chance(0.3);
            m.lags = chance(0.5);
            // Another protocol at an address already taken.
            if (i > 0 && chance(0.2)) {
                const Instrument& o = port_.line[size_t(pick(0, i - 1))];
                m.address = o.address;
                m.protocol = o.protocol == 'Z' ? "RA"[pick(0, 1)] : 'Z';
            }
            if (kind_ == Kind::MixedLate && chance(0.5))
                m.beyond = Beyond(pick(1, 3));
            if (!mixed) {
                m.on = true;
                m.noise = m.refusals = m.deaf = 0;
                m.slowest = 2.5;
            }
            switch (kind_) {
            case Kind::WriteThenRead: m.protocol = "RA"[pick(0, 1)]; break;
            case Kind::VaryingLateness: // now and then close to the limit, lagging
                if (chance(0.5)) {
                    m.fastest = 2.3;
                    m.lags = true;
                }
                break;
            case Kind::TwoInstruments:
                if (i == 1) { // quick, and off or noisy
                    m.on = chance(0.5);
                    m.noise = m.on ? 0.5 : 0;
                    m.slowest = 0.3;
                }
                break;
            case Kind::SharedAddress:
                m.lags = true;
                if (i == 1) {
                    m.address = port_.line[0].address;
                    m.protocol = port_.line[0].protocol == 'Z' ? "RA"[pick(0, 1)] : 'Z';
                }
                break;
            case Kind::NoisyLine:
                m.lags = true;
                m.refusals = 0.2;
                port_.junk = 0.3;
                break;
            case Kind::Hiccup: case Kind::SometimesLate: case Kind::AlwaysLate:
                // The first answers in 0.5 to 2 time-outs but when it goes
                // beyond; a second, if any, is quick.
                m.fastest = i == 0 ? 0.5 : 0;
                m.slowest = i == 0 ? 2 : 0.4;
                m.lags = chance(0.5);
                if (i == 0)
                    m.beyond = kind_ == Kind::Hiccup ? Beyond::Once
                        : kind_ == Kind::SometimesLate ? Beyond::Sometimes : Beyond::Always;
                m.hiccup = pick(0, 8);
                m.fixedLateness = chance(0.5) ? 7.5 : 0;
                break;
            case Kind::LateOnce:
                // The first answers each request in its attempt but one, which
                // it takes 3 to 11 time-outs over: beyond the limit, within
                // the four spans its answer is kept given up. A second, if
                // any, is quick.
                m.fastest = 0;
                m.slowest = i == 0 ? 0.8 : 0.4;
                if (i == 0) {
                    m.beyond = Beyond::Once;
                    m.hiccup = pick(0, 2);
                    m.hiccupLateness = uniform(3, 11);
                }
                break;
            case Kind::ZarnNeighbours: // one beyond the limit, the other quick or off
                m.protocol = 'Z';
                m.address = 50 + i;
                m.beyond = i == 0 ? Beyond(pick(2, 3)) : Beyond::Never;
                m.fastest = i == 0 ? 0.5 : 0;
                m.slowest = i == 0 ? 2 : 0.4;
                m.on = i == 0 || chance(0.5);
                break;
            default: break;
            }
            port_.line.push_back(m);
        }
        if (mixed && chance(0.3))
            port_.junk = 0.2;
    }

    void action()
    {
        const int n = int(port_.line.size());
        switch (kind_) {
        case Kind::TwoInstruments: case Kind::SharedAddress: case Kind::ZarnNeighbours: return monitorPass();
        case Kind::SameReadTwice:
            read(0, 0);
            read(0, 0);
            read(0, 1);
            return;
        case Kind::VaryingLateness:
        case Kind::Reopens:
        case Kind::Hiccup:
        case Kind::SometimesLate:
        case Kind::AlwaysLate:
            // Reads follow each other, or now and then after a pause.
            read(0, a_++ % 2);
            if (n > 1 && chance(0.5))
                read(1, 0);
            if (kind_ == Kind::Reopens && chance(0.7))
                reopen(chance(0.3));
            if (kind_ != Kind::Reopens && kind_ != Kind::VaryingLateness && chance(0.2))
                idle();
            // Now and then a pause longer than a late instrument's quiet
            // (drawn apart, so that every other draw of a seed stays).
            if (std::uniform_real_distribution<double>(0, 1)(pauses_) < 0.3)
                port_.advance(7 * SpanMs(gPollTimeoutMs));
            return;
        case Kind::WriteThenRead:
            ask(port_.line[0].protocol, port_.line[0].address, 0, true);
            read(0, 0);
            return;
        default: break;
        }
        idle();
        switch (pick(0, 6)) {
        case 0: return monitorPass();
        case 1: { // graph pens
            const int pens = pick(1, std::min(4, n));
            for (int s = pick(1, 4); s > 0; --s) {
                for (int p = 0; p < pens; ++p)
                    read(p, 0);
                idle();
            }
            return;
        }
        case 2: // logging
            for (int s = pick(1, 4); s > 0; --s) {
                read(pick(0, n - 1), 0);
                idle();
            }
            return;
        case 3: { // register access: reads, repeated reads and writes
            const Instrument& m = port_.line[size_t(pick(0, n - 1))];
            for (int s = pick(1, 5); s > 0; --s) {
                const int reg = pick(0, 3);
                if (chance(0.3))
                    ask(m.protocol, m.address, reg, true);
                else
                    for (int r = pick(1, 3); r > 0; --r)
                        ask(m.protocol, m.address, reg);
            }
            return;
        }
        case 4: { // a search: each probe reopens the port
            const char protocol = "RAZ"[pick(0, 2)];
            for (int probe = pick(2, 6); probe > 0; --probe) {
                reopen(false);
                ask(protocol, chance(0.5) ? port_.line[size_t(pick(0, n - 1))].address : pick(1, 255), 0);
            }
            return;
        }
        default: // Setup OK: the port reopens, maybe with a new time-out
            return reopen(chance(0.5));
        }
    }

    // One register read until its instrument is late with it; the other
    // read again and again meanwhile, as a screen repeats the read that
    // fails, now and then beside the other instrument; then both read in
    // turn, now and then after a pause longer than the instrument's quiet.
    void lateOnce()
    {
        const int late = pick(0, 1);
        for (int r = port_.line[0].hiccup; r >= 0; --r)
            read(0, late);
        for (int r = pick(10, 24); r > 0; --r) {
            read(0, 1 - late);
            if (port_.line.size() > 1 && chance(0.2))
                read(1, 0);
            if (chance(0.2))
                idle();
        }
        for (int r = pick(4, 10); r > 0; --r) {
            if (chance(0.4))
                port_.advance(7 * SpanMs(gPollTimeoutMs));
            read(0, a_++ % 2);
        }
    }

    // Each row reads its set point only after its process value.
    void monitorPass()
    {
        for (int i = 0; i < int(port_.line.size()); ++i)
            if (read(i, 0))
                read(i, 1);
    }
    void idle()
    {
        if (chance(0.5))
            port_.advance(qint64(pick(0, 30)) * gPollTimeoutMs / 10);
    }
    void reopen(bool newTimeOut)
    {
        if (newTimeOut)
            gPollTimeoutMs = kTimeOuts[pick(0, 3)];
        if (verbose_)
            note("reopen, time-out " + std::to_string(gPollTimeoutMs));
        port_.reopen();
    }
    bool read(int i, int which) { return ask(port_.line[size_t(i)].protocol, port_.line[size_t(i)].address, which); }

    // One read or write through the program's drivers, judged against the
    // model; true when it was good.
    bool ask(char protocol, int address, int which, bool writing = false)
    {
        const int reg = 0x101 + which;
        const float value = float(ValueOf(protocol, address, reg));
        QString text;
        int code = 99;
        float got = -1;
        QByteArray reply;
        QVector<float> values(2, writing ? value : -1.0f);
        const size_t before = port_.sent.size();
        const qint64 start = port_.nowMs();
        if (protocol == 'Z' && writing) {
            ZarnLinkWrite(text, code, address, reg + 0x100, value, 0, reply, false);
        } else if (protocol == 'Z') {
            QString valueText, unit, format;
            float divisor = 0, raw = 0;
            int alarm1 = 0, alarm2 = 0;
            ZarnLinkRead(text, code, address, reg, valueText, unit, format, got, divisor, alarm1, alarm2, 0, reply,
                         raw);
        } else {
            if (protocol == 'R')
                (writing ? ModbusWrite_R : ModbusRead_R)(1, 0, text, code, address, reg, 3, 1, values);
            else
                (writing ? ModbusWrite_A : ModbusRead_A)(2, 0, text, code, address, reg, 3, 1, values);
            got = values[1];
        }
        port_.callOver();
        const Call call{before, port_.sent.size(), start, port_.nowMs(), instrumentAt(protocol, address),
                        protocol, address, reg, writing};
        if (verbose_)
            note(call.what() + ": " + (code == 0 ? "good" : text.toStdString()));
        if (!writing && code == 0 && got != value
            && !explained(call, [&](const Answer& a) { return !a.code && float(a.value) == got; }))
            fail(anothers(call, got) ? Fault::AnotherInstrumentsValue : Fault::WrongValue,
                 call.what() + " returned " + std::to_string(got) + " as good, its value is "
                     + std::to_string(ValueOf(protocol, address, reg)));
        if (code > 0 && !ownRefusal(call, code))
            fail(Fault::ForeignRefusal, call.what() + " returned refusal " + std::to_string(code)
                                            + ", which no answer of its own carried");
        judgeWaits(call);
        judgeAnswers(call, code);
        judgeHold(call, text);
        return code == 0;
    }

    struct Call {
        size_t from, to;     // the requests it sent
        qint64 start, end;
        int instrument;      // -1: none at its address
        char protocol;
        int address, reg;
        bool writing;

        std::string what() const
        {
            return (writing ? "write of " : "read of ") + std::string(1, protocol) + " " + std::to_string(address)
                + "/" + QByteArray::number(reg, 16).toStdString();
        }
    };

    int instrumentAt(char protocol, int address) const
    {
        for (size_t i = 0; i < port_.line.size(); ++i)
            if (port_.line[i].protocol == protocol && port_.line[i].address == address)
                return int(i);
        return -1;
    }

    // A read returned another request's value of its instrument, or a
    // refusal to another request: what answers beyond the limit may cost,
    // once the line no longer keeps them in mind (four spans past the
    // latest it waited for them) or where it could not tell them (cut,
    // garbled, dropped by a reopening). Each costs at most one such read (the
    // line, one behind, cannot tell the answer it takes from its own), an
    // instrument always beyond one read in all.
    template <class Fits>
    bool explained(const Call& call, Fits&& fits)
    {
        if (call.instrument < 0)
            return false;
        int beyond = 0;
        bool came = false;
        for (const Answer& a : port_.answers) {
            if (a.instrument != call.instrument || a.first > call.end)
                continue;
            beyond += a.beyond
                && (a.last > a.start + 4 * SpanMs(port_.sent[size_t(a.request)].attemptMs) || unseen(size_t(a.request)));
            came = came || (a.last >= call.start && fits(a));
        }
        if (port_.line[size_t(call.instrument)].beyond == Beyond::Always)
            beyond = std::min(beyond, 1);
        return came && ++wrong_[call.instrument] <= beyond;
    }

    // The value came from another instrument.
    bool anothers(const Call& call, float value) const
    {
        return std::any_of(port_.answers.begin(), port_.answers.end(), [&](const Answer& a) {
            return a.instrument != call.instrument && !a.code && float(a.value) == value;
        });
    }

    // A refusal the call returns came in it from its own instrument, to one
    // of its requests or to the same request sent before. (One that no
    // refusal sent made, such as a Modbus ASCII exception spelt by the rest
    // of a frame cut short, takes no other request's answer.)
    bool ownRefusal(const Call& call, int code)
    {
        bool came = false;
        for (const Answer& a : port_.answers) {
            if (a.code != code || a.first > call.end || a.last < call.start)
                continue;
            came = true;
            if (a.instrument != call.instrument)
                continue;
            for (size_t k = call.from; k < call.to; ++k)
                if (port_.sent[size_t(a.request)].request == port_.sent[k].request)
                    return true;
        }
        return !came || explained(call, [code](const Answer& a) { return a.code == code; });
    }

    // ---- What each request of the instrument owed, by the stated rule ----

    // Something else came on the wire while request k waited for its answer
    // (or just before it went out): the line may not have told its answer.
    bool disturbed(size_t k) const
    {
        const Sent& s = port_.sent[k];
        const qint64 last = port_.answers[size_t(s.answer)].last;
        for (const Item& i : port_.wire)
            if (i.answer != s.answer && i.last >= s.at - 50 && i.first <= last)
                return true;
        return false;
    }
    // Request k's answer came whole in its attempt with nothing else about:
    // its instrument owes nothing more for it.
    bool settled(size_t k) const
    {
        settled_.resize(port_.sent.size(), -1);
        if (settled_[k] >= 0)
            return settled_[k];
        const Sent& s = port_.sent[k];
        if (s.answer < 0)
            return settled_[k] = false;
        const qint64 last = port_.answers[size_t(s.answer)].last;
        const bool is = last < std::min(s.over, s.at + s.attemptMs) && !disturbed(k);
        // Whatever comes from now on comes after it.
        if (s.over >= 0 && port_.nowMs() > std::max(s.over, last))
            settled_[k] = is;
        return is;
    }
    // Calls f(e, until) for each request e before k to k's instrument that
    // was not settled, `until` the latest its answer can come or came:
    // its instrument takes it when it came or when the one before it was
    // answered at the latest, and spends up to the limit and the margin.
    // The line cannot tell which of them an answer it sees belongs to: it
    // may take it for any sent before it.
    template <class F>
    void unsettledBefore(size_t k, F&& f) const
    {
        const int instrument = port_.sent[k].instrument;
        if (instrument < 0)
            return;
        qint64 lastSeen = LLONG_MIN;
        for (const Answer& a : port_.answers)
            if (a.instrument == instrument)
                lastSeen = std::max(lastSeen, a.seen);
        qint64 previous = LLONG_MIN;
        for (size_t e = 0; e < k; ++e) {
            const Sent& s = port_.sent[e];
            if (s.instrument != instrument)
                continue;
            const Answer* a = s.answer >= 0 ? &port_.answers[size_t(s.answer)] : nullptr;
            if (settled(e)) {
                previous = a->seen >= 0 ? a->seen : a->last;
                continue;
            }
            const qint64 latest = std::max(s.at, previous) + SpanMs(s.attemptMs);
            previous = lastSeen >= s.at ? std::max(latest, lastSeen) : latest;
            f(e, std::max(latest, a ? a->last : -1), latest);
        }
    }
    // Whether an answer that could pass for request k's reply (its
    // instrument's, of the same function) may still come when it goes out
    // or from `from`; `other`: only those of another request count.
    bool couldPass(size_t k, qint64 from, bool other) const
    {
        const Sent& r = port_.sent[k];
        bool could = false;
        unsettledBefore(k, [&](size_t e, qint64 until, qint64) {
            const Sent& s = port_.sent[e];
            if (s.head == r.head && until >= from && (!other || s.request != r.request))
                could = true;
        });
        return could;
    }

    // Each request to an instrument within the limit goes out at once when
    // nothing owed could pass for its reply, and never long past the latest
    // time anything its instrument owed could come. (When an instrument
    // beyond the limit may still answer is not stated.)
    void judgeWaits(const Call& call)
    {
        if (call.instrument >= 0 && port_.line[size_t(call.instrument)].beyond != Beyond::Never)
            return;
        for (size_t k = call.from; k < call.to; ++k) {
            const Sent& r = port_.sent[k];
            // An answer that could pass for its reply came after it, though
            // in the time the stated rule gives it.
            bool early = false;
            unsettledBefore(k, [&](size_t e, qint64, qint64 latest) {
                const Sent& s = port_.sent[e];
                if (s.head == r.head && s.request != r.request && s.answer >= 0) {
                    const Answer& a = port_.answers[size_t(s.answer)];
                    early = early || (a.last > r.at && a.last <= latest);
                }
            });
            if (early && !doubtful(k))
                return fail(Fault::EarlySend, call.what() + " went out at " + std::to_string(r.at)
                                                  + " before an answer owed in its time that could pass for its reply");
            const qint64 from = k == call.from ? call.start : port_.sent[k - 1].at + port_.sent[k - 1].attemptMs;
            const qint64 waited = r.at - from;
            if (waited <= r.attemptMs / 2 || r.at <= quietEnd(k))
                continue;
            if (!couldPass(k, from, true))
                return fail(Fault::NeedlessWait, call.what() + " waited " + std::to_string(waited)
                                                     + " ms with nothing owed that could pass for its reply");
            qint64 until = LLONG_MIN;
            unsettledBefore(k, [&](size_t, qint64 u, qint64) { until = std::max(until, u); });
            if (r.at > until + SpanMs(r.attemptMs))
                return fail(Fault::LongWait, call.what() + " waited " + std::to_string(waited) + " ms, "
                                                 + std::to_string(r.at - until)
                                                 + " ms past the last time an answer it was owed could come");
        }
    }

    // Request e's answer may not have been told as its instrument's: an
    // attempt ended while it came, the port reopened before the line took
    // it, or junk came on the wire while it was awaited.
    bool unseen(size_t e) const
    {
        const Sent& s = port_.sent[e];
        const Answer& a = port_.answers[size_t(s.answer)];
        if (cut(a.first, a.last))
            return true;
        for (qint64 t : port_.reopens)
            if (t > s.at && (a.seen < 0 || t <= a.seen))
                return true;
        // Junk, or a frame cut short, garbles what follows it.
        for (const Item& i : port_.wire)
            if ((i.answer < 0 || cut(i.first, i.last)) && i.answer != s.answer && i.last >= s.at - 50
                && i.first <= a.last + kLagMs)
                return true;
        return false;
    }
    // A frame from `first` to `last` was cut: an attempt ended, or the
    // input was discarded before a request, while it came.
    bool cut(qint64 first, qint64 last) const
    {
        for (const Sent& t : port_.sent) {
            const qint64 end = t.over >= 0 ? std::min(t.over, t.at + t.attemptMs) : t.at + t.attemptMs;
            if ((first <= end && end <= last) || (first < t.at && t.at <= last))
                return true;
        }
        return false;
    }
    // An earlier request of request k's instrument went unanswered, was
    // answered later than the stated rule, or its answer may not have been
    // told: the line cannot tell an answer still on its way.
    bool doubtful(size_t k) const
    {
        const Sent& r = port_.sent[k];
        qint64 previous = LLONG_MIN;
        for (size_t e = 0; e < k; ++e) {
            const Sent& s = port_.sent[e];
            if (s.instrument != r.instrument)
                continue;
            const Answer* a = s.answer >= 0 ? &port_.answers[size_t(s.answer)] : nullptr;
            if (!a || a->last > std::max(s.at, previous) + SpanMs(s.attemptMs) || (a->seen < 0 && a->last < r.at)
                || unseen(e))
                return true;
            previous = std::max(previous, a->last);
        }
        return false;
    }
    // Where request k is doubtful, the line may hold it until the
    // instrument has been quiet for four spans since the last that went to
    // it or came on the line; LLONG_MIN where it is not.
    qint64 quietEnd(size_t k) const
    {
        const Sent& r = port_.sent[k];
        if (r.instrument < 0 || !doubtful(k))
            return LLONG_MIN;
        qint64 quietFrom = LLONG_MIN, attemptMs = r.attemptMs;
        for (size_t e = 0; e < k; ++e) {
            const Sent& s = port_.sent[e];
            if (s.instrument != r.instrument)
                continue;
            quietFrom = std::max(quietFrom, s.at);
            attemptMs = std::max(attemptMs, s.attemptMs);
        }
        // What came, and a reopening, are noticed when the line next looks.
        const auto noticed = [&](qint64 t) {
            for (size_t e = 0; e < k; ++e)
                if (port_.sent[e].at >= t)
                    return port_.sent[e].at;
            return r.at;
        };
        for (const Item& i : port_.wire)
            if (i.first < r.at)
                quietFrom = std::max(quietFrom, noticed(i.last));
        // A reopening is noticed by the first request after it, though one
        // went out before it in the same millisecond.
        for (size_t before : port_.reopenedBefore)
            if (before <= k)
                quietFrom = std::max(quietFrom, port_.sent[before].at);
        return quietFrom + 4 * SpanMs(attemptMs) + 1;
    }

    // An attempt's own answer came whole and sound in its time, with
    // nothing owed before it that could pass for it and nothing else on the
    // wire: the call's outcome is that answer, whatever answers to other
    // requests came first.
    void judgeAnswers(const Call& call, int code)
    {
        for (size_t k = call.from; k < call.to; ++k) {
            const Sent& s = port_.sent[k];
            if (!settled(k) || couldPass(k, s.at, false) || doubtful(k))
                continue;
            const Answer& a = port_.answers[size_t(s.answer)];
            if (!a.noisy && code != a.code)
                fail(Fault::AnswerMissed, call.what() + " returned code " + std::to_string(code) + " though its answer ("
                                              + std::to_string(a.code) + ") came in time");
        }
    }

    // No call holds the program longer than its two attempts and the
    // margin, whatever the line owes; and one to an instrument that has
    // answered every request whole in its time goes out.
    void judgeHold(const Call& call, const QString& text)
    {
        const qint64 attemptMs = xchg::AttemptMs();
        const qint64 bound = 2 * attemptMs + std::clamp<qint64>(attemptMs / 2, 50, 2000);
        if (call.end - call.start > bound)
            fail(Fault::HeldLong, call.what() + " held the program " + std::to_string(call.end - call.start)
                                      + " ms, its attempts and the margin " + std::to_string(bound) + " ms");
        if (call.from != call.to || call.instrument < 0 || !text.contains(xchg::kWaitsForQuiet))
            return;
        // Every request to the instrument answered in time, or every one
        // since a request after a full quiet with nothing on the line since
        // that the line could not tell.
        size_t since = 0;
        for (size_t e = 0; e < call.from; ++e) {
            if (port_.sent[e].instrument != call.instrument)
                continue;
            if (!settled(e) && !takenInTime(e))
                since = call.from; // none yet
            else if (since == call.from && afterQuiet(e))
                since = e;
        }
        if (since == call.from && std::any_of(port_.sent.begin(), port_.sent.begin() + long(call.from),
                                             [&](const Sent& s) { return s.instrument == call.instrument; }))
            return;
        const qint64 from = since < call.from ? port_.sent[since].at : LLONG_MIN;
        for (const Item& i : port_.wire)
            if (i.last >= from && i.first <= call.start && (i.answer < 0 || cut(i.first, i.last))
                && !(i.answer >= 0 && takenInTime(size_t(port_.answers[size_t(i.answer)].request))))
                return;
        for (qint64 t : port_.reopens)
            if (t >= from && t <= call.start)
                return;
        fail(Fault::HeldInStep, call.what() + " sent nothing, though its instrument answered every request in time"
                                    + (since < call.from ? " since its quiet" : ""));
    }
    // Request e's own answer came whole, the program took it in its attempt
    // (the call may end with it), and nothing else was on the wire about it.
    bool takenInTime(size_t e) const
    {
        const Sent& s = port_.sent[e];
        if (s.answer < 0)
            return false;
        const qint64 seen = port_.answers[size_t(s.answer)].seen;
        const qint64 end = s.at + s.attemptMs;
        return seen >= 0 && seen <= (s.over >= 0 ? std::min(s.over, end) : end) && !disturbed(e);
    }
    // Request e went to its instrument after a quiet longer than the line
    // keeps for an instrument out of step: nothing went to it and nothing
    // came on the line for four spans and more.
    bool afterQuiet(size_t e) const
    {
        const Sent& r = port_.sent[e];
        qint64 quietFrom = LLONG_MIN / 2, attemptMs = r.attemptMs;
        for (size_t k = 0; k < e; ++k) {
            if (port_.sent[k].instrument != r.instrument)
                continue;
            quietFrom = std::max(quietFrom, port_.sent[k].at);
            attemptMs = std::max(attemptMs, port_.sent[k].attemptMs);
        }
        // What came, and a reopening, are noticed when the line next looks:
        // the line cannot tell when characters waiting for it came.
        const auto noticed = [&](qint64 t) {
            for (size_t k = 0; k < e; ++k)
                if (port_.sent[k].at >= t)
                    return port_.sent[k].at;
            return r.at;
        };
        for (const Item& i : port_.wire)
            if (i.first < r.at)
                quietFrom = std::max(quietFrom, noticed(i.last));
        for (qint64 t : port_.reopens)
            if (t < r.at)
                quietFrom = std::max(quietFrom, noticed(t));
        // Nor may an answer given up still come: the line keeps each in
        // mind four spans past the latest it waited for it, by the rule
        // alone (what its instrument sent after it says nothing of that
        // quiet); once an answer came that the line may have taken for a
        // late one (not in its own attempt), it waits for an answer up to
        // four spans.
        qint64 latest = LLONG_MIN / 2, kept = LLONG_MIN / 2;
        for (size_t k = 0; k < e; ++k) {
            const Sent& s = port_.sent[k];
            if (s.instrument != r.instrument || settled(k) || takenInTime(k))
                continue;
            const bool seenLate = std::any_of(port_.answers.begin(), port_.answers.end(), [&](const Answer& a) {
                return a.instrument == r.instrument && a.first < s.at && !settled(size_t(a.request))
                    && !takenInTime(size_t(a.request));
            });
            const qint64 span = (seenLate ? 4 : 1) * SpanMs(s.attemptMs);
            latest = std::max(latest, s.at) + span;
            kept = std::max(kept, latest + 4 * span);
        }
        return r.at > std::max(quietFrom + 4 * SpanMs(attemptMs), kept) + 2 * attemptMs;
    }

    void note(const std::string& s)
    {
        if (verbose_)
            std::printf("  %8lld  %s\n", static_cast<long long>(port_.nowMs()), s.c_str());
    }
    void fail(Fault f, const std::string& s)
    {
        note("FAILED: " + s);
        faults_.insert(f);
        if (failure_.empty())
            failure_ = s;
    }

    unsigned seed_;
    Family family_;
    std::mt19937 rng_;
    std::mt19937 pauses_; // long pauses
    bool verbose_;
    Kind kind_ = Kind::Mixed;
    ModelPort port_;
    std::map<int, int> wrong_; // reads of each instrument that late answers cost
    mutable std::vector<signed char> settled_; // settled(k) once it can change no more (-1: not yet)
    std::string failure_;
    std::set<Fault> faults_;
    int a_ = 0;
};

} // namespace

std::string Tally::summary() const
{
    std::string s;
    for (const auto& [pattern, faults] : counts)
        for (const auto& [fault, count] : faults)
            s += pattern + ": " + fault + " in " + std::to_string(count) + " of " + std::to_string(ran.at(pattern))
                + " sequences\n";
    return s;
}

Tally Run(unsigned base, unsigned n, unsigned stopAfter)
{
    Tally t;
    std::map<std::string, int> shown;
    for (unsigned seed = base; seed < base + n; ++seed) {
        for (const Family family : FamiliesOf(seed)) {
            Sequence sequence(seed, false, family);
            const std::string failure = sequence.run();
            ++t.sequences;
            ++t.ran[sequence.pattern()];
            if (failure.empty())
                continue;
            ++t.failed;
            bool show = false;
            for (const std::string& fault : sequence.faults()) {
                ++t.counts[sequence.pattern()][fault];
                show = show || shown[std::string(sequence.pattern()) + fault]++ < 2;
            }
            if (show)
                t.shown.push_back(failure + "\n  replay: QX_LINE_SEED=" + std::to_string(seed));
            if (stopAfter && t.failed >= stopAfter)
                return t;
        }
    }
    return t;
}

std::string Replay(unsigned seed, bool verbose)
{
    std::string failures;
    for (const Family family : FamiliesOf(seed)) {
        if (verbose && family != Family::Screens)
            std::printf("and of the late-once family:\n");
        const std::string failure = Sequence(seed, verbose, family).run();
        if (!failure.empty())
            failures += (failures.empty() ? "" : "\n") + failure;
    }
    return failures;
}

unsigned FromEnvironment(const char* name, unsigned otherwise)
{
    const char* value = std::getenv(name);
    return value ? unsigned(std::strtoul(value, nullptr, 10)) : otherwise;
}

void LineModelTest::SetUp()
{
    QxTest::SetUp();
    gCommOK = true;
    Clock::setFake(QDateTime(QDate(2026, 12, 10), QTime(8, 0), Qt::UTC));
}

void LineModelTest::check()
{
    if (std::getenv("QX_LINE_SEED")) {
        EXPECT_EQ(Replay(FromEnvironment("QX_LINE_SEED", 0)), "");
        return;
    }
    const Tally t = linemodel::Run(FromEnvironment("QX_LINE_BASE", 1), FromEnvironment("QX_LINE_SEQUENCES", 10000));
    for (const std::string& s : t.shown)
        ADD_FAILURE() << s;
    std::printf("%s", t.summary().c_str());
    EXPECT_EQ(t.failed, 0u) << "of " << t.sequences << " sequences";
}

} // namespace linemodel

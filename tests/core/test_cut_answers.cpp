// Answers that land just as the line stops listening, on a scripted line
// with a clock of its own: an instrument that takes two time-outs over each
// request, in turn (within the two and a half it may), answering a
// character a millisecond. Its answers cross the ends of the attempts; none
// of them shows it late, and its other register waits only for what it owes.
#include <QDateTime>
#include <deque>
#include <memory>
#include <utility>

#include "core/exchange.h"
#include "core/state.h"
#include "core/transports.h"
#include "platform/clock.h"
#include "support/testenv.h"

namespace {

using namespace modZarn;

// One Modbus RTU instrument at address 1: register 0x101 reads 111, 0x102
// 222. It takes each request when it comes or when its last answer has
// left, and starts answering `lagMs` later.
class InTurnPort : public xchg::LinePort {
public:
    explicit InTurnPort(qint64 lagMs) : lag_(lagMs) {}

    qint64 nowMs() const override { return now_; }
    bool isOpen() override { return true; }
    bool discardInput() override
    {
        deliver();
        rx_.clear();
        return true;
    }
    bool send(const QByteArray& data, qint64) override
    {
        if (data.size() != 8 || data[0] != 1 || data[1] != 3)
            return true;
        const int reg = (quint8(data[2]) << 8) | quint8(data[3]);
        if (reg == 0x102 && firstOther < 0)
            firstOther = now_;
        // 111 (006FH) for 0x101, 222 (00DEH) for 0x102, with their checks.
        const QByteArray reply = Rtu(reg == 0x101 ? "010302006F" : "01030200DE");
        qint64 at = std::max(now_, free_) + lag_;
        for (char c : reply)
            wire_.push_back({std::exchange(at, at + 2), c});
        free_ = at;
        return true;
    }
    void discardOutput() override {}
    bool waitForInput(int ms) override
    {
        deliver();
        if (!rx_.isEmpty())
            return true;
        if (!wire_.empty() && wire_.front().first <= now_ + ms) {
            now_ = wire_.front().first;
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
        return got;
    }
    bool takeNoise() override { return false; }
    int openings() const override { return 1; }

    void advance(qint64 ms) { now_ += ms; }
    qint64 firstOther = -1; // when register 0x102 was first asked for

private:
    void deliver()
    {
        while (!wire_.empty() && wire_.front().first <= now_) {
            rx_ += wire_.front().second;
            wire_.pop_front();
        }
    }
    qint64 lag_;
    qint64 now_ = 0;
    qint64 free_ = 0;
    std::deque<std::pair<qint64, char>> wire_;
    QByteArray rx_;
};

class CutAnswersTest : public QxTest {
protected:
    void SetUp() override
    {
        QxTest::SetUp();
        gCommOK = true;
        Clock::setFake(QDateTime(QDate(2026, 12, 10), QTime(8, 0), Qt::UTC));
        gPollTimeoutMs = kTimeOut;
    }
    void TearDown() override
    {
        xchg::UseLine(nullptr);
        QxTest::TearDown();
    }
    // A read of `reg`: its value, or -1 when it failed.
    float read(int reg)
    {
        QString text;
        int code = 0;
        QVector<float> values(2, -1.0f);
        ModbusRead_R(1, 0, text, code, 1, reg, 3, 1, values);
        return code == 0 ? values[1] : -1.0f;
    }
    static constexpr int kTimeOut = 100;
};

// Each answer's first character comes just before an attempt ends, the
// rest after it (a character every 2 ms): the first answer crosses the end
// of the first read's second attempt, the next the end of the second read's.
TEST_F(CutAnswersTest, AnAnswerCrossingTheEndOfAnAttemptLeavesTheInstrumentInStep)
{
    InTurnPort port(2 * kTimeOut - 1);
    const std::unique_ptr<xchg::Line> line = xchg::MakeSerialLine(port);
    xchg::UseLine(line.get());

    EXPECT_NE(read(0x101), 222.0f);
    EXPECT_NE(read(0x101), 222.0f);
    // The other register, read every 50 ms as a screen's ticks would: held
    // only while answers the instrument owes, in turn, may still come, not
    // for a late instrument's quiet of four spans.
    const qint64 from = port.nowMs();
    float value = -1;
    while (value < 0 && port.nowMs() - from < 40 * kTimeOut) {
        value = read(0x102);
        if (value < 0)
            port.advance(50);
    }
    EXPECT_EQ(value, 222.0f);
    ASSERT_GE(port.firstOther, 0);
    EXPECT_LE(port.firstOther - from, 5 * kTimeOut);
}

} // namespace

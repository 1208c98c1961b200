// The simulator as a line of instruments: text frames at the pace of hand
// typing, instruments that each work on their own requests, and answers
// that come late.
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include "platform/serialport.h"
#include "sim-driver/simulator.h"

namespace {

QByteArray hex(const char* spaced) { return QByteArray::fromHex(QByteArray(spaced).replace(' ', "")); }

class SimulatorLine : public ::testing::Test {
protected:
    void start(const char* line, const std::vector<std::string>& options = {})
    {
        ASSERT_TRUE(sim.start(line, options)) << sim.errorText();
        sim.bindCom(9);
        port.setCommPort(9);
        port.setPortOpen(true);
    }
    // What arrives until `count` bytes are in, or until nothing comes for `quietMs`.
    QByteArray collect(int count, int quietMs = 3000)
    {
        QByteArray got;
        while ((!count || got.size() < count) && port.waitForInput(quietMs))
            got += port.input();
        return got;
    }

    SimProcess sim;
    SerialPortControl port;
};

// A frame's first character alone on the line, longer than a Modbus RTU
// frame's end-of-frame silence, still opens a text frame; Modbus ASCII ends
// with CR LF, and an LF without its CR ends nothing that is answered.
TEST_F(SimulatorLine, ModbusAsciiIsFramedByItsStartAndCrLfNotBySilence)
{
    start("instrument 2 group 2 protocol A\nreg 2 0x4701 370\n", {"--gap", "5"});
    const QByteArray request = ":020347010001B2\r\n", reply = ":020302017286\r\n";
    for (int split : {1, 9, 16}) {
        SCOPED_TRACE(split);
        port.output(request.left(split));
        QThread::msleep(60); // the gap is what is judged here
        port.output(request.mid(split));
        EXPECT_EQ(collect(reply.size()), reply);
    }
    QByteArray noCr = request;
    noCr.remove(noCr.size() - 2, 1);
    port.output(noCr);
    EXPECT_EQ(collect(0, 200), QByteArray());
    port.output(request);
    EXPECT_EQ(collect(reply.size()), reply) << "the line is taken up again after a dropped frame";
}

// In turn, an instrument answers its own requests one after the other; a
// request to another instrument does not wait behind them.
TEST_F(SimulatorLine, InTurnEachInstrumentWorksThroughItsOwnRequests)
{
    start("instrument 1 group 1 protocol R\nreg 1 0 11\nreg 1 1 12\n"
          "instrument 2 group 1 protocol R\nreg 2 0 21\n",
          {"--delay", "100", "--in-turn"});
    // Two requests to instrument 1, then one to instrument 2.
    port.output(hex("01 03 00 00 00 01 84 0A " "01 03 00 01 00 01 D5 CA " "02 03 00 00 00 01 84 39"));
    const QByteArray got = collect(21);
    ASSERT_EQ(got.size(), 21) << got.toHex(' ').constData();
    for (const auto& [at, head] : {std::pair{0, "01 03 02 00 0B"}, {7, "02 03 02 00 15"}, {14, "01 03 02 00 0C"}})
        EXPECT_EQ(got.mid(at, 5), hex(head)) << at;
}

// A late answer keeps its own instrument busy: in turn, that instrument's
// next request waits behind it while another instrument answers at once;
// not in turn, only the late answer itself comes later.
TEST_F(SimulatorLine, ALateAnswerHoldsBackOnlyItsOwnInstrument)
{
    const QByteArray first = hex("01 03 02 00 0B"), second = hex("01 03 02 00 0C"), other = hex("02 03 02 00 15");
    const std::tuple<std::vector<std::string>, std::vector<QByteArray>> cases[] = {
        {{"--delay", "10:30", "--in-turn"}, {other, first, second}},
        {{}, {second, other, first}},
    };
    for (const auto& [options, order] : cases) {
        SCOPED_TRACE(options.empty() ? "not in turn" : "in turn");
        sim.stop();
        start("instrument 1 group 1 protocol R\nreg 1 0 11\nreg 1 1 12\n"
              "instrument 2 group 1 protocol R\nreg 2 0 21\n",
              options);
        EXPECT_EQ(sim.command("fault 1 late:x").rfind("ERR", 0), 0u);
        sim.must("fault 1 late:400");
        port.output(hex("01 03 00 00 00 01 84 0A " "01 03 00 01 00 01 D5 CA " "02 03 00 00 00 01 84 39"));
        const QByteArray got = collect(21);
        ASSERT_EQ(got.size(), 21) << got.toHex(' ').constData();
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(got.mid(7 * k, 5), order[std::size_t(k)]) << k;
    }
}

// One at a time, the whole line waits behind a slow answer: a request to a
// prompt instrument that comes while a late one works is answered only once
// the late answer has left (with --in-turn as well); in turn alone, the
// prompt instrument answers at once.
TEST_F(SimulatorLine, OneAtATimeEveryAnswerWaitsBehindTheOneBeforeIt)
{
    const QByteArray first = hex("01 03 02 00 0B"), second = hex("01 03 02 00 0C"), other = hex("02 03 02 00 15");
    const std::tuple<std::vector<std::string>, std::vector<QByteArray>> cases[] = {
        {{"--one-at-a-time"}, {first, other, second}},
        {{"--one-at-a-time", "--in-turn"}, {first, other, second}},
        {{"--in-turn"}, {other, first, second}},
    };
    for (const auto& [options, order] : cases) {
        SCOPED_TRACE(options.size() == 2 ? "both" : options[0]);
        sim.stop();
        start("instrument 1 group 1 protocol R\nreg 1 0 11\nreg 1 1 12\n"
              "instrument 2 group 1 protocol R\nreg 2 0 21\n",
              options);
        sim.must("fault 1 late:300");
        sim.must("fault 1 late:300");
        // Instrument 1, then 2, then 1 again.
        port.output(hex("01 03 00 00 00 01 84 0A " "02 03 00 00 00 01 84 39 " "01 03 00 01 00 01 D5 CA"));
        const QByteArray got = collect(21);
        ASSERT_EQ(got.size(), 21) << got.toHex(' ').constData();
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(got.mid(7 * k, 5), order[std::size_t(k)]) << k;
    }
}

// A delay range, seed or switch value that means nothing ends the simulator
// at once, saying what was wrong, before it opens a line.
TEST(SimulatorStart, BadDelaysSeedsAndSwitchValuesAreRefused)
{
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"--delay", "50:20", "MAX is below MS"},
        {"--delay", "-5", "from 0 to"},
        {"--delay", "-5:10", "from 0 to"},
        {"--delay", "ten", "from 0 to"},
        {"--delay", "10:", "from 0 to"},
        {"--delay", ":", "from 0 to"},
        {"--delay", "nan", "from 0 to"},
        {"--delay", "1e30", "from 0 to"},
        {"--delay", "0:0", "no delay"},
        {"--seed", "-1", "--seed"},
        {"--seed", "x", "--seed"},
    };
    for (const auto& [option, value, says] : cases) {
        SCOPED_TRACE(std::string(option) + " " + value);
        QProcess sim;
        sim.start(QStringLiteral(QX_SIM_PATH), {"--control", "-", "--log", "/dev/null", option, value});
        ASSERT_TRUE(sim.waitForFinished(5000));
        EXPECT_NE(sim.exitCode(), 0);
        EXPECT_TRUE(sim.readAllStandardOutput().isEmpty()) << "no line is opened";
        EXPECT_TRUE(sim.readAllStandardError().contains(says));
    }
    // A switch that takes no value.
    {
        QProcess sim;
        sim.start(QStringLiteral(QX_SIM_PATH), {"--control", "-", "--log", "/dev/null", "--one-at-a-time=yes"});
        ASSERT_TRUE(sim.waitForFinished(5000));
        EXPECT_EQ(sim.exitCode(), 2);
        EXPECT_TRUE(sim.readAllStandardOutput().isEmpty()) << "no line is opened";
        EXPECT_TRUE(sim.readAllStandardError().contains("--one-at-a-time takes no value"));
    }
    SimProcess sim;
    EXPECT_TRUE(sim.start("", {"--delay", "0.5:2", "--seed", "7"})) << sim.errorText();
    EXPECT_TRUE(sim.start("", {"--one-at-a-time", "--delay", "1:3"})) << sim.errorText();
}

} // namespace

#pragma once
// Two registers of one instrument read in turn on the simulator's line.
#include <QTest>
#include <QVector>

#include "core/exchange.h"
#include "core/owed.h"

#include "core/transports.h"
#include "sim-driver/two_register_reads.h"
#include "support/simline.h"

class TwoRegisterTest : public SimLineTest {
protected:
    // One read of the first (`which` 0) or second register of `address`
    // (default: kTwoRegisters' instrument of `protocol`); the value it gave,
    // 7 where it gave none. Leaves `code` and `text`.
    float readRegister(int which, char protocol, int address = 0)
    {
        return ReadOfTwoRegisters(protocol, which, text, code, address);
    }
    static float ownValue(int which) { return TwoRegistersValue(which); }
    // The read sent nothing: its instrument is late and the line waits for
    // it to be quiet longer than a call may last.
    bool held() const { return code == -1 && text.contains(modZarn::xchg::kWaitsForQuiet); }
    // Lets a late instrument's quiet pass (four spans of two and a half
    // time-outs and the margin), as a screen's next tick would come after it.
    static void letQuietPass(int timeOutMs)
    {
        QTest::qWait(4 * (5 * timeOutMs / 2 + modZarn::xchg::QuietMargin(timeOutMs)) + timeOutMs);
    }

    QString text;
    int code = 99;
    QVector<float> values = QVector<float>(2, 7.0f);
};

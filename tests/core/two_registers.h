#pragma once
// Two registers of one instrument read in turn on the simulator's line, in
// Modbus RTU ('R', instrument 1), Modbus ASCII ('A', instrument 2) or "Zarn
// Link" ('Z', instrument 50): 102H reads 111 and 103H 222 (the "Zarn Link"
// commands 101H and 102H). A reply names neither its register nor its
// command, so an answer taken for the wrong request shows the other value.
#include <QVector>

#include "core/transports.h"
#include "support/simline.h"

inline const char* const kTwoRegisters = R"(
instrument 1 group 1 protocol R
reg 1 0x102 111
reg 1 0x103 222
instrument 2 group 2 protocol A
reg 2 0x102 111
reg 2 0x103 222
instrument 50 group 0 protocol Z
zcmd 50 0x101 111 unit=none
zcmd 50 0x102 222 unit=none
)";

// The instrument of kTwoRegisters that speaks `protocol`.
inline int TwoRegistersAddress(char protocol) { return protocol == 'Z' ? 50 : protocol == 'A' ? 2 : 1; }

class TwoRegisterTest : public SimLineTest {
protected:
    // One read of the first (`which` 0) or second register of `address`
    // (default: kTwoRegisters' instrument of `protocol`); the value it gave,
    // 7 where it gave none. Leaves `code` and `text`.
    float readRegister(int which, char protocol, int address = 0)
    {
        if (!address)
            address = TwoRegistersAddress(protocol);
        if (protocol == 'Z') {
            QString valueText, unit, format;
            float got = 7, divisor = 0, raw = 0;
            int alarm1 = 0, alarm2 = 0;
            QByteArray reply;
            modZarn::ZarnLinkRead(text, code, address, 0x101 + which, valueText, unit, format, got, divisor, alarm1,
                                  alarm2, 0, reply, raw);
            return got;
        }
        values[1] = 7;
        if (protocol == 'A')
            modZarn::ModbusRead_A(2, 0, text, code, address, 0x102 + which, 3, 1, values);
        else
            modZarn::ModbusRead_R(1, 0, text, code, address, 0x102 + which, 3, 1, values);
        return values[1];
    }
    static float ownValue(int which) { return which == 0 ? 111.0f : 222.0f; }

    QString text;
    int code = 99;
    QVector<float> values = QVector<float>(2, 7.0f);
};

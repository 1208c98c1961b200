#pragma once
// One read of kTwoRegisters' registers through the program's own drivers,
// for the tests and benchmarks that read them in turn.
#include <QByteArray>
#include <QString>
#include <QVector>

#include "core/transports.h"
#include "sim-driver/two_registers.h"

// Reads the first (`which` 0) or second register of `address` (0: the
// instrument of kTwoRegisters that speaks `protocol`) and returns the value
// it gave, 7 where it gave none; leaves the driver's `code` and `text`.
inline float ReadOfTwoRegisters(char protocol, int which, QString &text,
                                int &code, int address = 0) {
  if (!address)
    address = TwoRegistersAddress(protocol);
  if (protocol == 'Z') {
    QString valueText, unit, format;
    float got = 7, divisor = 0, raw = 0;
    int alarm1 = 0, alarm2 = 0;
    QByteArray reply;
    modZarn::ZarnLinkRead(text, code, address, 0x101 + which, valueText, unit,
                          format, got, divisor, alarm1, alarm2, 0, reply, raw);
    return got;
  }
  QVector<float> values(2, 7.0f);
  if (protocol == 'A')
    modZarn::ModbusRead_A(2, 0, text, code, address, 0x102 + which, 3, 1,
                          values);
  else
    modZarn::ModbusRead_R(1, 0, text, code, address, 0x102 + which, 3, 1,
                          values);
  return values[1];
}

// What the register `which` of kTwoRegisters' instruments holds.
inline float TwoRegistersValue(int which) {
  return which == 0 ? 111.0f : 222.0f;
}

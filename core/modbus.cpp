// The Modbus exchange shared by RTU and ASCII: entry checks, request head,
// failure and exception texts, items.
#include "core/exchange.h"

#include <algorithm>

#include "core/helpers.h"
#include "core/state.h"
#include "core/transports.h"
#include "platform/msgbox.h"
#include "platform/rterror.h"
#include "platform/runtime.h"

namespace modZarn::xchg {

namespace {

// The message of a Modbus exception code (without address and register text).
QString ExceptionMessage(int code)
{
    switch (code) {
    case 1: return QStringLiteral(":Illegal Function response from instrument for register");
    case 2: return QStringLiteral(":Illegal Data Address response from instrument for register");
    case 3: return QStringLiteral(":Illegal Data Value response from instrument for register");
    case 4: return QStringLiteral(":Slave Device Failure response from instrument for register");
    case 5: return QStringLiteral(":Acknowledged But Long Processing response from instrument for register");
    case 6: return QStringLiteral(":Slave Device Is Busy response from instrument for register");
    case 7: return QStringLiteral(":Negative Acknowledge response from instrument for register");
    case 8: return QStringLiteral(":Memory Parity Error response from instrument for register");
    default:
        return QStringLiteral(":Unknown Error") + rt::Str(code)
            + QStringLiteral(" response from instrument for register");
    }
}

// What every Modbus read and write checks first; fills the exchange's
// address, prefix and register text.
bool ModbusEntry(int group, int userReg, QString& ErrText, int& ErrCode, int address, int reg,
                 Exchange& x)
{
    ErrCode = 0;
    ErrText.clear();
    if (gDemoMode)
        return false;
    x.address = address;
    x.group = group;
    x.userReg = userReg;
    x.reg = reg;
    if (!gCommOK)
        return PortReady(x.prefix(), ErrText, ErrCode);
    if (!AddressAccepted(group, address, ErrText, ErrCode))
        return false;
    if (reg < 1) {
        ErrCode = -1;
        ErrText = x.prefix() + QStringLiteral(":Invalid Modbus Register >") + x.regText();
        return false;
    }
    return true;
}

bool InvalidRegisterType(const Exchange& x, int regType, QString& ErrText, int& ErrCode)
{
    ErrCode = -1;
    ErrText = x.prefix() + QStringLiteral(":Invalid Register Type") + rt::Str(regType);
    return false;
}

// Address, function and the register field (one less than the register in
// group 0).
QByteArray RequestHead(const Exchange& x, int group, int reg)
{
    QByteArray bytes;
    bytes.append(char(x.address)); // 1..255: the entry has refused any other
    bytes.append(char(x.function));
    PutWord(bytes, group == 0 ? reg - 1 : reg);
    return bytes;
}

// Up to two attempts of a Modbus exchange: each sends `wire` on the line,
// collects with a fresh copy of `framer` (named with its protocol; the
// exchange adds address and function) and takes `judge`'s verdict on what
// came; Refused ends the call at once with the exception's text. True: the
// reply (left in `reply`) passed every check. False: ErrCode and ErrText
// hold the outcome.
bool RunModbus(const Exchange& x, const QByteArray& wire, const ReplyFramer& framer,
               const std::function<Verdict(Collect, const QByteArray&)>& judge,
               QByteArray& reply, QString& ErrText, int& ErrCode)
{
    return TwoAttempts(
        [&x] { return x.prefix(); }, ErrText, ErrCode,
        [&](QString& msg) {
            ReplyFramer f = framer;
            f.naming({framer.name().protocol, x.address & 0xFF, x.function & 0xFF});
            const Collect got = TheLine().exchange(wire, f);
            reply = f.reply();
            const Verdict v = got == Collect::Gone ? Verdict{Attempt::Gone, {}, 0}
                : got == Collect::Held              ? Verdict{Attempt::Held, {}, 0}
                                                    : judge(got, reply);
            msg = v.msg;
            if (v.attempt == Attempt::Refused) {
                // A code of 0 is no success: the instrument refused the request.
                ErrCode = v.code == 0 ? -1 : v.code;
                QString text = x.prefix() + ExceptionMessage(v.code) + x.regText();
                if (v.code == 3 && x.valueTail)
                    text += x.valueTail();
                ErrText = text;
            }
            return v.attempt;
        },
        [&](const QString& msg, bool last) {
            ErrText = x.prefix() + msg + x.regText();
            if (last)
                ErrCode = -1;
        });
}

// Entry of a Modbus read: clears the outputs, then ends the call (false) in
// demo mode, when the port is not open, when the address is off the line,
// when the register is below 1 or when the register type is none of 1..5.
// Otherwise fills the exchange (function 1..4 as the type, 5: 103) and
// `bytes` with address, function, register field and count.
bool ModbusReadEntry(int group, int userReg, QString& ErrText, int& ErrCode, int address,
                     int reg, int regType, int count, Exchange& x, QByteArray& bytes)
{
    if (!ModbusEntry(group, userReg, ErrText, ErrCode, address, reg, x))
        return false;
    switch (regType) {
    case 1: case 2: case 3: case 4: x.function = regType; break;
    case 5: x.function = 103; break;
    default: return InvalidRegisterType(x, regType, ErrText, ErrCode);
    }
    bytes = RequestHead(x, group, reg);
    PutWord(bytes, count);
    return true;
}

// Entry of a Modbus write: as the read's, and Values(1)..Values(Count) must
// all fit 16 bits; only types 1 (coil, function 5) and 3 (register,
// `registerFunction`) are written. `bytes` receives address, function and
// register field, for a coil also its FF00 / 0000; the caller adds a
// register's data.
bool ModbusWriteEntry(int group, int userReg, QString& ErrText, int& ErrCode, int address,
                      int reg, int regType, int registerFunction, int count,
                      QVector<float>& values, Exchange& x, QByteArray& bytes)
{
    if (!ModbusEntry(group, userReg, ErrText, ErrCode, address, reg, x))
        return false;
    for (int i = 1; i <= count; ++i) {
        const float v = Item(values, i);
        if (!(v >= kModbusLowest && v <= kModbusHighest)) {
            ErrCode = -1;
            ErrText = x.prefix() + QStringLiteral(":Invalid Modbus Write Value") + rt::StrSingle(v)
                + QStringLiteral(" at Register >") + x.regText();
            return false;
        }
    }
    if (regType == 1)
        x.function = 5;
    else if (regType == 3)
        x.function = registerFunction;
    else
        return InvalidRegisterType(x, regType, ErrText, ErrCode);
    bytes = RequestHead(x, group, reg);
    // The caller's value stays as it was; only the wire carries FF00.
    if (regType == 1)
        PutWord(bytes, Item(values, 1) != 0 ? 0xFF00 : 0x0000);
    x.valueTail = [&values] { return QStringLiteral(". Value=") + rt::StrSingle(Item(values, 1)); };
    return true;
}


// Up to two attempts, each judged by the protocol; Refused ends the call at
// once with the exception's text. True: the reply passed every check.
bool Run(const ModbusProtocol& p, const Exchange& x, int length, QString& ErrText, int& ErrCode)
{
    QByteArray reply;
    return RunModbus(x, x.request + p.lineEnd, p.framer(x, length),
                     [&](Collect got, const QByteArray& r) { return p.judge(x, got, r); }, reply, ErrText, ErrCode);
}

} // namespace

QVector<float> UnpackItems(bool bits, int count, const std::function<int(int k)>& dataByte)
{
    QVector<float> items;
    items.reserve(std::max(count, 0));
    for (int i = 1; i <= count; ++i) {
        if (bits) {
            items.append(float((dataByte((i - 1) / 8) >> ((i - 1) % 8)) & 1));
        } else {
            int v = 256 * dataByte(2 * i - 2) + dataByte(2 * i - 1);
            if (v > 32767)
                v -= 65536;
            items.append(float(v));
        }
    }
    return items;
}

QString Exchange::prefix() const { return AddressPrefix(group, address); }
QString Exchange::regText() const
{
    if (group == 0)
        return QStringLiteral(" ") + rt::CStr(reg);
    QString t = QStringLiteral(" ") + rt::Hex(reg) + QStringLiteral("H");
    if (userReg > 0)
        t += QStringLiteral(" (") + rt::CStr(userReg) + QStringLiteral(")");
    return t;
}


void ModbusRead(const ModbusProtocol& p, int Group, int UserReg, QString& ErrText, int& ErrCode, int Address,
                int Register, int RegType, int Count, QVector<float>& Values)
{
    try {
        Exchange x;
        QByteArray bytes;
        if (!ModbusReadEntry(Group, UserReg, ErrText, ErrCode, Address, Register, RegType, Count, x, bytes))
            return;
        x.request = p.frame(bytes);
        const bool bits = RegType <= 2;
        const int dataBytes = bits ? p.bitBytes(Count) : 2 * Count;
        QVector<float> items; // stored into Values only from a reply that passed
        x.check = [&](const QByteArray& r) { return p.checkRead(x, bits, Count, dataBytes, r, items); };
        if (!Run(p, x, dataBytes + 5, ErrText, ErrCode))
            return;
        StoreItems(Values, items);
        ErrCode = 0;
        ErrText.clear();
    } catch (const rt::RtError& e) {
        mb::AppError(e, QString::fromLatin1(p.readRoutine));
    }
}

void ModbusWrite(const ModbusProtocol& p, int Group, int UserReg, QString& ErrText, int& ErrCode, int Address,
                 int Register, int RegType, int Count, QVector<float>& Values)
{
    try {
        Exchange x;
        QByteArray bytes;
        if (!ModbusWriteEntry(Group, UserReg, ErrText, ErrCode, Address, Register, RegType, p.registerWrite, Count,
                              Values, x, bytes))
            return;
        if (RegType == 3)
            p.registerData(bytes, Count, Values);
        x.request = p.frame(bytes);
        x.check = [&](const QByteArray& r) { return p.checkWrite(x, r); };
        if (!Run(p, x, 8, ErrText, ErrCode))
            return;
        ErrCode = 0;
        ErrText.clear();
    } catch (const rt::RtError& e) {
        mb::AppError(e, QString::fromLatin1(p.writeRoutine));
    }
}

} // namespace modZarn::xchg

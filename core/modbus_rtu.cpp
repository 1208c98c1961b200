// Modbus RTU: binary frames with a CRC-16, one exchange per call, at most two
// attempts, exception replies reported at once.
#include "core/exchange.h"
#include "core/helpers.h"
#include "core/state.h"
#include "core/transports.h"
#include "platform/runtime.h"

namespace modZarn {

QByteArray ModbusCRC16(const QByteArray& Frame)
{
    unsigned crc = 0xFFFF;
    for (char ch : Frame) {
        unsigned b = static_cast<unsigned char>(ch);
        for (int bit = 0; bit < 8; ++bit) {
            const bool differ = ((crc ^ b) & 1) != 0;
            crc >>= 1;
            if (differ)
                crc ^= 0xA001;
            b >>= 1;
        }
    }
    QByteArray out(2, '\0');
    out[0] = char(crc & 0xFF);
    out[1] = char((crc >> 8) & 0xFF);
    return out;
}

namespace {

using namespace xchg;

const QString kBadCrc = QStringLiteral(":Bad CRC or communications noise from instrument at register");
const QString kBadByteCount = QStringLiteral(":Incorrect Byte Count Returned from instrument at register");
const QString kBadExceptionCrc = QStringLiteral(":Bad CRC on exception error from instrument at register");

// Byte `pos` (counted from 1) of a frame, -1 when the frame is shorter.
int ByteAt(const QByteArray& frame, int pos)
{
    return pos >= 1 && pos <= frame.size() ? static_cast<unsigned char>(frame[pos - 1]) : -1;
}

bool CrcMatches(const QByteArray& reply)
{
    const int n = int(reply.size());
    return n >= 2 && ModbusCRC16(reply.left(n - 2)) == reply.right(2);
}

// Judges one attempt from what the line delivered: a complete reply is
// checked by the exchange's own check; an exception reply must carry its CRC.
Verdict Judge(const Exchange& x, Collect got, const QByteArray& reply)
{
    switch (got) {
    case Collect::Stopped:
        if (ModbusCRC16(reply.left(3)) == reply.mid(3, 2))
            return {Attempt::Refused, {}, ByteAt(reply, 3)};
        return {Attempt::Failed, kBadExceptionCrc};
    case Collect::Complete: {
        const QString msg = x.check(reply);
        return {msg.isEmpty() ? Attempt::Good : Attempt::Failed, msg};
    }
    case Collect::Gone: return {Attempt::Gone, {}, 0};
    case Collect::Held: return {Attempt::Held, {}, 0};
    case Collect::TooLong: return {Attempt::Failed, kTooLong};
    case Collect::Noise: return {Attempt::Failed, kBadCrc}; // a character failed its parity
    case Collect::TimedOut: break;
    }
    return {Attempt::Failed, reply.isEmpty() ? kNoResponse : kTooShort};
}

QByteArray Frame(const QByteArray& bytes) { return bytes + ModbusCRC16(bytes); }

// A reply of `length` bytes, or a five-byte exception reply.
ReplyFramer Framer(const Exchange& x, int length)
{
    return ReplyFramer::Length(length, x.address, x.function + 128).naming({'R'});
}

int BitBytes(int count) { return (count + 7) / 8; }

// CRC, address, function and byte count; the data bytes follow the count.
QString CheckRead(const Exchange& x, bool bits, int count, int dataBytes, const QByteArray& r, QVector<float>& items)
{
    if (!CrcMatches(r)) return kBadCrc;
    if (ByteAt(r, 1) != x.address) return kBadAddress;
    if (ByteAt(r, 2) != x.function) return kBadCode;
    if (ByteAt(r, 3) != dataBytes) return kBadByteCount;
    items = UnpackItems(bits, count, [&](int k) { return ByteAt(r, 4 + k); });
    return {};
}

// CRC, address, function, and the request's register field and count (or
// coil value) echoed.
QString CheckWrite(const Exchange& x, const QByteArray& r)
{
    if (!CrcMatches(r)) return kBadCrc;
    if (ByteAt(r, 1) != x.address) return kBadAddress;
    if (ByteAt(r, 2) != x.function) return kBadCode;
    if (r.mid(2, 2) != x.request.mid(2, 2)) return kBadRegister;
    if (r.mid(4, 2) != x.request.mid(4, 2)) return kBadCount;
    return {};
}

// Function 16: the count, the byte count and each value's 16-bit pattern.
void RegisterData(QByteArray& bytes, int count, QVector<float>& values)
{
    PutWord(bytes, count);
    bytes.append(char((2 * count) & 0xFF));
    for (int i = 1; i <= count; ++i) {
        // Round first, then send both bytes of the one 16-bit pattern,
        // so a fractional value cannot split into bytes of different numbers.
        PutWord(bytes, int(rt::RoundHalfEven(Item(values, i))) & 0xFFFF);
    }
}

const ModbusProtocol kRtu{"modZarn.ModbusRead_R", "modZarn.ModbusWrite_R", 16, Frame, "", Framer, Judge, BitBytes,
                          CheckRead, CheckWrite, RegisterData};

} // namespace

void ModbusRead_R(int Group, int UserReg, QString& ErrText, int& ErrCode, int Address,
                  int Register, int RegType, int Count, QVector<float>& Values)
{
    ModbusRead(kRtu, Group, UserReg, ErrText, ErrCode, Address, Register, RegType, Count, Values);
}

void ModbusWrite_R(int Group, int UserReg, QString& ErrText, int& ErrCode, int Address,
                   int Register, int RegType, int Count, QVector<float>& Values)
{
    ModbusWrite(kRtu, Group, UserReg, ErrText, ErrCode, Address, Register, RegType, Count, Values);
}

} // namespace modZarn

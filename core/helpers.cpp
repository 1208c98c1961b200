/*
 * Provides stateless helpers for addresses, hexadecimal text, model identity, protocol codes,
 * paths, status bits and clocks. Address reading and writing fit together: `TypedAddress` parses a
 * text and accepts it only when `AddressOnLine` does, while `AddressAccepted` builds its failure
 * text from `AddressToText`. Model identity reads the shared per-group model tables, and
 * `DataFolder` reads the shared default folder setting. `DataFolder` also creates that folder on
 * disk.
 */
#include "core/helpers.h"

#include <QDate>
#include <QDir>
#include <QRegularExpression>
#include <climits>
#include <cmath>

#include "core/state.h"
#include "platform/app.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/rterror.h"
#include "platform/runtime.h"

namespace modZarn {

QString Hex2(int N)
{
    const QString hex = QString::number(quint16(N & 0xFFFF), 16).toUpper();
    // Pads with a zero and keeps the last two digits: 300 is "12C" and becomes "2C", 5 becomes
    // "05", and -1 is masked to "FFFF" and gives "FF".
    return (QLatin1Char('0') + hex).right(2);
}

QString Hex4(float V)
{
    double v = V;
    // Negative values move up by 65536, so -1 becomes 65535 and gives "FFFF". Larger values keep
    // their last four digits: 70000 is "11170" and gives "1170".
    if (v < 0)
        v += 65536;
    const std::int32_t n = rt::CLng(v);
    const QString hex = QString::number(quint32(n), 16).toUpper();
    return (QStringLiteral("000") + hex).right(4);
}

bool TypedAddress(int Group, const QString& AddressText, int& Address)
{
    // ASCII digits only: \d would take other scripts' digits as well.
    static const QRegularExpression hex(QStringLiteral("^[ \\t]*([0-9A-Fa-f]{1,2})[ \\t]*$"));
    static const QRegularExpression decimal(QStringLiteral("^[ \\t]*([0-9]{1,3})[ \\t]*$"));
    // Group 0 reads hexadecimal; every other group reads decimal. Both patterns must match the
    // whole text.
    const QRegularExpressionMatch m = (Group == 0 ? hex : decimal).match(AddressText);
    if (!m.hasMatch())
        return false;
    // The capture is at most three digits, so the conversion cannot fail. Zero and 256..999 are
    // then refused by the range check.
    const int number = m.captured(1).toInt(nullptr, Group == 0 ? 16 : 10);
    if (!AddressOnLine(number))
        return false;
    Address = number;
    return true;
}

int AddressOrNone(int Group, const QString& AddressText)
{
    int address = 0;
    // 0 is never on the line, so it also means no address.
    return TypedAddress(Group, AddressText, address) ? address : 0;
}

QString AddressToText(int Group, int Address)
{
    if (Group == 0) {
        if (Address >= 0 && Address <= 255)
            return Hex2(Address);
        // The pattern the address was read from, all of it: 16 bits for a
        // negative 16-bit number ("FFFF" spells -1), 32 bits otherwise.
        if (Address < 0 && Address >= -32768)
            return QString::number(quint16(Address & 0xFFFF), 16).toUpper();
        return QString::number(quint32(Address), 16).toUpper();
    }
    // Pads the magnitude to three digits and puts any sign in front: 50 gives "050" and -7 gives
    // "-007".
    const QString digits = QStringLiteral("%1").arg(std::abs(Address), 3, 10, QLatin1Char('0'));
    return Address < 0 ? QLatin1Char('-') + digits : digits;
}

QString AddressPrefix(int Group, int Address) { return QStringLiteral("Address ") + AddressToText(Group, Address); }

bool AddressOnLine(int Address) { return Address >= 1 && Address <= 255; }

QString AddressRange(int Group) { return Group == 0 ? QStringLiteral("01 to FF") : QStringLiteral("001 to 255"); }

QString AddressRangeText(int Group, const QString& AddressText)
{
    return QStringLiteral("Address ") + AddressText + QStringLiteral(":Invalid instrument address, it must be ")
        + AddressRange(Group);
}

bool AddressAccepted(int Group, int Address, QString& ErrText, int& ErrCode)
{
    if (AddressOnLine(Address))
        return true;
    ErrCode = -1;
    ErrText = AddressRangeText(Group, AddressToText(Group, Address));
    return false;
}

void ModelFromRegisterValue(int Group, float Code, QString& ModelID, QString& TypeCaption,
                            int& ModelIndex, QString& ModelName)
{
    double code = Code;
    if (code == 19712)
        code = 14157;
    const double m = std::fabs(code);
    // The high byte is the first character and the rounded remainder the second; for example,
    // 16706 is 65 * 256 + 66, which gives "AB".
    const double high = std::floor(m / 256);
    const double low = std::fmod(rt::RoundHalfEven(m), 256.0);
    // A magnitude of 65536 or more cannot fit two byte characters.
    if (high > 255)
        rt::raise(rt::ErrIllegalCall);
    ModelID = QString(QChar(ushort(high))) + QChar(ushort(low));
    // Zero yields "XX" instead of two NUL characters.
    if (code == 0)
        ModelID = QStringLiteral("XX");
    TypeCaption = LookupModel(Group, ModelID, ModelIndex, ModelName);
}

QString LookupModel(int Group, const QString& ModelID, int& ModelIndex, QString& ModelName)
{
    if (Group < 0 || Group > 2)
        rt::raise(rt::ErrSubscript);
    ModelIndex = 0;
    ModelName = QStringLiteral("Unavailable");
    // Slots count from 1, leaving 0 to mean not found. The count is capped at the table size, and
    // the first match wins when IDs repeat.
    const int count = std::min(gModelCount[Group], kMaxModels);
    for (int slot = 1; slot <= count; ++slot) {
        if (gModelID[Group][slot].compare(ModelID, Qt::CaseInsensitive) == 0) {
            ModelIndex = slot;
            ModelName = gModelName[Group][slot];
            return gModelType[Group][slot];
        }
    }
    return QStringLiteral("Unknown Model Type");
}

QString ProtocolLetter(int Index)
{
    if (Index == 0)
        return QStringLiteral("Z");
    if (Index == 2)
        return QStringLiteral("A");
    return QStringLiteral("R");
}

int ProtocolIndex(const QString& Code)
{
    if (Code == QLatin1String("Z"))
        return 0;
    if (Code == QLatin1String("A"))
        return 2;
    return 1;
}

namespace {
// Position of the last folder separator, or -1. Stored paths may separate
// folders with "\" or "/" (and a drive with ":"); all three count.
qsizetype LastSeparator(const QString& path)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        const QChar c = path.at(i);
        if (c == QLatin1Char('\\') || c == QLatin1Char('/') || c == QLatin1Char(':'))
            return i;
    }
    return -1;
}
} // namespace

QString FilePath(const QString& Path)
{
    const qsizetype pos = LastSeparator(Path);
    // A separator at position 0, as in "/log.txt", counts as no folder, and the program folder is
    // returned instead.
    if (pos > 0)
        return Path.left(pos + 1);
    return App::path();
}

QString NameOfFile(const QString& Path)
{
    const qsizetype pos = LastSeparator(Path);
    // With no separator the whole path is the name.
    return pos < 0 ? Path : Path.mid(pos + 1);
}

QString DataFolder()
{
    // An absolute setting is returned as it is, and a relative one is joined to the program
    // folder. The result of `mkpath` is not checked.
    const QString folder = QDir(App::path()).filePath(gDefaultFolder);
    QDir().mkpath(folder);
    return folder;
}

bool BitState(int Bit, float WordToCheck)
{
    int result = 0;
    try {
        // For bit 15 the mask -32768 has every bit from 15 upward set in 32 bits, so 40000 and any
        // negative word test true.
        const int mask = Bit == 15 ? -32768 : rt::CInt(std::pow(2.0, Bit));
        result = (rt::CLng(WordToCheck) & std::int32_t(mask)) != 0 ? -1 : 0;
        return result != 0;
    } catch (const rt::RtError& e) {
        mb::AppError(e, QStringLiteral("modZarn.BitState, BitState=") + rt::Str(result)
                            + QStringLiteral(" WordToCheck=") + rt::StrSingle(WordToCheck));
        return false;
    }
}

double ElapsedSeconds(double Start)
{
    const double d = Clock::timer() - Start;
    // Differences under 0.02 s in either direction count as none.
    if (std::fabs(d) < 0.02)
        return 0;
    // A negative difference means midnight has passed: starting at 86390 with the timer at 5 gives
    // -86385 + 86400 = 15.
    return d < 0 ? d + 86400 : d;
}

double ElapsedSecondsUtc(double Start)
{
    const double d = UtcNow() * 86400 + 0.01 - Start;
    // A negative difference has 3600 added.
    return d < 0 ? d + 3600 : d;
}

double UtcNow()
{
    const QDateTime now = Clock::utcNow();
    // Day 0 is 30 December 1899, so noon on 31 December 1899 gives 1.5.
    static const QDate epoch(1899, 12, 30);
    const QTime t = now.time();
    return double(epoch.daysTo(now.date())) + (t.hour() * 3600 + t.minute() * 60 + t.second()) / 86400.0
        + t.msec() / 86400.0 / 1000.0;
}

} // namespace modZarn

#include "core/sysconfig.h"

#include <QRegularExpression>

#include "core/helpers.h"
#include "core/state.h"
#include "platform/app.h"
#include "platform/msgbox.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/textfile.h"

namespace modZarn {

namespace {

// A numeric field of an instrument record must hold a number. A name or
// address with a comma in it pushes the following fields along, so the
// protocol letter lands where the group number belongs; refusing that stops
// the read at the broken record instead of filling the table with garbage.
double RecordNumber(const QString& item)
{
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([EeDd][+-]?\\d+)?$|^&[Hh][0-9A-Fa-f]+$"));
    if (!item.isEmpty() && !number.match(item).hasMatch())
        rt::raise(rt::ErrTypeMismatch);
    return rt::Val(item);
}

double RecordNumber(rt::InputFile& f) { return RecordNumber(f.inputItem()); }

// A settings line that names a place (the port, the current controller
// group) is taken only when it is a whole number within low..high as
// written: "1.5" rounded, or "COM2" read as 0, would open another port or
// read every address in another group's form than the file says.
struct PlaceSetting {
    int line;
    const char* what;
    int low, high;
};
constexpr PlaceSetting kCommPortLine{1, "comm port", 1, 16};
constexpr PlaceSetting kGroupLine{7, "controller group", 0, 2};

// Takes the item into `value` when it is whole and within the setting's
// range; otherwise leaves `value` as it was and adds the line to `refused`.
void ReadPlaceSetting(const QString& item, const PlaceSetting& s, int& value, QStringList& refused)
{
    static const QRegularExpression whole(QStringLiteral("^[0-9]{1,5}$"));
    if (whole.match(item).hasMatch() && item.toInt() >= s.low && item.toInt() <= s.high) {
        value = item.toInt();
        return;
    }
    refused << QStringLiteral("Line ") + QString::number(s.line) + QStringLiteral(": ") + QLatin1String(s.what)
            + QStringLiteral(" >") + item + QStringLiteral("< (") + QString::number(s.low) + QStringLiteral(" to ")
            + QString::number(s.high) + QStringLiteral("), ") + QString::number(value) + QStringLiteral(" is used");
}

// The controller group of a record as written: 0, 1 or 2, whole. Any other
// number ("3", "-1", "1.5") is kept as written in KeptGroup, and the record
// has no group: rounded or cut to one column it would be served as another
// group's instrument.
void ReadGroup(rt::InputFile& f, InstrumentRecord& r)
{
    const QString item = f.inputItem();
    const double g = RecordNumber(item);
    if (g == 0 || g == 1 || g == 2) {
        r.Group = int(g);
        return;
    }
    r.Group = kNoGroup;
    r.KeptGroup = item;
}

// Raises an error naming the first value that would not read back as written.
void CheckStorable()
{
    const auto refuse = [](const QString& what, const QString& why) {
        rt::raise(rt::ErrIllegalCall, QStringLiteral("The ") + what + QStringLiteral(" cannot be stored: it holds ")
                                          + why);
    };
    const QString lineEnd = QStringLiteral("a line end");
    const QString itemBreak = QStringLiteral("a line end, a comma or a leading double quote");
    if (!IsStorableText(gParity))
        refuse(QStringLiteral("parity"), itemBreak);
    if (!IsStorableText(gProtocolCode))
        refuse(QStringLiteral("protocol code"), itemBreak);
    if (!IsStorableLine(gViewApp))
        refuse(QStringLiteral("log viewer program"), lineEnd);
    if (!IsStorableLine(gDefaultFolder))
        refuse(QStringLiteral("data folder"), lineEnd);
    for (const InstrumentRecord& r : gInstruments) {
        if (!IsStorableText(r.Address) || !IsStorableText(r.Name) || !IsStorableText(r.Protocol))
            refuse(QStringLiteral("instrument ") + r.Address.simplified() + QStringLiteral(" ")
                       + r.Name.simplified(),
                   itemBreak);
    }
}

constexpr int kSettingsLines = 12, kRecordLines = 8;

QString InstrumentCalled(const InstrumentRecord& r)
{
    return r.Name.isEmpty() ? QStringLiteral("an instrument without a name") : r.Name;
}

// One box for the instruments of the file that nothing is sent to, each
// named by its line; none when `lines` is empty.
void TellUnserved(const QString& title, const QString& intro, const QStringList& lines, const QString& field)
{
    if (lines.isEmpty())
        return;
    mb::MsgBox(intro + u'\r' + lines.join(QLatin1Char('\r'))
                   + QStringLiteral("\rThey stay in the list as written, but nothing is sent to them until the ")
                   + field + QStringLiteral(" is corrected in Communications Setup."),
               mb::OKOnly | mb::Exclamation, title);
}

// Tells of the instruments whose kept controller group is none of 0, 1 and
// 2, then of those whose kept address names no instrument of their group (a
// file edited by hand: "1 4", "1.5", "14x"), each by its line. They stay in
// the list as they are, and nothing is sent to them (InstrumentAddress is
// 0), rather than to the instrument some reading of the text would give.
void TellUnservedInstruments(const QString& name)
{
    QStringList groups, addresses;
    for (int i = 0; i < gInstruments.Count(); ++i) {
        const InstrumentRecord& r = gInstruments[i];
        const int first = kSettingsLines + kRecordLines * i + 1;
        if (!GroupKnown(r.Group)) {
            groups << QStringLiteral("Line ") + QString::number(first + 3) + QStringLiteral(": controller group >")
                    + r.KeptGroup + QStringLiteral("< of ") + InstrumentCalled(r) + QStringLiteral(", address ")
                    + r.Address;
        } else if (InstrumentAddress(r) == 0) {
            addresses << QStringLiteral("Line ") + QString::number(first) + QStringLiteral(": address >") + r.Address
                    + QStringLiteral("< of ") + InstrumentCalled(r) + QStringLiteral(", controller group ")
                    + QString::number(r.Group) + QStringLiteral(" (") + AddressRange(r.Group) + QLatin1Char(')');
        }
    }
    TellUnserved(QStringLiteral("Invalid Controller Group"),
                 QStringLiteral("Instruments in ") + name
                     + QStringLiteral(" whose controller group is not 0, 1 or 2:"),
                 groups, QStringLiteral("controller group"));
    TellUnserved(QStringLiteral("Invalid Instrument Address"),
                 QStringLiteral("Instruments in ") + name
                     + QStringLiteral(" whose address names no instrument of their controller group:"),
                 addresses, QStringLiteral("address"));
}

} // namespace

QString SystemConfigFileName()
{
    return gKT9PMode ? QStringLiteral("KT9-P.cfg") : QStringLiteral("Quinrex3.cfg");
}

bool IsStorableLine(const QString& text)
{
    return !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'));
}

bool IsStorableText(const QString& text)
{
    return IsStorableLine(text) && !text.contains(QLatin1Char(','))
        && !rt::LTrim(text).startsWith(QLatin1Char('"'));
}

QString CommSettingsString()
{
    return rt::CStrSingle(gBaudRate) + QLatin1Char(',') + gParity.left(1) + QLatin1Char(',')
        + QString::number(gDataBits) + QLatin1Char(',') + QString::number(gStopBits);
}

void SaveSystemConfig()
{
    const QString name = SystemConfigFileName();
    try {
        CheckStorable();
        rt::OutputFile f(App::file(name), rt::OutputFile::Replace);
        f.printNumberLine(gCommPort);
        f.printSingleLine(gBaudRate);
        f.printLine(gParity);
        f.printNumberLine(gDataBits);
        f.printNumberLine(gStopBits);
        f.printNumberLine(gPollTimeoutMs);
        f.printNumberLine(gControllerGroup);
        f.printLine(gProtocolCode);
        f.printSingleLine(gPVPollSeconds);
        f.printSingleLine(gSPPollSeconds);
        f.printLine(gViewApp);
        f.printLine(gDefaultFolder);
        for (const InstrumentRecord& r : gInstruments) {
            f.printLine(r.Address);
            f.printLine(r.Name);
            f.printLine(r.Protocol);
            if (GroupKnown(r.Group) || r.KeptGroup.isEmpty())
                f.printNumberLine(r.Group);
            else
                f.printLine(r.KeptGroup);
            f.printNumberLine(r.DurationUnits);
            f.printNumberLine(r.LogDuration);
            f.printNumberLine(r.RateUnits);
            f.printSingleLine(r.LogRate);
        }
        f.close();
    } catch (const rt::RtError& e) {
        // An unfinished file is discarded when f goes out of scope, so the
        // previous file stays as it was.
        mb::AppError(e, QStringLiteral("modZarn.SaveSystemConfig"),
                     QStringLiteral("An application error has occurred writing file ") + name
                         + QStringLiteral(" file:"));
    }
}

void ReadSystemConfig()
{
    const QString name = SystemConfigFileName();
    QStringList refused;
    try {
        rt::InputFile f(App::file(name));
        ReadPlaceSetting(f.inputItem(), kCommPortLine, gCommPort, refused);
        gBaudRate = rt::CSng(rt::Val(f.inputItem()));
        gParity = f.inputItem();
        gDataBits = rt::CInt(rt::Val(f.inputItem()));
        gStopBits = rt::CInt(rt::Val(f.inputItem()));
        gPollTimeoutMs = rt::CInt(rt::Val(f.inputItem()));
        ReadPlaceSetting(f.inputItem(), kGroupLine, gControllerGroup, refused);
        gProtocolCode = f.inputItem();
        gPVPollSeconds = rt::CSng(rt::Val(f.inputItem()));
        gSPPollSeconds = rt::CSng(rt::Val(f.inputItem()));
        gViewApp = f.lineInput();
        gDefaultFolder = f.lineInput();

        gInstruments.Clear();
        while (!f.eof()) {
            // The record is taken into the table only once it is complete, so
            // a record cut short leaves no half-filled element behind.
            InstrumentRecord r;
            r.Address = f.inputItem();
            r.Name = f.inputItem();
            r.Protocol = f.inputItem();
            ReadGroup(f, r);
            r.DurationUnits = rt::CInt(RecordNumber(f));
            r.LogDuration = rt::CInt(RecordNumber(f));
            r.RateUnits = rt::CInt(RecordNumber(f));
            r.LogRate = rt::CSng(RecordNumber(f));
            // A good address written with blanks around it is kept without
            // them: the list and the labels hold an address in three
            // columns, where "  14" would read as 1.
            if (InstrumentAddress(r) != 0)
                r.Address = r.Address.trimmed();
            gInstruments.Append(r);
        }
    } catch (const rt::RtError& e) {
        mb::AppError(e, QStringLiteral("modZarn.ReadSystemConfig"),
                     QStringLiteral("An application error has occurred reading ") + name
                         + QStringLiteral(" file:"));
    }
    if (!refused.isEmpty())
        mb::MsgBox(QStringLiteral("Settings in ") + name + QStringLiteral(" that name no port or controller group:\r")
                       + refused.join(QLatin1Char('\r'))
                       + QStringLiteral("\rCorrect them in Communications Setup."),
                   mb::OKOnly | mb::Exclamation, QStringLiteral("Invalid Communications Setting"));
    TellUnservedInstruments(name);
}

} // namespace modZarn

/*
 * Polls the instrument at the address in the combo box and shows its model, versions, process
 * value, set point, auto/manual and local/remote modes, alarm outputs and unit errors. The poll
 * timer runs only between Form_Activate and Form_Deactivate. Each tick of tmrPoll_Timer reads
 * registers in a fixed order, through the group and protocol held in gControllerGroup and
 * gProtocolCode. A failed read puts its text on the error line and throws TickEnded, so fields
 * after it keep what an earlier tick showed. DemoTick replaces all reads with fixed values, and
 * any new address choice clears every field first.
 */
#include "monitor/frmStatus.h"

#include <QSignalBlocker>

#include "core/dispatch.h"
#include "core/modZarn.h"
#include "core/transports.h"
#include "platform/builders.h"
#include "platform/clock.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/twips.h"
#include "shell/addresslist.h"

using namespace modZarn;

// Returns the one instance of the form kept by Forms, so every caller shares the same poll state.
FrmStatus& frmStatus() { return Forms::get<FrmStatus>(); }

namespace {

constexpr int kFormWidth = 9600; // twips

// Program registers the poll reads.
constexpr int kModelRegister = 1794;    // 702H: two characters of the model ID
constexpr int kProcessValue = 2;
constexpr int kStatusWord = 3;
constexpr int kErrorWord = 4;
constexpr int kAlarm1Mode = 799;        // 31FH, group 0
constexpr int kAlarm2Mode = 801;        // 321H, group 0
constexpr int kSetPoint = 257;          // 101H
constexpr int kCommVersion = 1793;      // 701H
constexpr int kSoftVersion = 1795;      // 703H
// "Zarn Link" commands of the two versions, read directly in group 0.
constexpr int kZarnCommVersionCmd = 0x700;
constexpr int kZarnSoftVersionCmd = 0x702;

// Label text colours, &HBBGGRR.
constexpr quint32 kBlack = 0x000000;
constexpr quint32 kAutoGreen = 0x00C000; // (0, 192, 0)
constexpr quint32 kAlarmRed = 0x0000FF;  // (255, 0, 0)

// What the screen shows in demo mode.
constexpr float kDemoModel = 21591; // "TW"
constexpr int kDemoStatusWord = 2050;
constexpr int kDemoErrorWord = 320;
constexpr float kDemoSetPoint = 84;
constexpr float kDemoSoftVersion = 1281; // 0501H
constexpr float kDemoCommVersion = 1793; // 0701H

// Unit error texts of group 0: the NAT flag, then the error-word bits in the
// order they are listed.
const char* const kNatText = "No Activity Timer (NAT) Error";
// One line of the group 0 unit error list: the line is listed when the error word has bit `bit`
// set.
struct BitText {
    int bit;
    const char* text;
};
// Lines are added in this array's order, so the list shows the highest bit first.
const BitText kGroup0Bits[] = {
    {15, "Unit Failed Self-test"},
    {13, "Unit Calibration bad"},
    {12, "Input overflow"},
    {11, "Input underflow"},
    {10, "Bad input"},
    {9, "Open input"},
    {8, "Unit Ambient Temp. beyond spec."},
    {7, "Control Loop break"},
    {6, "Sensor rate of change exceeds limit"},
};

// Unit error texts of groups 1 and 2 by code (index 1..7); empty: no line.
const char* const kGroup1Codes[8] = {"",
                                     "",
                                     "Initial Process",
                                     "Sensor is not connected",
                                     "Sensor input error",
                                     "Sensor value exceeds range",
                                     "ADC input error",
                                     "Memory read/write error"};
// Indexed by the group 2 error word itself. Unlike group 1, code 1 has a line here, and code 2 has
// a different text.
const char* const kGroup2Codes[8] = {"",
                                     "Initial Process",
                                     "Sensor is not stable",
                                     "Sensor is not connected",
                                     "Sensor input error",
                                     "Sensor value exceeds range",
                                     "ADC input error",
                                     "Memory read/write error"};

// Copies the label's palette, sets its WindowText role from an &HBBGGRR value, and sets the
// palette back, since the copy alone does not change the label.
void setTextColor(QLabel* l, quint32 c)
{
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color::toQColor(c));
    l->setPalette(p);
}

// Two pairs of hexadecimal digits of a version register, joined by `sep`.
QString VersionText(float v, const QString& sep)
{
    // With the demo value 1281 (0501H) and a four-digit hex text, this gives "05 01" for sep " "
    // and "05.01" for sep ".".
    const QString h = Hex4(v);
    return h.left(2) + sep + h.mid(2, 2);
}

bool isHiddenModeModel(const QString& id)
{
    return id == QLatin1String("R7") || id == QLatin1String("31") || id == QLatin1String("7M");
}

// A failed instrument read ends the tick: thrown past the remaining steps and
// caught at the end of the tick.
struct TickEnded {};

} // namespace

// Packs a label's text colour back into &HBBGGRR, the reverse of setTextColor: red goes in the low
// byte and blue in bits 16 to 23. For example, kAutoGreen gives 192 << 8 = 0x00C000.
quint32 TextColor(const QLabel* l)
{
    const QColor c = l->palette().color(QPalette::WindowText);
    return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
}

// The poll timer is built with period 1000 and calls tmrPoll_Timer. Form_Activate enables it and
// Form_Deactivate disables it.
FrmStatus::FrmStatus() : tmrPoll(1000, [this] { tmrPoll_Timer(); }, this)
{
    setObjectName(QStringLiteral("frmStatus"));
    setWindowTitle(QStringLiteral("Controller Status"));
    // All positions and sizes below are in twips, turned into pixels by tw::px.
    setFixedSize(tw::px(kFormWidth), tw::px(7800));

    lblTitle = ctl::label(this, QStringLiteral("Instrument Status"), 0, 1170, kFormWidth, 420);
    lblTitle->setAlignment(Qt::AlignCenter);
    QFont tf = lblTitle->font();
    tf.setPointSize(14);
    tf.setBold(true);
    lblTitle->setFont(tf);
    lblDemoMode = ctl::label(this, QStringLiteral("Demo Mode"), 180, 1230, 1650, 300);
    lblDemoMode->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    // Stays hidden until Form_Activate sets it from gDemoMode.
    lblDemoMode->setVisible(false);

    lblAddress = ctl::label(this, QStringLiteral("Address:"), 300, 1740, 1050, 300);
    cbxAddress = ctl::comboBox(this, QStringLiteral("cbxAddress"), 1410, 1710, 1200, 360, true);
    lblDateTime = ctl::label(this, QString(), 6600, 1740, 2700, 300);
    lblDateTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    fraModelInfo = ctl::frame(this, QStringLiteral("Model Info"), 240, 2190, kFormWidth - 480, 1560);
    // lblLabels holds the plain captions (indexes 0 to 3), which no code changes after this.
    lblLabels.add(0, ctl::label(fraModelInfo, QStringLiteral("Model I.D. #:"), 180, 330, 1950, 300));
    lblModelIDText = ctl::label(fraModelInfo, QString(), 2190, 330, 600, 300);
    lblModelType = ctl::label(fraModelInfo, QString(), 2850, 330, kFormWidth - 480 - 3000, 300);
    lblSoftVer = ctl::label(fraModelInfo, QStringLiteral("Software Version #:"), 180, 720, 1950, 300);
    lblSoftVerText = ctl::label(fraModelInfo, QString(), 2190, 720, 1800, 300);
    lblCommVer = ctl::label(fraModelInfo, QStringLiteral("Comm. Version #:"), 180, 1110, 1950, 300);
    lblCommVerText = ctl::label(fraModelInfo, QString(), 2190, 1110, 1800, 300);

    // Captions at cx, values at vx, one row every dy (twips).
    const int cx = 300, vx = 2400, y0 = 3930, dy = 390, cw = 2040, vw = 2250, h = 300;
    lblLabels.add(1, ctl::label(this, QStringLiteral("Process Value:"), cx, y0, cw, h));
    lblProcessValueText = ctl::label(this, QString(), vx, y0, vw, h);
    lblSetpoint = ctl::label(this, QStringLiteral("Setpoint  Value:"), cx, y0 + dy, cw, h);
    lblSetpointText = ctl::label(this, QString(), vx, y0 + dy, vw, h);
    lblMode = ctl::label(this, QStringLiteral("A/M Mode:"), cx, y0 + 2 * dy, cw, h);
    lblModeText = ctl::label(this, QString(), vx, y0 + 2 * dy, vw, h);
    lblLabels.add(2, ctl::label(this, QStringLiteral("Comm. Mode:"), cx, y0 + 3 * dy, cw, h));
    lblCommModeText = ctl::label(this, QString(), vx, y0 + 3 * dy, vw, h);
    lblAlm1Stat = ctl::label(this, QStringLiteral("Alarm 1 Output:"), cx, y0 + 4 * dy, cw, h);
    lblAlm1StatText = ctl::label(this, QString(), vx, y0 + 4 * dy, vw, h);
    lblAlm2Stat = ctl::label(this, QStringLiteral("Alarm 2 Output:"), cx, y0 + 5 * dy, cw, h);
    lblAlm2StatText = ctl::label(this, QString(), vx, y0 + 5 * dy, vw, h);
    // Only the value labels are bold, which sets them apart from their captions.
    for (QLabel* v : {lblProcessValueText, lblSetpointText, lblModeText, lblCommModeText, lblAlm1StatText,
                      lblAlm2StatText}) {
        QFont f = v->font();
        f.setBold(true);
        v->setFont(f);
    }

    lblLabels.add(3, ctl::label(this, QStringLiteral("Instrument Unit Errors"), 4950, y0, 4200, h));
    // Filled only by ShowUnitErrorsGroup0 and ShowUnitErrorLine, and emptied by ClearAllFields.
    lisUnitErrors = ctl::listBox(this, QString(), 4950, y0 + 330, 4350, 2010);

    // Shows the text of the last failed read. A read through readCleared that succeeds clears it
    // again.
    lblErrorMessageText = ctl::label(this, QString(), 240, 6450, kFormWidth - 480, 660);
    lblErrorMessageText->setWordWrap(true);
    lblErrorMessageText->setStyleSheet(QStringLiteral("color: #a00000"));

    cbxAddress->Click = [this] { cbxAddress_Click(); };
    // A typed address is a new choice as much as a picked one: nothing of the
    // instrument shown before may stand beside it.
    cbxAddress->Change = [this] { cbxAddress_Click(); };
    tmrPoll.setRoutine(QStringLiteral("frmStatus.tmrPoll_Timer"));
}

void FrmStatus::FillAddresses()
{
    // Refilling the list is no choice of the user's: the fields stay.
    const QSignalBlocker quiet(cbxAddress);
    // LoadedGroup records the group this list was built for, so Form_Activate refills it once the
    // group changes.
    FillAddressCombo(cbxAddress, gControllerGroup == 0, true);
    LoadedGroup = gControllerGroup;
}

void FrmStatus::Form_Load()
{
    // Nothing here may keep the screen from loading: a step that fails is
    // passed over and the next one runs.
    ctl::skipOnFailure([this] { FillAddresses(); });
    // Set again here in case FillAddresses failed before setting it, so activation does not keep
    // refilling for the same group.
    LoadedGroup = gControllerGroup;
    ctl::skipOnFailure([this] { ClearAllFields(); });
}

void FrmStatus::Form_Activate()
{
    lblDemoMode->setVisible(gDemoMode);
    if (gControllerGroup != LoadedGroup)
        FillAddresses();
    tmrPoll.setEnabled(true);
    // In demo mode the screen fills at once instead of after the first period. Live reads wait for
    // the timer.
    if (gDemoMode)
        tmrPoll.tick();
}

// Stops polling, so a screen that is not active sends no reads to the instrument.
void FrmStatus::Form_Deactivate() { tmrPoll.setEnabled(false); }

void FrmStatus::cbxAddress_Click() { ClearAllFields(); }

void FrmStatus::ClearAllFields()
{
    for (QLabel* l : {lblErrorMessageText, lblDateTime, lblModeText, lblCommModeText, lblAlm1StatText,
                      lblAlm2StatText, lblProcessValueText})
        l->clear();
    lisUnitErrors->Clear();
    // Zero is the no-error state that matches the empty list. A later error word or code of 0 then
    // leaves the list empty without rebuilding it, and any other value rebuilds it.
    LastErrorWord = 0;
    LastNatFlag = 0;
    for (QLabel* l : {lblSetpointText, lblModelIDText, lblModelType, lblSoftVerText, lblCommVerText})
        l->clear();
}

// tmrPoll_Timer takes 0 as no usable address and asks no instrument.
int FrmStatus::address() const { return AddressOrNone(gControllerGroup, cbxAddress->currentText()); }

void FrmStatus::ShowModel(float code)
{
    QString modelID, typeCaption, modelName;
    int modelIndex = 0;
    // Fills the ID, type caption and model name from the model register value for the current
    // group. modelIndex is not used here.
    ModelFromRegisterValue(gControllerGroup, code, modelID, typeCaption, modelIndex, modelName);
    lblModelIDText->setText(modelID);
    lblModelType->setText(modelName + QStringLiteral(", ") + typeCaption);
    // These models have no auto/manual mode.
    const bool hasMode = !isHiddenModeModel(modelID);
    lblMode->setVisible(hasMode);
    lblModeText->setVisible(hasMode);
}

void FrmStatus::ShowModes(int statusWord)
{
    // Bit 15 of the status word selects Manual (black) or Auto (green), and bit 14 selects Remote
    // or Local.
    if (BitState(15, float(statusWord))) {
        lblModeText->setText(QStringLiteral("Manual"));
        setTextColor(lblModeText, kBlack);
    } else {
        lblModeText->setText(QStringLiteral("Auto"));
        setTextColor(lblModeText, kAutoGreen);
    }
    lblCommModeText->setText(BitState(14, float(statusWord)) ? QStringLiteral("Remote") : QStringLiteral("Local"));
}

void FrmStatus::ShowAlarm(QLabel* text, bool on)
{
    text->setText(on ? QStringLiteral("ON") : QStringLiteral("OFF"));
    setTextColor(text, on ? kAlarmRed : kBlack);
}

// A zero divisor raises a runtime division error, which the tick's TickEnded handler does not
// catch. For example, raw 845 with divisor 10 shows 84.5 in the status word's format, followed by
// its unit.
void FrmStatus::ShowProcessValue(int raw, float divisor, const QString& formatText, const QString& unitText)
{
    if (divisor == 0)
        rt::raise(rt::ErrDivisionByZero);
    // The unit texts begin with their blank.
    lblProcessValueText->setText(rt::Format(float(raw) / divisor, formatText) + unitText);
}

void FrmStatus::ShowUnitErrorsGroup0(int errorWord, int natFlag)
{
    // Rebuilds only on a change, so the list is not cleared and refilled every second while the
    // error stays the same.
    if (errorWord == LastErrorWord && natFlag == LastNatFlag)
        return;
    LastErrorWord = errorWord;
    LastNatFlag = natFlag;
    lisUnitErrors->Clear();
    // A nonzero natFlag (the tick passes -1) puts the NAT line before the bit lines.
    if (natFlag)
        lisUnitErrors->AddItem(QString::fromLatin1(kNatText));
    for (const BitText& b : kGroup0Bits)
        if (BitState(b.bit, float(errorWord)))
            lisUnitErrors->AddItem(QString::fromLatin1(b.text));
}

void FrmStatus::ShowUnitErrorLine(int code, const QString& line)
{
    // Shares LastErrorWord with group 0. For group 1 it holds the derived code, so 8001H and 0
    // both count as code 0 and do not rebuild the list.
    if (code == LastErrorWord)
        return;
    LastErrorWord = code;
    lisUnitErrors->Clear();
    if (!line.isEmpty())
        lisUnitErrors->AddItem(line);
}

void FrmStatus::tmrPoll_Timer()
{
    // The clock is set before any read, so it keeps advancing even on ticks that fail.
    lblDateTime->setText(Clock::localNow().toString(u"MM/dd/yyyy HH:mm:ss"));
    if (gDemoMode) {
        DemoTick();
        return;
    }

    // The group and protocol are taken once, so every read of this tick uses the same pair even if
    // the globals change meanwhile.
    const int group = gControllerGroup;
    const QString protocol = gProtocolCode;
    QString errText;
    int errCode = 0;

    // One read; a failure shows its text and ends the tick, unless it is
    // "not available" and the caller takes that quietly.
    auto fail = [&] {
        lblErrorMessageText->setText(errText);
        throw TickEnded{};
    };
    // With quietIfMissing, an errCode of 2 returns with errCode still set, so the caller checks
    // errCode before using the value.
    auto read = [&](int reg, bool quietIfMissing = false) {
        float value = 0;
        ReadInstrumentRegister(group, protocol, errText, errCode, address(), reg, value);
        if (errCode == 2 && quietIfMissing)
            return value;
        if (errCode != 0)
            fail();
        return value;
    };
    // Clears the error line after a read succeeds, so an earlier tick's message goes as soon as
    // the instrument answers again.
    auto readCleared = [&](int reg, bool quietIfMissing = false) {
        const float v = read(reg, quietIfMissing);
        if (errCode == 0)
            lblErrorMessageText->clear();
        return v;
    };

    try {
        // A mistyped address is named as typed; no instrument is asked in its place.
        if (address() == 0) {
            errText = AddressRangeText(group, cbxAddress->currentText());
            fail();
        }
        // The model, process value, status word and error word are all read before the mode,
        // alarms and value are shown. A failure at any of them leaves those fields as they were.
        ShowModel(readCleared(kModelRegister));
        const int raw = rt::CInt(readCleared(kProcessValue));
        const int status = rt::CInt(readCleared(kStatusWord));
        float divisor = 0;
        QString formatText, unitText;
        int alarm1 = 0, alarm2 = 0;
        // Gives the divisor, display format, unit text and the two alarm flags that the status
        // word holds for this group.
        DecodeStatusWord(group, status, divisor, formatText, unitText, alarm1, alarm2);
        const int errorWord = rt::CInt(readCleared(kErrorWord));

        ShowModes(status);

        if (group == 0) {
            // An alarm output is on when its flag disagrees with bit 1 of its
            // mode (the mode inverts the output); a mode the instrument does
            // not have leaves the label as it was.
            const float mode1 = readCleared(kAlarm1Mode, true);
            // Guarded by errCode because a quiet errCode of 2 still reaches here. In that case the
            // label keeps its previous text.
            if (errCode == 0)
                ShowAlarm(lblAlm1StatText, (alarm1 != 0) != BitState(1, mode1));
            const float mode2 = readCleared(kAlarm2Mode, true);
            if (errCode == 0)
                ShowAlarm(lblAlm2StatText, (alarm2 != 0) != BitState(1, mode2));
        } else {
            ShowAlarm(lblAlm1StatText, alarm1 != 0);
            ShowAlarm(lblAlm2StatText, alarm2 != 0);
        }

        // Set to -1 or 0, and used only by the group 0 error list.
        const int natFlag = BitState(7, float(status)) ? -1 : 0;
        ShowProcessValue(raw, divisor, formatText, unitText);

        if (group == 0) {
            ShowUnitErrorsGroup0(errorWord, natFlag);
        } else if (group == 1) {
            // The error words 8002H..8007H carry the codes 2..7.
            const int pattern = errorWord & 0xFFFF;
            // For example, 8005H gives code 5 ("Sensor value exceeds range"). A status read as
            // -32763 is also 8005H after the mask. 8001H or 9000H give code 0, so no line is
            // shown.
            const int code = pattern >= 0x8002 && pattern <= 0x8007 ? pattern - 0x8000 : 0;
            ShowUnitErrorLine(code, QString::fromLatin1(kGroup1Codes[code]));
        } else {
            // Group 2 error words 1 to 7 index the table directly. Any other word, 0 included,
            // shows no line.
            const bool known = errorWord >= 1 && errorWord <= 7;
            ShowUnitErrorLine(errorWord, known ? QString::fromLatin1(kGroup2Codes[errorWord]) : QString());
        }

        {
            QString valueText, spUnit, spFormat;
            float value = 0, spDivisor = 0;
            int a1 = 0, a2 = 0;
            // An errCode of 2 means the instrument has no set point, so the set point caption and
            // value are hidden. Any other error ends the tick after the visibility is set.
            ReadProcessValue(group, protocol, errText, errCode, address(), kSetPoint, valueText, spUnit, spFormat,
                             value, spDivisor, a1, a2);
            const bool hasSetPoint = errCode != 2;
            lblSetpoint->setVisible(hasSetPoint);
            lblSetpointText->setVisible(hasSetPoint);
            if (hasSetPoint) {
                if (errCode != 0)
                    fail();
                lblSetpointText->setText(valueText + spUnit);
            }
        }

        // The Z protocol reads the versions through Zarn Link commands and the R protocol reads
        // them as registers. Any other group 0 protocol leaves the version fields untouched.
        if (group == 0 && protocol == QLatin1String("Z")) {
            lblCommVer->setVisible(true);
            auto zarnText = [&](int cmd, int reg) {
                QString valueText, zUnit, zFormat;
                float value = 0, zDivisor = 0, zRaw = 0;
                int a1 = 0, a2 = 0;
                QByteArray reply;
                ZarnLinkRead(errText, errCode, address(), cmd, valueText, zUnit, zFormat, value, zDivisor, a1, a2,
                             reg, reply, zRaw);
                if (errCode != 0)
                    fail();
                return valueText;
            };
            lblCommVerText->setText(zarnText(kZarnCommVersionCmd, kCommVersion));
            const QString soft = zarnText(kZarnSoftVersionCmd, kSoftVersion);
            // Splits the reply text into three pairs joined by blanks, so "abcdef" shows as "ab cd
            // ef".
            lblSoftVerText->setText(soft.mid(0, 2) + QLatin1Char(' ') + soft.mid(2, 2) + QLatin1Char(' ') +
                                    soft.mid(4, 2));
        } else if (group == 0 && protocol == QLatin1String("R")) {
            lblCommVer->setVisible(true);
            // Uses read, not readCleared, so these reads fail the tick as usual but leave the
            // error line as it is.
            lblCommVerText->setText(VersionText(read(kCommVersion), QStringLiteral(" ")));
            lblSoftVerText->setText(VersionText(read(kSoftVersion), QStringLiteral(" ")));
        } else if (group != 0) {
            lblCommVer->setVisible(false);
            // Other groups show a dotted version and hide the comm version caption.
            lblSoftVerText->setText(VersionText(read(kSoftVersion), QStringLiteral(".")));
        }
    } catch (const TickEnded&) {
    }
}

void FrmStatus::DemoTick()
{
    const int group = gControllerGroup;
    lblErrorMessageText->clear();
    // Demo ticks read nothing. Units and format still come from DecodeStatusWord for the selected
    // group.
    ShowModel(kDemoModel);

    // Rnd is below 1, so the process value is rounded from 84 to under 87, which gives a slightly
    // varying reading.
    const int raw = rt::CInt(84 + 3 * rt::Rnd());
    float divisor = 0;
    QString formatText, unitText;
    int alarm1 = 0, alarm2 = 0;
    DecodeStatusWord(group, kDemoStatusWord, divisor, formatText, unitText, alarm1, alarm2);
    ShowModes(kDemoStatusWord);
    // The alarm flags are shown directly, without the group 0 mode check that live ticks apply.
    ShowAlarm(lblAlm1StatText, alarm1 != 0);
    ShowAlarm(lblAlm2StatText, alarm2 != 0);

    const int natFlag = BitState(7, float(kDemoStatusWord)) ? -1 : 0;
    ShowProcessValue(raw, divisor, formatText, unitText);
    // The group 0 error list is used for every group in demo mode.
    ShowUnitErrorsGroup0(kDemoErrorWord, natFlag);

    formatText = QStringLiteral("#,###,###,##0");
    lblSetpoint->setVisible(true);
    lblSetpointText->setVisible(true);
    // The set point gets its own fixed format but the unit from the demo status word.
    lblSetpointText->setText(rt::Format(kDemoSetPoint, formatText) + unitText);

    lblSoftVerText->setText(VersionText(kDemoSoftVersion, QStringLiteral(" ")));
    lblCommVerText->setText(VersionText(kDemoCommVersion, QStringLiteral(" ")));
    lblCommVer->setVisible(group == 0);
}

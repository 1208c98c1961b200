/*
 * Runs the system monitor child window, a fixed grid of kRows rows, each with a list that chooses
 * an instrument, plus its temperature, set point, alarm labels and ramp/soak buttons and lamp. A
 * 50 ms timer calls tmrPoll_Timer, which decides from the global last-poll times and intervals
 * whether process-value or set point reads are due. It then calls pollRow for each row and yields
 * to the event loop between rows. pollRow parses the row's list text into a RowTarget, reads
 * through the shared instrument routines and reports on the main window's error line. Set point
 * boxes turn yellow when edited and are sent on Enter. Change All and the ramp commands write
 * registers, set gLastSPPollTime to kPollNow and wait, while gMonitorBusy marks text that code
 * sets so the change handlers do not treat it as an edit.
 */
#include "monitor/frmMonitor.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QScopedValueRollback>

#include "config/frmConfig.h"
#include "core/dispatch.h"
#include "core/helpers.h"
#include "core/state.h"
#include "monitor/logging_format.h"
#include "monitor/mdiMonitor.h"
#include "platform/builders.h"
#include "platform/clock.h"
#include "platform/fitting.h"
#include "platform/msgbox.h"
#include "platform/runtime.h"
#include "platform/twips.h"
#include "shell/frmMain.h"

using namespace modZarn;
using monitor::kRows;
using monitor::ParseLabel;
using monitor::RowTarget;

namespace {

// Colours as &HBBGGRR.
constexpr quint32 kGrey = 0xC0C0C0;
// Read in the stated &HBBGGRR order, kCyan 0xFFFF00 has blue FF, green FF and red 00.
constexpr quint32 kLightYellow = 0xC0FFFF;
constexpr quint32 kLightOrange = 0x80C0FF;
constexpr quint32 kButtonGreen = 0x00C000;
constexpr quint32 kCyan = 0xFFFF00;

// The register numbers written by the set point and ramp commands; the reads in pollRow and
// readAlarmModes use further literal registers.
constexpr int kSetpointRegister = 258;
constexpr int kRunRegister = 786;
constexpr int kHoldRegister = 789;
// kRowWait is passed to Clock::wait after a one-row ramp command; kAllWait after the all-rows ramp
// commands and after Change All.
constexpr double kRowWait = 0.8;
constexpr double kAllWait = 0.7;

// A Yes/No question whose second button, No, is the default, so pressing Enter alone declines.
constexpr int kConfirm = mb::YesNo | mb::Question | mb::DefaultButton2;

const QString kHeading = QStringLiteral(
    "Num    Err        Address           Name                                Temperature   Setpoint Value  AL1    AL2");

// The heading places its words over their columns with runs of blanks, so
// it lines up only in a font whose blanks and letters keep the proportions
// it was written for. The font is narrowed until the last word, "AL2",
// stands over its column at 6720 twips and the whole line fits its label.
void FitHeading(QLabel* heading)
{
    const QString text = heading->text();
    const QString lastWord = QStringLiteral("AL2");
    // The room is measured from the label's own left edge. With the label at 120 twips, AL2 may
    // begin at most tw::px(6720) minus that x.
    const int room = tw::px(6720) - heading->x();
    QFont f = heading->font();
    // The stretch falls one percent per step from 100 to 51. If neither test ever passes, the font
    // keeps stretch 51.
    for (int stretch = 100; stretch > 50; --stretch) {
        f.setStretch(stretch);
        const QFontMetrics fm(f);
        // Both tests must hold: the text before the last AL2 fits the room, and the whole line
        // fits the label's width.
        if (fm.horizontalAdvance(text.left(text.lastIndexOf(lastWord))) <= room &&
            fm.horizontalAdvance(text) <= heading->width())
            break;
    }
    heading->setFont(f);
}

// The rows' lists use a fixed-pitch font, so that the columns of the labels
// line up, at the largest size (up to 8 points) at which the longest label,
// three address columns, protocol, group, blanks and a 21-character name,
// is read whole in the closed list.
QFont RowListFont(const QComboBox* list)
{
    QFont fixed(QStringLiteral("Courier New"));
    fixed.setStyleHint(QFont::TypeWriter);
    // Twenty-eight W characters measure as wide as the longest label: 7 columns before the name
    // and 21 for it.
    const QString longest(7 + 21, QLatin1Char('W'));
    const int room = ctl::listTextRoom(list);
    // Sizes 8, 7.5 and so on down to 5.5 are tried, and the first that fits is kept. If none fits,
    // the font stays at 5.5 points.
    for (double size = 8; size > 5; size -= 0.5) {
        fixed.setPointSizeF(size);
        if (QFontMetrics(fixed).horizontalAdvance(longest) <= room)
            break;
    }
    return fixed;
}

// A yellow background marks a box the user has edited but not yet sent. The poll and the key and
// focus handlers all test for it here.
bool IsYellow(const QWidget* w) { return ctl::backColor(w) == color::Yellow; }

// The window shows a colour just set before the next exchange blocks it.
void Paint(QWidget* w) { w->repaint(); }

// Moves the focus on as a Tab keystroke in `from` would.
void TabFrom(QWidget* from)
{
    // The press is sent straight to `from`, so that widget's own focus handling picks the next
    // control. No key release follows it.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(from, &tab);
}

void SetErrorLine(const QString& errText)
{
    // The error line belongs to the main window, so every polled row reports there and not in this
    // window.
    QLabel* line = frmMain().lblErrorMessageText;
    line->setText(logfmt::ErrorLineText(errText));
    Paint(line);
}

} // namespace

// ---- the ramp/soak commands ----

struct FrmMonitor::RampCommand {
    // One ramp command: two register writes done in order, the messages for a failure at either
    // write, the question for the all-rows form, and the button array whose visibility rampAll
    // checks.
    int firstRegister;
    float firstValue;
    int secondRegister;
    float secondValue;
    QString title;
    QString firstFailed;
    QString secondFailed;
    QString confirmTitle;
    QString confirmText;
    ControlArray<CommandButton> FrmMonitor::*button;
};

// The function-local statics are built on the first call and returned by reference, so a caller
// may keep the reference.
const FrmMonitor::RampCommand& FrmMonitor::rampCommand(Ramp kind)
{
    // Hold puts the programme into hold before it makes sure it runs; On and
    // Off set the run state first and then take it out of hold.
    static const RampCommand on{
        kRunRegister, 1, kHoldRegister, 0, QStringLiteral("Program Set On Communications Error"),
        QStringLiteral("The command to turn on the ramp/soak program did not occur due to communications Error >"),
        QStringLiteral("The command to turn on the ramp/soak program and take it out of hold did not occur due to "
                       "communications Error >"),
        QStringLiteral("Confirm Start All Ramp/Soak Programs"),
        QStringLiteral("Are you sure you wish to start all ramp/soak programs ?"), &FrmMonitor::cmdRampOn};
    static const RampCommand hold{
        kHoldRegister, 1, kRunRegister, 1, QStringLiteral("Program Hold Communications Error"),
        QStringLiteral("The command to turn the program hold on failed due to a write communications Error >"),
        QStringLiteral("The command to turn the program hold on failed during program set on command due to a "
                       "write communications Error >"),
        QStringLiteral("Confirm Hold All Ramp/Soak Programs"),
        QStringLiteral("Are you sure you wish to hold all ramp/soak programs ?"), &FrmMonitor::cmdRampHold};
    static const RampCommand off{
        kRunRegister, 0, kHoldRegister, 0, QStringLiteral("Program Set Off Communications Error"),
        QStringLiteral("The command to turn off the ramp/soak program did not occur due to communications Error >"),
        QStringLiteral("The command to turn off the ramp/soak program and take it out of hold did not occur due "
                       "to communications Error >"),
        QStringLiteral("Confirm Stop All Ramp/Soak Programs"),
        QStringLiteral("Are you sure you wish to stop all ramp/soak programs ?"), &FrmMonitor::cmdRampOff};
    switch (kind) {
    case Ramp::On: return on;
    case Ramp::Hold: return hold;
    // Ramp::Off and any other value give the off command.
    default: return off;
    }
}

// ---- the window ----

FrmMonitor::FrmMonitor() : tmrPoll(50, [this] { tmrPoll_Timer(); }, this)
{
    setObjectName(QStringLiteral("frmMonitor"));
    setWindowTitle(QStringLiteral("System Monitor"));
    tmrPoll.setRoutine(QStringLiteral("frmMonitor.tmrPoll_Timer"));
    // The twips layout is made for a small dialog font.
    QFont small = font();
    small.setPointSize(8);
    setFont(small);

    lblChangeAll = ctl::label(this, QStringLiteral("Change All Setpoint:"), 3600, 150, 1560, 255);
    txtChangeAll = ctl::textBox(this, QStringLiteral("txtChangeAll"), 5160, 120, 975, 315);
    // The top row's buttons, each in its colour. The window sits inside its
    // parent: the boxes name the child's routines.
    const struct {
        CommandButton* FrmMonitor::*member;
        const char* name;
        const char* caption;
        quint32 colour;
        int left, top, width, height;
        void (FrmMonitor::*click)();
    } buttons[] = {
        {&FrmMonitor::cmdChangeAll, "cmdChangeAll", "Change All", kLightOrange, 6240, 120, 900, 315,
         &FrmMonitor::cmdChangeAll_Click},
        {&FrmMonitor::cmdStartAll, "cmdStartAll", "Start All Ramps", kButtonGreen, 7200, 0, 1275, 240,
         &FrmMonitor::cmdStartAll_Click},
        {&FrmMonitor::cmdStopAll, "cmdStopAll", "Stop All Ramps", color::Red, 7200, 240, 1275, 240,
         &FrmMonitor::cmdStopAll_Click},
        {&FrmMonitor::cmdHoldAll, "cmdHoldAll", "Hold All", color::Yellow, 8520, 0, 495, 495,
         &FrmMonitor::cmdHoldAll_Click},
    };
    // Each entry creates its button, colours it, wires its click under the routine name
    // frmMonitor.<name>_Click and stores it through the member pointer. The font lines below rely
    // on cmdStartAll and cmdStopAll being set by this loop.
    for (const auto& b : buttons) {
        CommandButton* w = ctl::button(this, QLatin1String(b.name), QLatin1String(b.caption), b.left, b.top, b.width,
                                       b.height);
        ctl::setBackColor(w, b.colour);
        ctl::on(w, &QPushButton::clicked, QStringLiteral("frmMonitor.") + QLatin1String(b.name) + QStringLiteral("_Click"),
                [this, click = b.click] { (this->*click)(); });
        this->*b.member = w;
    }
    // These captions fit their places only in a smaller font.
    QFont tiny = small;
    tiny.setPointSize(7);
    cmdStartAll->setFont(tiny);
    cmdStopAll->setFont(tiny);
    lblChangeAll->setFont(tiny);
    // FitHeading measures with the label's font and its position, so it runs once the label is
    // made at its final place.
    lblHeading = ctl::label(this, kHeading, 120, 480, 7320, 255);
    FitHeading(lblHeading);
    lblRampSoak = ctl::label(this, QStringLiteral("Ramp/Soak"), 7440, 480, 1200, 255);

    // The eleven row arrays come from one layout table.
    auto build = [this](auto& array, const char* name) {
        array.setName(QString::fromLatin1(name));
        array.build(this, monitor::ColumnTable(monitor::Column(name)));
    };
    build(lblNum, "lblNum");
    build(shpPoll, "shpPoll");
    build(cbxControl, "cbxControl");
    build(lblTempText, "lblTempText");
    build(txtSVText, "txtSVText");
    build(lblAlm1StatText, "lblAlm1StatText");
    build(lblAlm2StatText, "lblAlm2StatText");
    build(cmdRampCfg, "cmdRampCfg");
    build(cmdRampOn, "cmdRampOn");
    build(cmdRampHold, "cmdRampHold");
    build(cmdRampOff, "cmdRampOff");
    build(shpRampSoak, "shpRampSoak");

    // The font is measured on row 0's list only and then given to every row.
    const QFont fixed = RowListFont(cbxControl(0));
    for (int r = 0; r < kRows; ++r) {
        cbxControl(r)->setFont(fixed);
        for (Shape* s : {shpPoll(r), shpRampSoak(r)}) {
            s->setKind(Shape::Circle);
            s->setFillColor(kGrey);
        }
        ctl::setBackColor(lblTempText(r), kLightYellow);
        ctl::setBackColor(txtSVText(r), color::White);
        ctl::setBackColor(cmdRampCfg(r), kCyan);
        ctl::setBackColor(cmdRampOn(r), kButtonGreen);
        ctl::setBackColor(cmdRampHold(r), color::Yellow);
        ctl::setBackColor(cmdRampOff(r), color::Red);
        // The ramp controls start hidden. readRampState shows them once a read of the run register
        // succeeds.
        setRampVisible(r, false);
    }
    ctl::setBackColor(txtChangeAll, color::White);

    // Each array handler receives the row index of the control that raised the event.
    cbxControl.wire(ctl::clickEvents([this](int i) { cbxControl_Click(i); }));
    cmdRampCfg.wire(ctl::clickEvents([this](int i) { cmdRampCfg_Click(i); }));
    cmdRampOn.wire(ctl::clickEvents([this](int i) { cmdRampOn_Click(i); }));
    cmdRampHold.wire(ctl::clickEvents([this](int i) { cmdRampHold_Click(i); }));
    cmdRampOff.wire(ctl::clickEvents([this](int i) { cmdRampOff_Click(i); }));
    ControlArray<TextBox>::Events sv;
    sv.Change = [this](int i) { txtSVText_Change(i); };
    sv.GotFocus = [this](int i) { txtSVText_GotFocus(i); };
    sv.LostFocus = [this](int i) { txtSVText_LostFocus(i); };
    // The key code is passed by reference: txtSVText_KeyPress sets it to 0 to consume Enter.
    sv.KeyPress = [this](int i, int& k) { txtSVText_KeyPress(i, k); };
    txtSVText.wire(sv);

    txtChangeAll->Change = [this] { txtChangeAll_Change(); };
    txtChangeAll->GotFocus = [this] { txtChangeAll_GotFocus(); };
}

void FrmMonitor::Form_Load()
{
    // Held at its full height inside the parent, which scrolls over it.
    setMinimumSize(tw::px(9045), tw::px(15300));
    resize(minimumSize());
}

// Closing is refused: cancel = 1 keeps this window, and its parent is hidden instead, so the rows
// and their entries remain for the next showing.
void FrmMonitor::Form_Unload(int& cancel)
{
    cancel = 1;
    mdiMonitor().Hide();
}

// Every message box of this window is owned by the parent window, not by this child.
int FrmMonitor::box(const QString& text, int style, const QString& title)
{
    return mb::MsgBox(text, style, title, &mdiMonitor());
}

void FrmMonitor::noInstrument()
{
    box(QStringLiteral("There is no instrument defined for this row.  Select an instrument first."), mb::Exclamation,
        QStringLiteral("No Instrument Defined"));
}

// The four ramp buttons and the ramp lamp of row r are always shown or hidden together.
void FrmMonitor::setRampVisible(int r, bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{cmdRampCfg(r), cmdRampOn(r), cmdRampHold(r), cmdRampOff(r),
                                                      shpRampSoak(r)})
        w->setVisible(on);
}

// ---- rows ----

void FrmMonitor::ClearRows()
{
    // Every list holds all instruments in gInstruments order, with the empty label last.
    // RestoreRows relies on that order to turn an instrument index into a list position.
    for (int r = 0; r < kRows; ++r) {
        ComboBox* list = cbxControl(r);
        list->Clear();
        for (const InstrumentRecord& rec : gInstruments)
            list->AddItem(InstrumentLabel(rec));
        list->AddItem(monitor::kEmptyLabel);
    }
    txtChangeAll->setText(QString());
    for (int r = 0; r < kRows; ++r) {
        // The index -1 leaves each list with no choice; RestoreRows sets the choices afterwards.
        cbxControl(r)->setListIndex(-1);
        lblTempText(r)->clear();
        // The text is cleared before the colour is set back to white, because the change handler
        // turns the box yellow when gMonitorBusy is not set.
        txtSVText(r)->setText(QString());
        ctl::setBackColor(txtSVText(r), color::White);
        lblAlm1StatText(r)->clear();
        lblAlm2StatText(r)->clear();
        setRampVisible(r, false);
    }
}

void FrmMonitor::RestoreRows(const QStringList& stored)
{
    for (int r = 0; r < kRows; ++r) {
        ComboBox* list = cbxControl(r);
        // When InstrumentOfLabel gives a negative index, the row falls back to the last entry.
        const int k = monitor::InstrumentOfLabel(stored.value(r));
        list->setListIndex(k >= 0 ? k : list->ListCount() - 1); // the empty row is listed last
        list->setToolTip(list->Text());
    }
}

// The lists' texts in row order, the same form that RestoreRows takes back.
QStringList FrmMonitor::RowTexts() const
{
    QStringList rows;
    for (int r = 0; r < kRows; ++r)
        rows << cbxControl(r)->Text();
    return rows;
}

void FrmMonitor::cbxControl_Click(int index)
{
    // The handler does nothing while code is filling fields under gMonitorBusy. The scoped flag
    // also keeps it from running again inside itself.
    if (gMonitorBusy)
        return;
    const QScopedValueRollback busy(gMonitorBusy, true);
    lblTempText(index)->clear();
    txtSVText(index)->setText(QString());
    // A scale of 0 blocks set point sends for this row until a poll reads the new instrument's
    // scale. Alarm modes of 0 make showAlarm blank the labels.
    RowScale[index] = 0;
    Alm1Mode[index] = 0;
    Alm2Mode[index] = 0;
    for (QLabel* l : {lblAlm1StatText(index), lblAlm2StatText(index)}) {
        l->clear();
        ctl::setBackColor(l, color::ButtonFace);
    }
    shpPoll(index)->setFillColor(color::ButtonFace);
    setRampVisible(index, false);
    shpRampSoak(index)->setFillColor(color::ButtonFace);
    cbxControl(index)->setToolTip(cbxControl(index)->Text());
    gLastPVPollTime = kPollNow;
    gLastSPPollTime = kPollNow;
}

// ---- the poll ----

void FrmMonitor::tmrPoll_Timer()
{
    // A tick that comes while a pass waits in its per-row yield is skipped:
    // the running pass already serves whatever is due.
    if (passRunning_)
        return;
    // A poll is due when its interval is positive and at least that many seconds have passed; an
    // interval of 0 or less turns that poll off. The time is taken before the pass runs, so the
    // pass's own length counts toward the next interval.
    const bool pvDue = gPVPollSeconds > 0 && float(ElapsedSeconds(gLastPVPollTime)) >= gPVPollSeconds;
    if (pvDue)
        gLastPVPollTime = Clock::timer();
    const bool spDue = gSPPollSeconds > 0 && float(ElapsedSeconds(gLastSPPollTime)) >= gSPPollSeconds;
    if (spDue)
        gLastSPPollTime = Clock::timer();
    if (!pvDue && !spDue)
        return;

    // passRunning_ is put back when the pass ends, also when it ends by an exception.
    const QScopedValueRollback running(passRunning_, true);
    int errCode = 0;
    QString errText;
    // errCode and errText are shared by reference with every pollRow call of this pass.
    for (int r = 0; r < kRows; ++r) {
        pollRow(r, pvDue, spDue, errCode, errText);
        // The window stays usable during a pass: commands, row changes and
        // window switches run here, with their own boxes and questions.
        {
            const mb::TickScope yielded(mb::TickScope::Yield);
            QCoreApplication::processEvents();
        }
        // The flag is checked after each row's yield, so a stop asked for by an event handled
        // there ends the pass before the next row.
        if (gMonitorStop)
            break;
    }
}

void FrmMonitor::pollRow(int r, bool pvDue, bool spDue, int& errCode, QString& errText)
{
    // An address of 0 means the label names no instrument, and such a row reads nothing.
    const RowTarget t = ParseLabel(cbxControl(r)->Text());
    // Records whether any read was tried in this pass; below, it decides whether the row reports
    // to the error line.
    bool read = false;
    // A read whose value came but not its scale: in group 0 (the status word
    // gives the decimal places) the read has failed, whatever the code; in
    // groups 1 and 2 the value stands and the failure is kept, to be told at
    // the row's end unless a later read of the row fails.
    bool scaleFailed = false;
    int keptCode = 0;
    QString keptText;
    if (t.address != 0) {
        shpPoll(r)->setFillColor(color::Green);
        Paint(shpPoll(r));
        QString valueText, unitText, formatText;
        float value = 0, divisor = 0;
        int alarm1 = 0, alarm2 = 0;
        // True when the value came; its alarm flags too when `flagsRead`.
        bool flagsRead = true;
        // Returns true when the value can be shown. A success, or a failure at the requested
        // register itself, returns at once. A failure at any other register is a scale failure: it
        // is final outside groups 1 and 2, and in those groups it is kept and then cleared.
        const auto readValue = [&](int reg) {
            int failedRegister = 0;
            ReadProcessValue(t.group, t.protocol, errText, errCode, t.address, reg, valueText, unitText, formatText,
                             value, divisor, alarm1, alarm2, failedRegister);
            // Set from the raw code, so in groups 1 and 2 a kept scale failure still leaves
            // flagsRead false even though the value is shown.
            flagsRead = errCode == 0;
            if (errCode == 0 || failedRegister == reg)
                return errCode == 0;
            if (t.group != 1 && t.group != 2) {
                scaleFailed = true;
                return false;
            }
            // Only the row's first kept failure is remembered; later ones are dropped.
            if (keptCode == 0) {
                keptCode = errCode;
                keptText = errText;
            }
            errCode = 0;
            errText.clear();
            return true;
        };
        // The lambda is called at once, so a failed step can end the row's reads with a plain
        // return and still reach the reporting below.
        [&] {
            if (pvDue) {
                read = true;
                if (!readValue(2))
                    return;
                lblTempText(r)->setText(valueText + QLatin1Char(' ') + unitText);
                // Alarm flags that were not read leave the labels as they were.
                if (flagsRead) {
                    showAlarm(lblAlm1StatText(r), Alm1Mode[r], alarm1);
                    showAlarm(lblAlm2StatText(r), Alm2Mode[r], alarm2);
                }
            }
            // A yellow box is being edited: its text is not overwritten, and its set point, alarm
            // modes and ramp state are not read in this pass.
            if (!spDue || IsYellow(txtSVText(r)))
                return;
            read = true;
            const bool gotSetpoint = readValue(257);
            // A set point failure with code 2 and no scale failure is "not available". The shown
            // text stays, but the alarm modes and ramp state are still read.
            if (!gotSetpoint && (errCode != 2 || scaleFailed))
                return;
            if (gotSetpoint) {
                // Shown by code: no edit of the user's.
                const QScopedValueRollback busy(gMonitorBusy, true);
                const QString shown = valueText + QLatin1Char(' ') + unitText;
                txtSVText(r)->setText(shown);
                ctl::setBackColor(txtSVText(r), color::White);
                // The divisor that came with the set point is kept. Both set point senders require
                // it to be above 0.
                RowScale[r] = divisor;
                // Row 0's set point also fills Change All, unless the user is editing that box.
                if (r == 0 && !IsYellow(txtChangeAll)) {
                    txtChangeAll->setText(shown);
                    ctl::setBackColor(txtChangeAll, color::White);
                }
            }
            readAlarmModes(r, t, errCode, errText);
            if (errCode != 0)
                return;
            readRampState(r, t, errCode, errText);
        }();
    }

    // A row that read nothing (empty, or only its set point due while the
    // user edits it) leaves the error line alone and its lamp at rest.
    if (!read) {
        shpPoll(r)->setFillColor(color::ButtonFace);
        return;
    }
    // "Not available" is only a register the instrument does not have.
    bool failed = errCode != 0 && (errCode != 2 || scaleFailed);
    // A kept scale failure is reported when nothing worse happened. For example, in group 1 a
    // value read whose scale register failed shows the value and still turns the lamp red.
    if (!failed && keptCode != 0) {
        errCode = keptCode;
        errText = keptText;
        failed = true;
    }
    // A code 2 alone is no fault, so its text is dropped before the error line is written.
    if (!failed && errCode == 2)
        errText.clear();
    shpPoll(r)->setFillColor(failed ? color::Red : color::ButtonFace);
    SetErrorLine(errText);
}

// Mode 0 blanks the label. Mode 1 counts a clear flag as ON, and any other mode counts a set flag
// as ON. For example, mode 1 with flag 0 shows ON on red.
void FrmMonitor::showAlarm(QLabel* label, int mode, int flag)
{
    const bool set = flag != 0;
    if (mode == 0) {
        label->clear();
        ctl::setBackColor(label, color::ButtonFace);
        return;
    }
    const bool on = mode == 1 ? !set : set;
    label->setText(on ? QStringLiteral("ON") : QStringLiteral("OFF"));
    ctl::setBackColor(label, on ? color::Red : color::ButtonFace);
}

void FrmMonitor::readAlarmModes(int r, const RowTarget& t, int& errCode, QString& errText)
{
    // Groups 1 and 2 use mode 2 without any read. Groups other than 0, 1 and 2 leave the modes as
    // they were.
    if (t.group == 1 || t.group == 2) {
        Alm1Mode[r] = Alm2Mode[r] = 2;
        return;
    }
    if (t.group != 0)
        return;
    // Alarm 1's mode comes from register 799 and alarm 2's from 801. Mode 1 is chosen when
    // BitState(1, …) holds for the rounded value, otherwise mode 2.
    const std::pair<int, int*> modes[] = {{799, &Alm1Mode[r]}, {801, &Alm2Mode[r]}};
    for (const auto& [reg, mode] : modes) {
        float value = 0;
        ReadInstrumentRegister(t.group, t.protocol, errText, errCode, t.address, reg, value);
        // Code 2 ends the reads without an error. The mode of this register, and of any after it,
        // keeps its last value.
        if (errCode == 2) {
            errCode = 0;
            return;
        }
        if (errCode != 0)
            return;
        *mode = BitState(1, float(rt::RoundHalfEven(value))) ? 1 : 2;
    }
}

void FrmMonitor::readRampState(int r, const RowTarget& t, int& errCode, QString& errText)
{
    // held is read only while the program runs; otherwise it stays 0.
    float running = 0, held = 0;
    ReadInstrumentRegister(t.group, t.protocol, errText, errCode, t.address, kRunRegister, running);
    if (errCode == 0 && running != 0) {
        // A failed hold read counts as not held; its text still reaches the
        // error line, but the row's lamp stays at rest.
        int heldCode = 0;
        ReadInstrumentRegister(t.group, t.protocol, errText, heldCode, t.address, kHoldRegister, held);
        if (heldCode != 0)
            held = 0;
    }
    // An error other than code 2 leaves the ramp controls as they were and passes errCode back to
    // pollRow.
    if (errCode == 0) {
        setRampVisible(r, true);
        // Hold wins over run. Running 1 and held 1 gives yellow, running 1 and held 0 gives green,
        // and running 0 gives button face.
        shpRampSoak(r)->setFillColor(held != 0 ? color::Yellow : running != 0 ? color::Green : color::ButtonFace);
    } else if (errCode == 2) {
        // An instrument without a ramp/soak programme is a good row: its
        // refusal is no error for the line.
        setRampVisible(r, false);
        errCode = 0;
        errText.clear();
    }
}

// ---- set points ----

void FrmMonitor::txtSVText_Change(int index)
{
    // Only user edits turn the box yellow: text set by code runs under gMonitorBusy and keeps its
    // colour.
    if (!gMonitorBusy)
        ctl::setBackColor(txtSVText(index), color::Yellow);
}

void FrmMonitor::txtSVText_GotFocus(int index) { txtSVText(index)->selectAll(); }

void FrmMonitor::refuseTyped(QWidget* target, const QString& text)
{
    ctl::setBackColor(target, color::Red);
    box(text, mb::Exclamation, QStringLiteral("Invalid Setpoint Value"));
}

namespace {
const QString kUnreadable = QStringLiteral(
    "The Setpoint Value is not a number.  Enter the value as digits with an optional decimal point and press enter "
    "to send it.");
QString NotSendable(const QString& address, const monitor::SetpointFit& fit)
{
    return QStringLiteral("The Setpoint Value was not sent to the instrument at address ") + address
        + QStringLiteral(" because ") + monitor::SetpointReason(fit) + u'.';
}
} // namespace

// Only Enter (13) acts; the key is consumed, and a yellow box is checked and sent. The focus then
// moves on as with Tab, except when the row has no instrument.
void FrmMonitor::txtSVText_KeyPress(int index, int& keyAscii)
{
    if (keyAscii != 13)
        return;
    keyAscii = 0;
    TextBox* sv = txtSVText(index);
    if (IsYellow(sv)) {
        double typed = 0;
        monitor::SetpointFit fit;
        if (sv->Text().isEmpty()) {
            ctl::setBackColor(sv, color::White);
        } else if (RowScale[index] <= 0) {
            ctl::setBackColor(sv, color::Red);
            box(QStringLiteral("The Setpoint Value cannot be sent to the instrument because communications has not "
                               "been established with the instrument in order to obtain the current decimal point "
                               "setting."),
                mb::Exclamation, QStringLiteral("Cannot Send Setpoint Value"));
        } else if (const RowTarget t = ParseLabel(cbxControl(index)->Text()); t.address == 0) {
            // Red shows while the message box is open. Afterwards the box is white and is emptied
            // under gMonitorBusy, so the change handler does not turn it yellow again.
            ctl::setBackColor(sv, color::Red);
            noInstrument();
            ctl::setBackColor(sv, color::White);
            const QScopedValueRollback busy(gMonitorBusy, true);
            sv->setText(QString());
            return;
        } else if (!monitor::ReadSetpointText(sv->Text(), typed)) {
            refuseTyped(sv, kUnreadable);
        } else if (fit = monitor::FitSetpoint(typed, RowScale[index], t, kSetpointRegister);
                   fit.kind != monitor::SetpointFit::Fits) {
            refuseTyped(sv, NotSendable(AddressToText(t.group, t.address), fit));
        } else {
            QString errText;
            int errCode = 0;
            WriteInstrumentRegister(t.group, t.protocol, errText, errCode, t.address, kSetpointRegister, fit.value);
            if (errCode != 0) {
                ctl::setBackColor(sv, color::Red);
                box(QStringLiteral("Setpoint Value not sent due to communications Error >") + errText +
                        QStringLiteral(". "),
                    mb::Exclamation, QStringLiteral("Send Setpoint Value Communications Error"));
            } else {
                // Green stays until a later set point read replaces the text and sets the box
                // white.
                ctl::setBackColor(sv, color::Green);
            }
        }
    }
    TabFrom(sv);
}

void FrmMonitor::txtSVText_LostFocus(int index)
{
    if (gMonitorBusy || !IsYellow(txtSVText(index)))
        return;
    // The box is no longer yellow, so the next set point read overwrites the typed text with the
    // instrument's value; the typed value is never sent.
    ctl::setBackColor(txtSVText(index), color::Red);
    box(QStringLiteral("Warning: Setpoint Value field was modified but Enter was not pressed to send the change to "
                       "the instrument.  Re-enter the value and press enter to save it."),
        mb::Information, QStringLiteral("Setpoint Value Not Sent"));
    gLastSPPollTime = kPollNow;
}

void FrmMonitor::txtChangeAll_Change()
{
    if (!gMonitorBusy)
        ctl::setBackColor(txtChangeAll, color::Yellow);
}

void FrmMonitor::txtChangeAll_GotFocus() { txtChangeAll->selectAll(); }

// The typed value is read and confirmed once, then fitted and written row by row. Rows without an
// instrument are skipped silently, and rows without a scale are reported and skipped.
void FrmMonitor::cmdChangeAll_Click()
{
    if (txtChangeAll->Text().isEmpty()) {
        ctl::setBackColor(txtChangeAll, color::White);
        return;
    }
    double typed = 0;
    if (!monitor::ReadSetpointText(txtChangeAll->Text(), typed)) {
        refuseTyped(txtChangeAll, kUnreadable);
        return;
    }
    if (box(QStringLiteral("Are you sure you wish to change all the instrument setpoints to ") + rt::CStr(typed) +
                QStringLiteral(" ?"),
            kConfirm, QStringLiteral("Confirm Change All Setpoints")) == mb::No) {
        ctl::setBackColor(txtChangeAll, color::White);
        return;
    }
    for (int r = 0; r < kRows; ++r) {
        const QString label = cbxControl(r)->Text();
        const RowTarget t = ParseLabel(label);
        if (t.address == 0)
            continue;
        if (RowScale[r] <= 0) {
            box(QStringLiteral("The Change All Setpoint Value cannot be sent to address ") + label.left(3) +
                    QStringLiteral(" instruments because communications has not been established yet with it in "
                                   "order to obtain the current decimal point setting."),
                mb::Exclamation, QStringLiteral("Cannot Send Change All Setpoint Value"));
            continue;
        }
        // A row that cannot be sent asks whether to go on, naming the row.
        const auto goOn = [&](const QString& why, const QString& title) {
            ctl::setBackColor(txtChangeAll, color::Red);
            const QString text = QStringLiteral("Setpoint Value not sent to address ") +
                                 AddressToText(t.group, t.address) + QStringLiteral(" (") + label.mid(7) +
                                 QStringLiteral(") ") + why + QLatin1Char('\r') +
                                 QStringLiteral("Do you want to continue with the next instrument?");
            // Only an explicit No stops. The method then returns before the green colour, the poll
            // reset and the wait.
            return box(text, kConfirm, title) != mb::No;
        };
        const monitor::SetpointFit fit = monitor::FitSetpoint(typed, RowScale[r], t, kSetpointRegister);
        if (fit.kind != monitor::SetpointFit::Fits) {
            if (!goOn(QStringLiteral("because ") + monitor::SetpointReason(fit) + u'.',
                      QStringLiteral("Invalid Setpoint Value")))
                return;
            continue;
        }
        QString errText;
        int errCode = 0;
        WriteInstrumentRegister(t.group, t.protocol, errText, errCode, t.address, kSetpointRegister, fit.value);
        if (errCode != 0) {
            if (!goOn(QStringLiteral("due to communications Error >") + errText + QStringLiteral("."),
                      QStringLiteral("Send Setpoint Value Communications Error")))
                return;
            continue;
        }
        ctl::setBackColor(txtSVText(r), color::Green);
        Paint(this);
    }
    // Green is set once the loop finishes, even when some rows were skipped or refused.
    ctl::setBackColor(txtChangeAll, color::Green);
    Paint(this);
    gLastSPPollTime = kPollNow;
    Clock::wait(kAllWait);
}

// ---- ramp/soak ----

bool FrmMonitor::sendRamp(int r, const RowTarget& t, Ramp kind)
{
    // The second write runs only if the first succeeded. Whatever the outcome, the lamp goes to
    // button face until readRampState colours it again.
    const RampCommand& c = rampCommand(kind);
    QString errText;
    int errCode = 0;
    WriteInstrumentRegister(t.group, t.protocol, errText, errCode, t.address, c.firstRegister, c.firstValue);
    // Points at the message for the first write that failed, and stays null when both writes
    // succeed.
    const QString* failed = errCode != 0 ? &c.firstFailed : nullptr;
    if (!failed) {
        WriteInstrumentRegister(t.group, t.protocol, errText, errCode, t.address, c.secondRegister, c.secondValue);
        if (errCode != 0)
            failed = &c.secondFailed;
    }
    shpRampSoak(r)->setFillColor(color::ButtonFace);
    if (failed) {
        box(*failed + errText + QStringLiteral(". "), mb::Exclamation, c.title);
        return false;
    }
    return true;
}

void FrmMonitor::rampRow(int index, Ramp kind)
{
    const RowTarget t = ParseLabel(cbxControl(index)->Text());
    if (t.address == 0) {
        noInstrument();
        return;
    }
    // A failed send has already shown its message box, and it skips the reset and the wait.
    if (!sendRamp(index, t, kind))
        return;
    gLastSPPollTime = kPollNow;
    Clock::wait(kRowWait);
}

void FrmMonitor::rampAll(Ramp kind)
{
    const RampCommand& c = rampCommand(kind);
    if (box(c.confirmText, kConfirm, c.confirmTitle) == mb::No)
        return;
    for (int r = 0; r < kRows; ++r) {
        const RowTarget t = ParseLabel(cbxControl(r)->Text());
        // Rows whose button for this command is hidden are skipped; Hold All, for example, checks
        // cmdRampHold. readRampState hides these buttons when the run register is not available.
        if (t.address == 0 || !ctl::Visible((this->*c.button)(r)))
            continue;
        // The first row that fails stops the remaining rows, and the reset and wait are skipped.
        if (!sendRamp(r, t, kind))
            return;
        Paint(this);
    }
    gLastSPPollTime = kPollNow;
    Clock::wait(kAllWait);
}

void FrmMonitor::cmdRampOn_Click(int index) { rampRow(index, Ramp::On); }
void FrmMonitor::cmdRampHold_Click(int index) { rampRow(index, Ramp::Hold); }
void FrmMonitor::cmdRampOff_Click(int index) { rampRow(index, Ramp::Off); }
void FrmMonitor::cmdStartAll_Click() { rampAll(Ramp::On); }
void FrmMonitor::cmdHoldAll_Click() { rampAll(Ramp::Hold); }
void FrmMonitor::cmdStopAll_Click() { rampAll(Ramp::Off); }

void FrmMonitor::cmdRampCfg_Click(int index)
{
    const RowTarget t = ParseLabel(cbxControl(index)->Text());
    if (t.address == 0) {
        noInstrument();
        return;
    }
    // The configuration screen checks the request against the current
    // settings when it becomes active.
    gRampCfgMode = true;
    gRampCfgAddress = t.address;
    gRampCfgProtocol = t.protocol;
    gRampCfgGroup = t.group;
    frmConfig().Show();
}

FrmMonitor& frmMonitor()
{
    // The child exists only inside its parent, which creates it.
    mdiMonitor();
    return Forms::get<FrmMonitor>();
}

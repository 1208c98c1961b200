// Selection and tick handlers of the configuration screen: the model, decimal
// point and input type rules that keep the decimal-scaled fields standing for
// the same instrument values, the lists and check boxes that rework the
// layout, and the lists that are written to the instrument at once.
#include <QScopedValueRollback>
#include <cmath>

#include "config/editing.h"
#include "config/fieldrule.h"
#include "config/frmConfig.h"
#include "config/scaling.h"
#include "core/dispatch.h"
#include "core/helpers.h"
#include "core/state.h"
#include "core/sysconfig.h"
#include "platform/controls.h"
#include "platform/msgbox.h"
#include "platform/runtime.h"
#include "shell/commlink.h"

using namespace modZarn;
using cfgscale::DecimalSet;

namespace cfgedit {

// Sends one value to register reg of the instrument in the current controller group and returns
// the link's error code, 0 on success. The progress caption is left showing the register, and each
// caller clears it afterwards whatever the result. On failure an exclamation box shows the link's
// error text, followed by advice on a new line when advice is not empty.
int writeNow(FrmConfig& f, int reg, float value, const QString& advice)
{
    const int g = gControllerGroup;
    f.lblProgress->setText(QStringLiteral("Sending Parameter") + f.GStr(reg));
    f.lblProgress->repaint(); // on view during the exchange, which holds the event loop
    QString errText;
    int errCode = 0;
    // The target is the address shown in the top-row address list, so a write goes wherever that
    // list points, even after the instrument's own address register has been changed.
    const int address = AddressOrNone(g, f.cbxAddress->Text());
    // errText and errCode start empty and zero and are filled by the exchange; only errCode
    // decides whether the error box appears.
    WriteInstrumentRegister(g, gProtocolCode, errText, errCode, address, reg, value);
    if (errCode != 0) {
        QString text = QStringLiteral("Communications Error >") + errText + QStringLiteral(". ");
        if (!advice.isEmpty())
            text += QLatin1Char('\r') + advice;
        mb::MsgBox(text, mb::Exclamation, QStringLiteral("Send to Instrument Communications Error"), &f);
    }
    return errCode;
}

} // namespace cfgedit

namespace {

// Yes/No with the second button, No, as the default, so pressing Enter on an immediate-write
// question writes nothing.
constexpr int kQuestionNoDefault = mb::YesNo | mb::DefaultButton2; // 260
// Group 0 input types numbered from this value up count as linear; group 0 keeps CurInputType one
// above its list index, so list index 14 and beyond are linear.
constexpr int kLinearInput = 15;                                    // CURRENT, VOLTAGE, DIFFERENTIAL
// The check-box index whose tick reruns the layout in chkParameter_Click; every other check box
// only marks the configuration changed.
constexpr int kManualMode = 1037;                                   // bit 15 of register 3

// Lists of controller group 1 that the handlers rely on.
constexpr int kControlAction = 0x1006;
// Changing this list asks to write it at once and then reread every parameter; see
// pidGroupChanged.
constexpr int kPidGroup = 0x101C;
constexpr int kSystemAlarm = 0x1023;
// The address and the serial-setting lists are not just kept for a later send: changing one asks
// to write it to the instrument at once.
constexpr int kCommAddress = 0x1071;
constexpr int kCommProtocol = 0x1072, kBaudRate = 0x1073, kDataLength = 0x1074, kParity = 0x1075,
              kStopBits = 0x1076;
// These two are also written at once after a question, with their list index as the value.
constexpr int kAutoAddress = 0x4722, kRunStop = 0x4723;

// Ten to the power of the decimal count for 1 to 4 decimals, otherwise 1: 2 gives 100, while 0 or
// 5 gives 1, so a display with no decimals is the instrument value itself.
float decimalScale(int decimals)
{
    return decimals >= 1 && decimals <= 4 ? float(std::pow(10.0, decimals)) : 1.0f;
}

// Inclusive at both ends: between(7, 7, 10) holds.
bool between(int v, int lo, int hi) { return v >= lo && v <= hi; }

void warn(FrmConfig& f, const QString& text, const QString& title) { mb::MsgBox(text, mb::Exclamation, title, &f); }

const QString kDpTitle = QStringLiteral("Invalid Decimal Point Setting");
const QString kInputTitle = QStringLiteral("Invalid Input Type For Current Decimal Point Setting");
// Group 0 refusal, used for input types 7 to 10 whenever any decimals are set.
const QString kRsbcText = QStringLiteral("A decimal point setting of 0.0, 0.00 ,0.000, or .0000 is not allowed for "
                                         "thermocouple type R, S, B, or C inputs.");
// Group 1 refusal, used for input list indexes 5 to 7 whenever any decimals are set.
const QString kRsbText = QStringLiteral("A decimal point setting of 0.0 is not allowed for thermocouple type R, S, or "
                                        "B inputs.");

// Rewrites the text of every register that `take` accepts: its number, as
// the field reads, becomes `rewrite(number)`. Loading stays set meanwhile.
// `routine`, when given, names the register being rewritten for the error box.
template <class Take, class Rewrite>
void rewriteFields(FrmConfig& f, QString* routine, const QString& base, Take take, Rewrite rewrite)
{
    // The earlier value of Loading is restored on leaving, also when a conversion throws, so a
    // caller that already had Loading set keeps it.
    const QScopedValueRollback loading(f.Loading, true);
    // Every register from 1 to kMaxRegister is put to take; it must accept only registers that
    // have a text field, because txtParameter(reg) is read for each one accepted.
    for (int reg = 1; reg <= kMaxRegister; ++reg) {
        if (!take(reg))
            continue;
        // Updated before the field is touched, so a failure on this field is reported under this
        // register's name rather than the previous one's.
        if (routine)
            *routine = base + QStringLiteral(", Parameter >") + f.GStr(reg);
        TextBox* t = f.txtParameter(reg);
        // The field's displayed number is what gets rewritten; the returned text replaces it as it
        // stands, and each caller's layout pass formats it afterwards.
        t->setText(rewrite(float(cfgscale::FieldValue(t->Text()))));
    }
}

// ---- the communication lists of group 1 ----

const QString kRereadComm = QStringLiteral("It is now recommended that you perform a Read Configuration from "
                                           "Instrument to put the communications field back to what is in the "
                                           "controller.");

// A combination of data length, parity and stop bits that no instrument
// takes; the warning's text, or "" when the combination is fine.
QString invalidCombination(const FrmConfig& f)
{
    // rt::Val reads the number the item text starts with, so data length and stop bits compare as
    // integers while parity compares as the exact item text.
    const int data = int(rt::Val(f.cbxParameter(kDataLength)->Text()));
    const QString parity = f.cbxParameter(kParity)->Text();
    const int stop = int(rt::Val(f.cbxParameter(kStopBits)->Text()));
    struct Bad {
        int data;
        const char* parity;
        int stop;
    };
    // Only these three combinations are refused; the first one matched supplies the numbers in the
    // message, which ends with the advice to read the configuration back.
    for (const Bad b : {Bad{7, "None", 1}, Bad{8, "Even", 2}, Bad{8, "Odd", 2}}) {
        if (data == b.data && parity == QLatin1String(b.parity) && stop == b.stop)
            return QStringLiteral("The combination of %1 data bits with %2 parity and %3 stop bit is invalid.  ")
                       .arg(b.data)
                       .arg(QLatin1String(b.parity))
                       .arg(b.stop)
                + kRereadComm;
    }
    // Empty means the combination may be sent.
    return QString();
}

// The program's own serial settings take the changed instrument setting,
// are stored and applied to the port.
void followCommSetting(int reg, const QString& item)
{
    // Copies the chosen item into the matching program-wide serial setting; a reg outside the five
    // lists changes nothing, yet the settings are still saved and the port reopened.
    switch (reg) {
    case kCommProtocol:
        // An item containing "RTU" selects code "R" and one containing "ASCII" selects "A"; if
        // both appear "A" wins as it is checked last, and an item with neither leaves the code as
        // it was.
        if (item.contains(QLatin1String("RTU")))
            gProtocolCode = QStringLiteral("R");
        if (item.contains(QLatin1String("ASCII")))
            gProtocolCode = QStringLiteral("A");
        break;
    case kBaudRate: gBaudRate = float(rt::Val(item)); break;
    case kDataLength: gDataBits = int(rt::Val(item)); break;
    case kParity: gParity = item; break;
    case kStopBits: gStopBits = int(rt::Val(item)); break;
    default: break;
    }
    SaveSystemConfig();
    bool failed = false;
    // The port is reopened with the settings just saved, so the program goes on talking with the
    // instrument's new setting.
    InitComm(CommSettingsString(), failed); // reports its own failure
}

} // namespace

// ------------------------------------------------ model, decimal point, input

void FrmConfig::cbxModelID_Click(int group)
{
    // Changes made while the screen is being filled are not edits and are ignored.
    if (Loading)
        return;
    Changed = true;
    const int g = gControllerGroup;
    // Each list item ends with the two-character model ID after its padding (see Form_Load), so
    // the last two characters are the ID.
    const QString id = cbxModelID(group)->Text().right(2);
    QString name;
    // The returned text becomes the current group's model type caption; name, used in the warnings
    // below, is passed to the same call.
    lblModelType(g)->setText(LookupModel(g, id, CurModelIndex, name));
    const QString model = QStringLiteral("Model ") + name;
    // Every check below only warns: the selection stays, and the layout is rebuilt for the new
    // model in any case.
    if (g == 0 && (id == QLatin1String("R7") || id == QLatin1String("TW")) && gProtocolCode == QLatin1String("Z"))
        warn(*this, model + QStringLiteral(" does not support Zarn Link protocol. Select a different model."),
             QStringLiteral("Invalid Model for Zarn Link"));
    if (id == QLatin1String("RS"))
        warn(*this,
             model + QStringLiteral(" cannot be selected.  It is used for ramp/soak configuration from the System "
                                    "Monitor screen only. Select a different model."),
             QStringLiteral("Invalid Model"));
    // Only model R7 accepts four decimals in group 0, the same rule cbxDecimalPoint_Click refuses
    // with.
    if (g == 0 && id != QLatin1String("R7") && CurDecimalPoint == 4)
        cfgrule::WarnFourDecimals(*this);
    if (g == 0 && id == QLatin1String("7M") && between(CurInputType, 11, 13))
        warn(*this,
             QStringLiteral("Input types P392, N120, or P385 is not valid for Model 71MV. You must change the input "
                            "type before saving the configuration."),
             QStringLiteral("Invalid Input Type For Model 71MV"));
    SetupFormFields();
}

void FrmConfig::cbxDecimalPoint_Click(int)
{
    if (Loading)
        return;
    const QString base = QStringLiteral("frmConfig.cbxDecimalPoint_Click");
    QString routine = base;
    // routine is passed by reference, so the name rewriteFields writes into it for each register
    // is what an error report shows.
    ctl::guard(this, routine, [&] {
        const int g = gControllerGroup;
        // Group 1 keeps only the rule for input list indexes 5 to 7 and rescales no fields; the
        // new decimal count is stored and the layout rebuilt.
        if (g == 1) {
            const int d = cbxDecimalPoint(1)->ListIndex();
            if (between(cbxInputType(1)->ListIndex(), 5, 7) && d >= 1) {
                warn(*this, kRsbText, kDpTitle);
                // The refused choice is taken back by reselecting the stored decimal count;
                // CurDecimalPoint is not changed.
                cbxDecimalPoint(1)->setListIndex(CurDecimalPoint);
                return;
            }
            CurDecimalPoint = d;
        }
        // Group 2, and group 1 after its check above, only relayout.
        if (g != 0) {
            SetupFormFields();
            return;
        }
        const int d = cbxDecimalPoint(0)->ListIndex();
        QString refusal;
        // The first matching refusal is shown: thermocouple and RTD types (up to 14) refuse 2 or
        // more decimals, input numbers 7 to 10 refuse any, and any model other than R7 refuses 4.
        if (CurInputType <= 14 && d >= 2)
            refusal = QStringLiteral("A decimal point setting of 0.00 ,0.000, or .0000 is not allowed for "
                                     "thermocouple and RTD type inputs.");
        else if (between(cbxInputType(0)->ListIndex() + 1, 7, 10) && d >= 1)
            refusal = kRsbcText;
        else if (ModelID() != QLatin1String("R7") && d == 4)
            refusal = QStringLiteral("A decimal point setting of .0000 is not allowed for this Model ID.");
        if (!refusal.isEmpty()) {
            warn(*this, refusal, kDpTitle);
            cbxDecimalPoint(0)->setListIndex(CurDecimalPoint);
            return;
        }
        Changed = true;
        // Keeps the instrument integer behind each field: at one decimal "25.0" stands for 250;
        // going to two decimals gives factor 10 / 100 = 0.1, and 25.0 × 0.1 = 2.5 shows as "2.50",
        // again 250. Going from two decimals to none gives 100 / 1 = 100.
        const float factor = decimalScale(CurDecimalPoint) / decimalScale(d);
        // Stored before the layout pass below, which formats the fields with the new decimal count
        // through DecimalPointFormat.
        CurDecimalPoint = d;
        const bool linear = CurInputType >= kLinearInput;
        const bool r7 = ModelID() == QLatin1String("R7");
        rewriteFields(
            *this, &routine, base,
            [&](int reg) {
                // Only registers whose field kind is 1, a text field, are rescaled.
                if (gCfgField[std::size_t(reg)][1] != 1)
                    return false;
                // Which fields carry the decimals: set A always, set B only with a linear input,
                // set C with a linear input or on model R7, None never.
                switch (cfgscale::DecimalScaled(reg)) {
                case DecimalSet::A: return true;
                case DecimalSet::B: return linear;
                case DecimalSet::C: return linear || r7;
                case DecimalSet::None: return false;
                }
                // Reached only for a value outside the four enumerators.
                return false;
            },
            [factor](float v) { return rt::CStrSingle(v * factor); });
        SetupFormFields();
    });
}

void FrmConfig::cbxInputType_Click(int)
{
    if (Loading)
        return;
    const QString base = QStringLiteral("frmConfig.cbxInputType_Click");
    // Here the handler's name alone labels errors, as rewriteFields below is given no routine to
    // update.
    ctl::guard(this, base, [&] {
        const int g = gControllerGroup;
        // A group outside 0 to 2 stores no input type and only relayouts.
        if (g < 0 || g > 2) {
            SetupFormFields();
            return;
        }
        const int index = cbxInputType(g)->ListIndex();
        // Mirrors the group 1 decimal point rule: list indexes 5 to 7 are refused while any
        // decimals are set.
        if (g == 1 && CurDecimalPoint >= 1 && between(index, 5, 7)) {
            warn(*this, kRsbText, kInputTitle);
            // Group 1 stores the list index itself, so CurInputType reselects the old entry; group
            // 0 stores it one higher and subtracts one when undoing, below.
            cbxInputType(1)->setListIndex(CurInputType);
            return;
        }
        // Groups 1 and 2 take the new input as it is, with no rescaling.
        if (g != 0) {
            Changed = true;
            CurInputType = index;
            SetupFormFields();
            return;
        }
        // The group 0 input type number, one above its list index.
        const int n = index + 1;
        QString refusal, title = kInputTitle;
        // Checked in order, first match refused: types 7 to 10 with any decimals, types up to 14
        // with 2 or more, and types 11 to 13 on model 7M.
        if (CurDecimalPoint >= 1 && between(n, 7, 10))
            refusal = kRsbcText;
        else if (CurDecimalPoint >= 2 && n <= 14)
            refusal = QStringLiteral("A decimal point setting of 0.00 ,0.000, or .0000 is not allowed for "
                                     "thermocouple or RTD type inputs.");
        else if (ModelID() == QLatin1String("7M") && between(n, 11, 13)) {
            refusal = QStringLiteral("Input types P392, N120, or P385 is not valid for Model 71MV.");
            title = QStringLiteral("Invalid Input Type For Model 71MV");
        }
        if (!refusal.isEmpty()) {
            warn(*this, refusal, title);
            cbxInputType(0)->setListIndex(CurInputType - 1);
            return;
        }
        // A change of input class moves the decimals of the input-scaled
        // fields in or out of the display; the instrument values stay.
        const float scale = decimalScale(CurDecimalPoint);
        // Example with 2 decimals, scale 100: moving to a linear input turns "250" into 250 / 100
        // = "2.5000", moving back turns "2.50" into "250"; the instrument value 250 is the same
        // either way.
        const bool wasLinear = CurInputType >= kLinearInput, linear = n >= kLinearInput;
        // With no decimals the scale is 1 and no field would change.
        if (wasLinear != linear && CurDecimalPoint > 0) {
            const bool r7 = ModelID() == QLatin1String("R7");
            // Set A is scaled in both classes, and so is set C on model R7, so only set B, and set
            // C on other models, change with the input class.
            auto take = [r7](int reg) {
                const DecimalSet s = cfgscale::DecimalScaled(reg);
                return s == DecimalSet::B || (s == DecimalSet::C && !r7);
            };
            if (linear)
                rewriteFields(*this, nullptr, base, take,
                              [scale](float v) { return rt::Format(double(v / scale), QStringLiteral("0.0000")); });
            else
                rewriteFields(*this, nullptr, base, take,
                              [scale](float v) { return rt::Format(double(v * scale), QStringLiteral("0")); });
        }
        Changed = true;
        // Stored after the rewrite and before the layout pass, which reads it through
        // DecimalPointFormat.
        CurInputType = n;
        SetupFormFields();
    });
}

// ---------------------------------------------------- lists and check boxes

void FrmConfig::cbxParameter_Click(int reg)
{
    if (Loading)
        return;
    // Taken before Changed is set, so the PID group question can tell whether other edits were
    // pending before this one.
    const bool wasChanged = Changed;
    // Set for every list, including the ones written to the instrument at once.
    Changed = true;
    ctl::guard(this, QStringLiteral("frmConfig.cbxParameter_Click, Parameter >") + GStr(reg), [&] {
        ComboBox* list = cbxParameter(reg);
        switch (reg) {
        // A change in any of these lists only reruns the layout.
        case 8:
        case 0x301:
        case 0x304:
        case 0x307:
        case 0x308:
        case 0x309:
        case 0x30A:
        case 0x1005:
        case kControlAction:
        case 0x1069:
        case 0x4711:
            SetupFormFields();
            return;
        case kSystemAlarm:
            // Alarm 3 serves as the second output of a heat/cool action.
            if (cbxParameter(kControlAction)->ListIndex() >= 2 && list->ListIndex() == 3) {
                // Loading is set around the reset, so a Click it raises returns at the check above
                // instead of running again as an edit.
                const QScopedValueRollback loading(Loading, true);
                list->setListIndex(0);
            }
            return;
        case kPidGroup: pidGroupChanged(wasChanged); return;
        case kAutoAddress:
        case kRunStop:
            if (mb::MsgBox(QStringLiteral("Do you want to send   ") + list->Text()
                               + QStringLiteral("   to the controller right now?"),
                           kQuestionNoDefault, QStringLiteral("Immediate Write of Parameter"), this)
                != mb::Yes)
                return;
            // The list index is the value written; a failure message carries no advice.
            cfgedit::writeNow(*this, reg, float(list->ListIndex()));
            // Cleared whether the write succeeded or not.
            lblProgress->setText(QString());
            return;
        case kCommAddress: commAddressChanged(); return;
        case kCommProtocol:
        case kBaudRate:
        case kDataLength:
        case kParity:
        case kStopBits: commSettingChanged(reg); return;
        // Other lists are only marked changed.
        default: return;
        }
    });
}

// Position 4 only announces that the PID fields will be hidden and relayouts. Any other position
// asks to write the group at once and, after a successful write, rereads all parameters, which
// replaces every field; answering No leaves the list changed with neither a write nor a relayout.
void FrmConfig::pidGroupChanged(bool wasChanged)
{
    const int position = cbxParameter(kPidGroup)->ListIndex();
    if (position == 4) {
        mb::MsgBox(QStringLiteral("Note: Selecting 'Auto Tune' for the PID Parameter Group will now cause the PID "
                                  "parameters to be hidden from the screen.  This is because you could "
                                  "inadvertently write to a PID group's parameters but the PID group selected "
                                  "changes based on the process variable."),
                   mb::OKOnly, QStringLiteral("PID Parameters Will Be Hidden"), this);
        SetupFormFields();
        return;
    }
    QString question = QStringLiteral(
        "In order to view the 4 different groups of PID parameters from the controller, the new PID parameter group "
        "that you selected must be written to the controller and then the PID parameters re-read from the "
        "controller.  Do you now want to write the new PID Parameter Group to the controller and re-read ALL "
        "parameters?");
    // wasChanged reflects edits made before this one, since cbxParameter_Click saved it before
    // marking this change.
    if (wasChanged)
        question += QStringLiteral("  WARNING: YOU HAVE PENDING CHANGES ALREADY MADE ON OTHER FIELDS.  CLICKING YES "
                                   "WILL CAUSE A READ OF ALL PARAMETERS FROM THE CONTROLLER AND YOUR OTHER CHANGES "
                                   "WILL BE LOST!");
    if (mb::MsgBox(question, kQuestionNoDefault, QStringLiteral("Immediate Write of PID Parameter Group"), this)
        != mb::Yes)
        return;
    // A failed write leaves the progress caption to be cleared here; after a successful one
    // ReadControllerParameters uses the caption itself.
    if (cfgedit::writeNow(*this, kPidGroup, float(position)) != 0)
        lblProgress->setText(QString());
    else
        ReadControllerParameters(); // takes the progress caption over
    SetupFormFields();
}

// Writes the chosen address at once after a question, then offers to point the top-row address
// list at it, since writeNow addresses whatever that list shows. The second question comes even
// when the write failed, as writeNow's result is not checked.
void FrmConfig::commAddressChanged()
{
    ComboBox* list = cbxParameter(kCommAddress);
    const QString item = list->Text();
    if (mb::MsgBox(QStringLiteral("Do you want to change the address of the controller to  ") + item
                       + QStringLiteral("   right now?  (If you say 'NO' then you should either put the value back "
                                        "to the previous value or perform a Read Configuration from Instrument to "
                                        "put the address field back to what is in the controller.)"),
                   kQuestionNoDefault, QStringLiteral("Immediate Write of Controller Address"), this)
        != mb::Yes)
        return;
    // The value written is the list index plus one, where the serial settings send the index
    // unchanged.
    cfgedit::writeNow(*this, kCommAddress, float(list->ListIndex() + 1),
                      QStringLiteral("Since the communications write failed, it is now recommended that you perform "
                                     "a Read Configuration from Instrument to put the address field back to what is "
                                     "in the controller."));
    lblProgress->setText(QString());
    // Yes makes later writes reach the instrument at its new address; No leaves the old address in
    // the top-row list.
    if (mb::MsgBox(QStringLiteral("Do you want to update the address at the top middle of the screen to match your "
                                  "newly changed controller address?  (Recommend 'YES' in order to continue to "
                                  "communicate and make changes to this controller.)"),
                   mb::YesNo, QStringLiteral("Update Communications Address"), this)
        == mb::Yes)
        cbxAddress->setText(item);
}

// An invalid data length, parity and stop bit combination is only reported: nothing is written and
// the list keeps the refused item. Otherwise the setting is written at once after a question, and
// the program's own serial settings may then be made to follow it.
void FrmConfig::commSettingChanged(int reg)
{
    const QString refusal = invalidCombination(*this);
    if (!refusal.isEmpty()) {
        warn(*this, refusal, QStringLiteral("Invalid Communications Setting"));
        return;
    }
    ComboBox* list = cbxParameter(reg);
    const QString item = list->Text();
    if (mb::MsgBox(QStringLiteral("Do you want to send new  ") + lblParamLabel(reg)->text()
                       + QStringLiteral("  value of   ") + item
                       + QStringLiteral("   to the controller right now?  (If you say 'NO' then you should either "
                                        "put the value back to the previous value or perform a Read Configuration "
                                        "from Instrument to put the field back to what is in the controller.)"),
                   kQuestionNoDefault, QStringLiteral("Immediate Write of Parameter"), this)
        != mb::Yes)
        return;
    // The result is not checked, so the offer to follow the setting comes after a failed write
    // too.
    cfgedit::writeNow(*this, reg, float(list->ListIndex()),
                      QStringLiteral("Since the communications write failed, it is now recommended that you perform "
                                     "a Read Configuration from Instrument to put the communications field back to "
                                     "what is in the controller."));
    lblProgress->setText(QString());
    // Yes copies the item into the program's settings, saves them and reopens the port through
    // followCommSetting.
    if (mb::MsgBox(QStringLiteral("Do you want to update the current communications settings to match your "
                                  "changes?  (Recommend 'YES' in order to continue to communicate and make changes "
                                  "to this controller.)"),
                   mb::YesNo, QStringLiteral("Update Communications Parameter"), this)
        == mb::Yes)
        followCommSetting(reg, item);
}

void FrmConfig::cbxReset_Click(int)
{
    if (Loading)
        return;
    Changed = true;
    SetupFormFields();
}

void FrmConfig::chkParameter_Click(int index)
{
    if (Loading)
        return;
    Changed = true;
    // Only this box changes which fields are shown.
    if (index == kManualMode)
        SetupFormFields();
}

/*
 * Reads or writes one instrument register by hand, in one of two numberings chosen by the option
 * pair. Each button checks the typed address, then turns the register text into a number through
 * Target, which takes hexadecimal when native numbering is in use and decimal otherwise. It then
 * sends through the register dispatch or, for native numbers, as one Modbus register whose type
 * NativeReadType or NativeWriteType picks from the number. Writes check the password first and
 * bound the value to what the register carries. Form_Unload saves the address, register and
 * numbering, and Form_Load restores them only for the same controller group.
 */
#include "shell/frmRegister.h"

#include "core/dispatch.h"
#include "core/helpers.h"
#include "shell/addresslist.h"
#include "core/state.h"
#include "core/transports.h"
#include "platform/builders.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "shell/toolwidgets.h"

using namespace modZarn;


FrmRegister& frmRegister() { return Forms::get<FrmRegister>(); }

namespace {

// Register types of the native registers: the status registers 12H-13H read
// with function 103, the bits 810H-816H as inputs and coils.
int NativeReadType(int reg)
{
    // Example: 12H (18) reads as type 5, 811H (2065) as type 2, and 1000H (4096) falls through to
    // type 3.
    if (reg >= 18 && reg <= 19)
        return 5;
    if (reg >= 2064 && reg <= 2070)
        return 2;
    return 3;
}

// Writes use type 1 for the same 810H-816H range that reads take as type 2; all others, the status
// pair included, write as type 3.
int NativeWriteType(int reg)
{
    if (reg >= 2064 && reg <= 2070)
        return 1;
    return 3;
}

} // namespace

FrmRegister::FrmRegister()
    : AccessForm(QStringLiteral("frmRegister"), QStringLiteral("Register Access"),
                 QStringLiteral("Instrument Register Access"), 8400, 7800)
{
    ctl::label(this, QStringLiteral("Address:"), 300, 900, 1950, 330);
    cbxAddress = ctl::comboBox(this, QStringLiteral("cbxAddress"), 2400, 870, 1350, 360, true);
    ctl::label(this, QStringLiteral("Register No.:"), 300, 1380, 1950, 330);
    txtRegisterNumber = ctl::textBox(this, QStringLiteral("txtRegisterNumber"), 2400, 1350, 1350, 360);

    QGroupBox* fra = ctl::frame(this, QStringLiteral("Register No. Interpretation"), 300, 2400, 7800, 1200);
    optUseNative.setName(QStringLiteral("optUseNative"));
    // nativeNumbering looks only at option 1, so any state but option 1 checked counts as native
    // numbering.
    optUseNative.build(
        fra, {
                 {0, ctl::Kind::OptionButton, 150, 330, 7500, 360,
                  QStringLiteral("Interprete as native hexadecimal registers, ie. 1000H && 4700H for PV")},
                 {1, ctl::Kind::OptionButton, 150, 720, 7500, 360,
                  QStringLiteral("Interprete as internal cross referenced decimal registers, ie. 2  for PV")},
             });
    optUseNative(0)->setChecked(true);

    ctl::label(this, QStringLiteral("Value:"), 300, 1860, 1950, 330);
    txtValue = ctl::textBox(this, QStringLiteral("txtValue"), 2400, 1830, 1350, 360);
    ctl::label(this, QStringLiteral("Password To Allow Writes:"), 300, 3780, 2700, 330);
    txtPassword = tool::PasswordBox(this, QStringLiteral("txtPassword"), 3000, 3750, 1800);

    buildButtons(4290, 6600);

    lblErrorMessageText = tool::ErrorLabel(this, 300, 4860, 7800);
    lblInstruction = tool::Instruction(
        this,
        QStringLiteral("    This screen allows the reading and writing of the registers in the instruments.  It is "
                       "useful for accessing registers that are not the normal part of configuring the "
                       "instruments.  Register numbers are found in the register list for the instrument series "
                       "in use.  An example would be a read from register 2 returns the current process value.  "
                       "Writing to registers could possibly cause the instrument to loose its calibration and "
                       "should be done with EXTREME CAUTION!"),
        300, 5550, 7800, 2100);
}

void FrmRegister::Form_Load()
{
    startLoad(gControllerGroup == 0, true);
    // Saved entries belong to the group active at unload; under another group the register number
    // is cleared, so a number meant for one numbering is not sent under the other.
    if (gRegLastGroup != gControllerGroup) {
        txtRegisterNumber->clear();
    } else {
        if (!gRegLastAddress.isEmpty())
            cbxAddress->setEditText(gRegLastAddress);
        if (!gRegLastRegister.isEmpty()) {
            txtRegisterNumber->setText(gRegLastRegister);
            // The numbering is restored only together with a saved register number, so option and
            // number match.
            optUseNative(gRegLastNumbering)->setChecked(true);
        } else {
            txtRegisterNumber->clear();
        }
    }
    // Group 0 has no native numbering of its own.
    optUseNative(0)->setEnabled(gControllerGroup != 0);
    optUseNative(1)->setEnabled(gControllerGroup != 0);
}

void FrmRegister::Form_Unload(int& cancel)
{
    (void)cancel;
    // Stored as typed, valid or not; every Read and Write parses it again.
    gRegLastAddress = cbxAddress->currentText();
    gRegLastRegister = txtRegisterNumber->text();
    gRegLastNumbering = optUseNative(1)->isChecked() ? 1 : 0;
    gRegLastGroup = gControllerGroup;
}

// Group 0 never uses native numbering, whatever the options show.
bool FrmRegister::nativeNumbering() const { return gControllerGroup != 0 && !optUseNative(1)->isChecked(); }

bool FrmRegister::registerNumber(int& reg)
{
    // A mistyped register number must not reach another register: a read
    // would show its value as the one asked for, a write would change it.
    return tool::Target(txtRegisterNumber->text(), nativeNumbering(), QStringLiteral("The register number"),
                        QStringLiteral("Invalid Register Number"), this, reg);
}

void FrmRegister::cmdRead_Click()
{
    int address = 0;
    const bool addressOk = instrumentAddress(gControllerGroup, address);
    // Cleared before any check, so a failed read never leaves an earlier value beside a new
    // address or register.
    txtValue->clear();
    int reg = 0;
    // A bad address is already reported on the error line, and the register is then not parsed, so
    // no message box follows it.
    if (!addressOk || !registerNumber(reg))
        return;
    QString errText;
    int errCode = 0;
    float value = 0;
    {
        // Scoped so the busy state ends before the result is shown.
        const Screen::Busy busy;
        if (!nativeNumbering())
            ReadInstrumentRegister(gControllerGroup, gProtocolCode, errText, errCode, address, reg, value);
        else
            ModbusReadOne(gProtocolCode, gControllerGroup, 0, errText, errCode, address, reg, NativeReadType(reg),
                          value);
    }
    // On error the value box stays empty; on success any earlier error is cleared.
    if (errCode != 0) {
        lblErrorMessageText->setText(errText);
    } else {
        lblErrorMessageText->clear();
        txtValue->setText(rt::Trim(rt::StrSingle(value)));
    }
}

void FrmRegister::cmdWrite_Click()
{
    // Checked before anything else, so a wrong password refuses without parsing address, register
    // or value.
    if (!tool::PasswordAccepted(txtPassword, this))
        return;
    int address = 0;
    if (!instrumentAddress(gControllerGroup, address))
        return;
    const bool native = nativeNumbering();
    int reg = 0;
    if (!registerNumber(reg))
        return;
    // What the register carries on the line; a pair no path serves is
    // refused below whatever the value.
    float lower = kModbusLowest, upper = kModbusHighest;
    // Example: native 812H accepts only 0 or 1, native 1000H keeps the full Modbus range, and in
    // decimal numbering WriteLimits sets the range for the group and register.
    if (native && NativeWriteType(reg) == 1) {
        lower = 0; // a coil is off or on
        upper = 1;
    } else if (!native) {
        WriteLimits(gControllerGroup, gProtocolCode, reg, lower, upper);
    }
    float value = 0;
    // The value is always decimal here, and a fraction is refused.
    if (!tool::WriteValue(txtValue->text(), false, lower, upper, this, value))
        return;
    QString errText;
    int errCode = 0;
    {
        const Screen::Busy busy;
        if (!native)
            WriteInstrumentRegister(gControllerGroup, gProtocolCode, errText, errCode, address, reg, value);
        else
            ModbusWriteOne(gProtocolCode, gControllerGroup, 0, errText, errCode, address, reg, NativeWriteType(reg),
                           value);
    }
    // Nothing is read back after a write; only the error line reports the outcome.
    if (errCode != 0)
        lblErrorMessageText->setText(errText);
    else
        lblErrorMessageText->clear();
}

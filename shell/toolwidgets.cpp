/*
 * Builds the controls the tool forms share and the checks they make before sending.
 * PasswordAccepted, WriteValue and Target each either yield a result or show a message box and
 * return false, so a caller only has to return on false. TraceBox collects incoming characters in
 * a pending string, and a single-shot timer shows them in one edit at most every kShowMs;
 * emptyFirst_ carries an emptying of the box until that edit. AccessForm builds the title, demo
 * label and buttons, and routes the buttons to the derived form's Read and Write.
 */
#include "shell/toolwidgets.h"

#include <QFont>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/helpers.h"
#include "core/state.h"
#include "platform/builders.h"
#include "platform/twips.h"
#include "shell/addresslist.h"
#include "platform/msgbox.h"
#include "platform/runtime.h"

namespace tool {

QLabel* TitleLabel(QWidget* parent, const QString& text)
{
    // The label spans the parent's whole width, converted from pixels to twips, so the parent must
    // already have its size.
    QLabel* l = ctl::label(parent, text, 0, 150, parent->width() * tw::kTwipsPerPixel, 450);
    l->setAlignment(Qt::AlignCenter);
    QFont f = l->font();
    f.setPointSize(14);
    f.setBold(true);
    l->setFont(f);
    return l;
}

QLabel* DemoLabel(QWidget* parent)
{
    QLabel* l = ctl::label(parent, QStringLiteral("Demo Mode"), 150, 150, 1650, 330);
    l->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    // Form_Activate shows it while demo mode is on.
    l->setVisible(false);
    return l;
}

QLabel* ErrorLabel(QWidget* parent, int left, int top, int width)
{
    QLabel* l = ctl::label(parent, QString(), left, top, width, 600);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: #a00000"));
    return l;
}

QLabel* Instruction(QWidget* parent, const QString& text, int left, int top, int width, int height)
{
    QLabel* l = ctl::label(parent, text, left, top, width, height);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

TextBox* PasswordBox(QWidget* parent, const QString& name, int left, int top, int width)
{
    TextBox* t = ctl::textBox(parent, name, left, top, width, 360);
    t->setEchoMode(QLineEdit::Password);
    t->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    return t;
}

bool PasswordAccepted(const QLineEdit* entry, QWidget* owner)
{
    if (rt::Trim(entry->text()).toUpper() == rt::Trim(modZarn::gPassword).toUpper())
        return true;
    mb::MsgBox(QStringLiteral("The password entered is not correct to allow writes."),
               mb::OKOnly | mb::Exclamation, QStringLiteral("Password Incorrect"), owner);
    return false;
}

namespace {

// Why `text`, named by `what`, is not a whole number of the form chosen;
// empty when it is one, the number then in `v`.
QString NotWhole(const QString& text, bool hex, const QString& what, double& v)
{
    int pattern = 0;
    if (hex) {
        // No whole-number check in hex form: hexadecimal digits carry no fraction.
        if (!rt::TypedHex16(text, pattern))
            return what + QStringLiteral(" is not a hexadecimal number.  Enter one to four hexadecimal digits (0 to "
                                         "9 and A to F).");
        v = pattern;
        return QString();
    }
    if (!rt::TypedNumber(text, v))
        return what + QStringLiteral(" is not a number.  Enter it as decimal digits, with a minus sign before a "
                                     "negative value.");
    // Example: "12.5" parses but is refused here; "-3" passes with its sign.
    if (v != std::floor(v))
        return what + QStringLiteral(" must be a whole number: an instrument register holds no fraction.");
    return QString();
}

bool Refused(const QString& why, const QString& title, QWidget* owner)
{
    if (why.isEmpty())
        return false;
    mb::MsgBox(why + QStringLiteral("  Nothing was sent."), mb::OKOnly | mb::Exclamation, title, owner);
    return true;
}

} // namespace

bool WriteValue(const QString& text, bool hex, float lower, float upper, QWidget* owner, float& value)
{
    const QString what = QStringLiteral("The value to write");
    double v = 0;
    QString why = NotWhole(text, hex, what, v);
    // With limits 0 and 1, "2" is refused and "1" passes; a lower bound above the upper refuses
    // every value.
    if (why.isEmpty() && !(v >= double(lower) && v <= double(upper)))
        why = what + QStringLiteral(" must lie within ") + rt::CStr(lower) + QStringLiteral(" to ") + rt::CStr(upper)
            + QStringLiteral(" for this register.");
    if (Refused(why, QStringLiteral("Invalid Write Value"), owner))
        return false;
    // Narrowed to float only after all checks.
    value = float(v);
    return true;
}

bool Target(const QString& text, bool hex, const QString& what, const QString& title, QWidget* owner, int& number)
{
    // Register lists write hexadecimal numbers as "1000H".
    QString digits = rt::Trim(text);
    // The H is stripped only when something precedes it, so "H" alone is refused as not
    // hexadecimal; " 1000h " becomes "1000", number 4096.
    if (hex && digits.size() > 1 && digits.endsWith(u'H', Qt::CaseInsensitive))
        digits.chop(1);
    // The message quotes the text as typed, untrimmed.
    const QString named = what + QStringLiteral(" >") + text;
    QString why;
    if (hex) {
        static const QRegularExpression hexDigits(QStringLiteral("^[0-9A-Fa-f]+$"));
        int pattern = 0;
        // Text of hexadecimal digits only that TypedHex16 rejects, such as "10000", is called too
        // large; anything else is called not hexadecimal.
        if (rt::TypedHex16(digits, pattern))
            number = pattern;
        else if (hexDigits.match(digits).hasMatch())
            why = named + QStringLiteral(" is too large: enter one to four hexadecimal digits, 0 to FFFF.");
        else
            why = named + QStringLiteral(" is not a hexadecimal number.  Enter one to four hexadecimal digits (0 to 9 "
                                         "and A to F).");
    } else {
        double v = 0;
        if (!rt::TypedNumber(digits, v))
            why = named + QStringLiteral(" is not a number.  Enter it as decimal digits.");
        else if (v != std::floor(v))
            why = named + QStringLiteral(" must be a whole number: an instrument register holds no fraction.");
        else if (v < 1 || v > modZarn::kMaxRegister)
            why = named + QStringLiteral(" must lie within 1 to ") + QString::number(modZarn::kMaxRegister)
                + u'.';
        else
            number = int(v);
    }
    // On refusal, number is left unchanged.
    return !Refused(why, title, owner);
}

TraceBox::TraceBox(QWidget* parent, Stx stx) : QPlainTextEdit(parent), stx_(stx)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // add starts it only when it is not already running, so a steady stream is shown once per
    // interval instead of being put off.
    show_.setSingleShot(true);
    connect(&show_, &QTimer::timeout, this, &TraceBox::flush);
    // Started here so the first add waits only what is left of kShowMs.
    sinceShown_.start();
}

// Each block is one line; all but the last end in a line end of two.
int TraceBox::shownLength() const
{
    // Example: lines "ab" and "cd" give characterCount 6 with its final separator and 2 blocks, so
    // 6 - 1 + 1 = 6, the length of "ab", CR LF, "cd".
    const QTextDocument* d = document();
    return d->characterCount() - 1 + d->blockCount() - 1;
}

// While an emptying is pending, the shown text is about to go, so only the waiting characters
// count.
int TraceBox::length() const { return (emptyFirst_ ? 0 : shownLength()) + waitingLength_; }

QString TraceBox::text()
{
    flush();
    return toPlainText();
}

void TraceBox::clearTrace()
{
    // Dropping the timer and the pending text keeps an earlier flush from bringing old characters
    // back.
    show_.stop();
    waiting_.clear();
    waitingLength_ = 0;
    emptyFirst_ = false;
    afterCR_ = false;
    clear();
}

void TraceBox::add(const QByteArray& chars)
{
    constexpr char STX = 2;
    // Kept up to date per character, so the limit check sees the box grow within one call.
    int held = length();
    const auto lineEnd = [&] {
        waiting_ += QLatin1Char('\n');
        waitingLength_ += 2;
        held += 2;
        afterCR_ = false;
    };
    for (const char c : chars) {
        // The document is not touched here: emptyFirst_ makes the next flush replace it in the
        // same edit that shows what follows. At 16000 held, the next character starts a box
        // holding only itself.
        if (held >= kLimit) {
            waiting_.clear();
            waitingLength_ = 0;
            emptyFirst_ = true;
            afterCR_ = false;
            held = 0;
        }
        if (c == STX && stx_ == Stx::StartsLine) {
            // The STX itself is not kept, and a line end is added only when the box holds
            // something, so an empty box does not start with a blank line.
            if (held > 0)
                lineEnd();
        } else if (c == '\n' && afterCR_) {
            afterCR_ = false;
        } else if (c == '\r' || c == '\n') {
            lineEnd();
            afterCR_ = c == '\r';
        } else {
            waiting_ += QChar(uchar(c));
            ++waitingLength_;
            ++held;
            afterCR_ = false;
        }
    }
    // The delay is what remains of kShowMs since the last edit, never negative: 15 ms after a show
    // it waits 25 ms, and after 60 ms it fires at once.
    if ((emptyFirst_ || !waiting_.isEmpty()) && !show_.isActive())
        show_.start(int(std::max<qint64>(0, kShowMs - sinceShown_.elapsed())));
}

void TraceBox::addLine(const QByteArray& line)
{
    // With text pending, its last character decides; otherwise a pending emptying or the caret at
    // a block start counts as a line start.
    const bool atLineStart =
        !waiting_.isEmpty() ? waiting_.endsWith(QLatin1Char('\n')) : emptyFirst_ || textCursor().atBlockStart();
    // CR LF ends are used so each is counted as two, like received ones.
    add((atLineStart ? QByteArray() : QByteArrayLiteral("\r\n")) + line + "\r\n");
}

void TraceBox::flush()
{
    show_.stop();
    // An emptying with nothing new still needs the edit below.
    if (!emptyFirst_ && waiting_.isEmpty())
        return;
    // One edit: what was emptied goes with the same step.
    QTextCursor c = textCursor();
    // Selecting the whole document makes the insert replace it, or removeSelectedText clear it, in
    // that one edit.
    if (std::exchange(emptyFirst_, false))
        c.select(QTextCursor::Document);
    if (waiting_.isEmpty())
        c.removeSelectedText();
    else
        c.insertText(waiting_);
    // The caret then follows the inserted text, so the next flush inserts after it.
    setTextCursor(c);
    waiting_.clear();
    waitingLength_ = 0;
    // Restarts the interval that add measures its delay from.
    sinceShown_.start();
}

AccessForm::AccessForm(const QString& name, const QString& caption, const QString& title, int width, int height)
{
    setObjectName(name);
    setWindowTitle(caption);
    setFixedSize(tw::px(width), tw::px(height));
    setEnterMovesFocus(true);
    // The address box, value, password and error line are left to the derived constructor, and
    // startLoad uses them, so it must create them all before the form loads.
    lblTitle = TitleLabel(this, title);
    lblDemoMode = DemoLabel(this);
}

void AccessForm::buildButtons(int top, int closeLeft)
{
    cmdRead = ctl::button(this, QStringLiteral("cmdRead"), QStringLiteral("&Read"), 300, top, 1500, 450);
    cmdWrite = ctl::button(this, QStringLiteral("cmdWrite"), QStringLiteral("&Write"), 2100, top, 1500, 450);
    cmdClose = ctl::button(this, QStringLiteral("cmdClose"), QStringLiteral("C&lose"), closeLeft, top, 1500, 450);
    // Each click reaches the derived form through the virtual handlers.
    ctl::on(cmdRead, &QPushButton::clicked, "Click", [this] { cmdRead_Click(); });
    ctl::on(cmdWrite, &QPushButton::clicked, "Click", [this] { cmdWrite_Click(); });
    ctl::on(cmdClose, &QPushButton::clicked, "Click", [this] { cmdClose_Click(); });
}

void AccessForm::startLoad(bool hexAddresses, bool setDefault)
{
    lblErrorMessageText->clear();
    txtValue->clear();
    txtPassword->clear();
    // Cleared at each load, so every visit needs the password typed again.
    modZarn::FillAddressCombo(cbxAddress, hexAddresses, setDefault);
}

bool AccessForm::instrumentAddress(int group, int& address)
{
    if (modZarn::TypedAddress(group, cbxAddress->currentText(), address))
        return true;
    // Reported on the error line rather than in a box, naming the address as typed.
    lblErrorMessageText->setText(modZarn::AddressRangeText(group, cbxAddress->currentText()));
    return false;
}

// Checked at each activation, so a change of demo mode shows the next time the form comes forward.
void AccessForm::Form_Activate() { lblDemoMode->setVisible(modZarn::gDemoMode); }

void AccessForm::cmdClose_Click() { Unload(); }

} // namespace tool

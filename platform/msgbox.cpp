#include "platform/msgbox.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <deque>

#include "platform/boxtext.h"
#include "platform/form.h"
#include "platform/rterror.h"

namespace mb {
namespace {
// A box stands centred over the window it belongs to, frame included, and
// whole on the screen; its size is known only once it is being shown. Its
// text is shown by a BoxText in the place of Qt's own label, and Ctrl+C
// copies the whole box (title, text and buttons) where no part of its text
// is selected.
class Box : public QMessageBox {
public:
    Box(QWidget* owner, const QString& text) : QMessageBox(owner), text_(new BoxText(text, this))
    {
        setTextFormat(Qt::PlainText);
        setText(text);
    }

protected:
    void showEvent(QShowEvent* e) override
    {
        placeText();
        QMessageBox::showEvent(e);
        Forms::centre(this, parentWidget() ? parentWidget()->window() : nullptr);
    }

    // A change of style lays the box out anew, with Qt's label in it: the
    // text goes back in its place. Hiding the one and showing the other asks
    // for a new layout, and the box takes its size from it again.
    void changeEvent(QEvent* e) override
    {
        QMessageBox::changeEvent(e);
        placeText();
    }

    void keyPressEvent(QKeyEvent* e) override
    {
        if (!e->matches(QKeySequence::Copy)) {
            QMessageBox::keyPressEvent(e);
            return;
        }
        const QString rule = QStringLiteral("---------------------------\n");
        QStringList buttonTexts;
        for (QAbstractButton* b : buttons())
            buttonTexts << b->text().remove(QLatin1Char('&'));
        QGuiApplication::clipboard()->setText(rule + windowTitle() + QLatin1Char('\n') + rule + text() +
                                              QLatin1Char('\n') + rule + buttonTexts.join(QStringLiteral("   ")) +
                                              QLatin1Char('\n') + rule);
    }

private:
    // Puts the text where Qt's box has its label, where it is not there yet.
    void placeText()
    {
        auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"), Qt::FindDirectChildrenOnly);
        if (!label || !layout() || layout()->indexOf(text_) >= 0)
            return;
        delete layout()->replaceWidget(label, text_);
        label->hide();
        text_->show();
    }

    BoxText* text_;
};

Handler gHandler;
std::vector<Call> gCalls;
int gShown = 0;

struct Button {
    QMessageBox::StandardButton kind;
    int answer;
};

// The buttons of a style, left to right.
std::vector<Button> ButtonsOf(int style)
{
    switch (style & 7) {
    case OKCancel: return {{QMessageBox::Ok, OK}, {QMessageBox::Cancel, Cancel}};
    case YesNoCancel: return {{QMessageBox::Yes, Yes}, {QMessageBox::No, No}, {QMessageBox::Cancel, Cancel}};
    case YesNo: return {{QMessageBox::Yes, Yes}, {QMessageBox::No, No}};
    default: return {{QMessageBox::Ok, OK}};
    }
}

std::size_t DefaultIndex(int style, std::size_t buttons)
{
    const std::size_t named = std::size_t((style & (DefaultButton2 | DefaultButton3)) >> 8);
    return named < buttons ? named : 0;
}

// Escape and the close box press the last button.
int EscapeAnswer(int style) { return ButtonsOf(style).back().answer; }

// A box quotes what it refuses, and a line read from a file may be of any
// length: laid out whole, a megabyte would hold the program for many
// seconds. A line longer than a box can show is cut in its middle, keeping
// the start and the end of the sentence around what it quotes.
constexpr qsizetype kLineHead = 400, kLineTail = 150;

QString CutLongLines(const QString& text)
{
    if (text.size() <= kLineHead + kLineTail + 1)
        return text;
    QString out;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u'\r' && text[i] != u'\n')
            continue;
        const qsizetype length = i - start;
        if (length <= kLineHead + kLineTail + 1) {
            out += QStringView(text).mid(start, length);
        } else {
            // Never between the two halves of one character.
            qsizetype head = kLineHead, tail = kLineTail;
            if (text[start + head].isLowSurrogate())
                --head;
            if (text[i - tail].isLowSurrogate())
                --tail;
            out += QStringView(text).mid(start, head);
            out += QChar(0x2026);
            out += QStringView(text).mid(i - tail, tail);
        }
        if (i < text.size())
            out += text[i];
        start = i + 1;
    }
    return out;
}
} // namespace

int defaultAnswer(int style)
{
    const std::vector<Button> buttons = ButtonsOf(style);
    return buttons[DefaultIndex(style, buttons.size())].answer;
}

namespace {
// Shows the box now (or gives it to the test handler) and records it.
int Show(const QString& text, int style, const QString& title, QWidget* owner)
{
    // The record keeps the latest boxes only: a program left running for
    // days must not keep every box it ever showed.
    constexpr std::size_t kKept = 1000;
    if (gCalls.size() >= kKept)
        gCalls.erase(gCalls.begin(), gCalls.begin() + std::ptrdiff_t(gCalls.size() - kKept + 1));
    gCalls.push_back(Call{text, title, style, owner != nullptr});
    ++gShown;
    // A box the caller gave no window belongs to the program's active window.
    owner = Forms::ownerFor(owner);
    if (gHandler) {
        const Forms::ModalScope open(owner, nullptr);
        return gHandler(gCalls.back());
    }

    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // On the heap and watched: the box is its owner's child, and should the
    // owner go while the box is open the box goes with it.
    QPointer<Box> box = new Box(owner, shown);
    box->setWindowTitle(title);
    switch (style & 0x70) {
    case Critical: box->setIcon(QMessageBox::Critical); break;
    case Question: box->setIcon(QMessageBox::Question); break;
    case Exclamation: box->setIcon(QMessageBox::Warning); break;
    case Information: box->setIcon(QMessageBox::Information); break;
    default: box->setIcon(QMessageBox::NoIcon); break;
    }
    const std::vector<Button> buttons = ButtonsOf(style);
    std::vector<QAbstractButton*> shownButtons;
    for (const Button& b : buttons)
        shownButtons.push_back(box->addButton(b.kind));
    box->setDefaultButton(qobject_cast<QPushButton*>(shownButtons[DefaultIndex(style, buttons.size())]));
    box->setEscapeButton(shownButtons.back());
    {
        const Forms::ModalScope open(owner, box);
        box->exec();
    }
    // A box closed by its owner's unload, or gone with its owner, answers
    // as Escape would.
    int answer = EscapeAnswer(style);
    if (box) {
        for (std::size_t i = 0; i < buttons.size(); ++i)
            if (box->clickedButton() == shownButtons[i])
                answer = buttons[i].answer;
        delete box;
    }
    return answer;
}

// ---- boxes met inside ticks ----
bool gInTick = false;   // the code running is a timer's handler
int gTickDepth = 0;     // timer handlers running, yielding ones included
struct Waiting {
    QString text, title;
    int style;
    QPointer<QWidget> owner;
    bool hadOwner;
    QString key() const { return title + QChar(0x1f) + text; }
};
std::deque<Waiting> gWaiting;
QString gOpenKey;       // the waiting box being shown
bool gShowing = false;  // the waiting boxes are being shown, one after another
bool gPosted = false;   // their showing is queued to the event loop

// `w` or a window it lies in has been unloaded: hidden, and deleted later.
bool Unloaded(const QWidget* w)
{
    for (; w; w = w->parentWidget())
        if (auto* f = qobject_cast<const Form*>(w); f && f->isUnloaded())
            return true;
    return false;
}

void ShowWaiting()
{
    gPosted = false;
    // Never inside a handler, also not from its yield: the box would hold
    // it up. The last handler to return queues the showing again.
    if (gShowing || gTickDepth > 0)
        return;
    const QScopedValueRollback showing(gShowing, true);
    while (!gWaiting.empty()) {
        const Waiting w = gWaiting.front();
        gWaiting.pop_front();
        if (w.hadOwner && (!w.owner || Unloaded(w.owner)))
            continue;
        gOpenKey = w.key();
        Show(w.text, w.style, w.title, w.owner);
        gOpenKey.clear();
    }
}

void PostWaiting()
{
    if (gWaiting.empty() || gPosted || gShowing || gTickDepth > 0 || !QCoreApplication::instance())
        return;
    gPosted = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), &ShowWaiting, Qt::QueuedConnection);
}

// Keeps a box met inside a tick for later; false when it must be shown now.
bool Defer(const QString& text, int style, const QString& title, QWidget* owner)
{
    if (!gInTick)
        return false;
    if ((style & 7) != OKOnly) {
        // A question needs its answer before the handler can go on.
        qWarning("A question box asked inside a timer's handler: %s", qPrintable(title));
        return false;
    }
    Waiting w{text, title, style, owner, owner != nullptr};
    const QString key = w.key();
    if (key == gOpenKey)
        return true;
    for (const Waiting& other : gWaiting)
        if (other.key() == key)
            return true;
    gWaiting.push_back(std::move(w));
    return true;
}
} // namespace

TickScope::TickScope(Kind kind) : saved_(gInTick), handler_(kind == Handler)
{
    gInTick = handler_;
    gTickDepth += handler_;
}

TickScope::~TickScope()
{
    gInTick = saved_;
    if (!handler_)
        return;
    --gTickDepth;
    PostWaiting();
}

int waitingBoxes() { return int(gWaiting.size()); }
void dropWaitingBoxes() { gWaiting.clear(); }

int MsgBox(const QString& fullText, int style, const QString& title, QWidget* owner)
{
    const QString text = CutLongLines(fullText);
    if (Defer(text, style, title, owner))
        return OK;
    return Show(text, style, title, owner);
}

void AppError(const rt::RtError& e, const QString& routine, const QString& firstLine)
{
    AppError(e.number(), e.description(), routine, firstLine);
}

namespace {
void ShowAppError(QWidget* owner, int number, const QString& description, const QString& routine,
                  const QString& firstLine)
{
    MsgBox(firstLine + QLatin1Char('\r') + QStringLiteral("Error Code ") + QString::number(number) +
               QStringLiteral(" - ") + description + QLatin1Char('\r') + QStringLiteral("Routine - ") + routine,
           Critical, QStringLiteral("Application Error"), owner);
}
const QString kFirstLine = QStringLiteral("An application error has occurred:");
} // namespace

void AppError(int number, const QString& description, const QString& routine, const QString& firstLine)
{
    ShowAppError(nullptr, number, description, routine, firstLine);
}

void AppError(QWidget* owner, const rt::RtError& e, const QString& routine)
{
    ShowAppError(owner, e.number(), e.description(), routine, kFirstLine);
}

void AppError(QWidget* owner, int number, const QString& description, const QString& routine)
{
    ShowAppError(owner, number, description, routine, kFirstLine);
}

void AppError(QWidget* owner, const rt::RtError& e, const QString& routine, const QString& firstLine)
{
    ShowAppError(owner, e.number(), e.description(), routine, firstLine);
}

void setHandler(Handler h) { gHandler = std::move(h); }
void clearHandler() { gHandler = nullptr; }
const std::vector<Call>& calls() { return gCalls; }
void clearCalls() { gCalls.clear(); }
int shownCount() { return gShown; }

} // namespace mb

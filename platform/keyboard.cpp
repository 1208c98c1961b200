#include "platform/keyboard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSet>
#include <QShortcutEvent>
#include <QTimer>
#include <map>
#include <utility>

#include "platform/controls.h"
#include "platform/msgbox.h"

namespace ctl {

namespace {
// The last field left through its LostFocus: where the focus was going, and
// whether the field stopped it on the way (set it elsewhere, or put a box up).
struct Leave {
    QPointer<QWidget> to;
    bool stopped = false;
};
Leave gLeave;
// A window being torn down is losing its focus: no handler runs.
bool gDropping = false;

// Focus and key events of one control, delivered to plain functions inside
// the handler boundary.
class EventTap : public QObject, public FocusEvents {
public:
    explicit EventTap(QWidget* w) : QObject(w), w_(w) { w->installEventFilter(this); }

    // A box, a menu or another window coming up takes no focus from the
    // field, whether the mouse or its access key opens a menu (the key gives
    // the menu bar the focus first).
    static bool passing(Qt::FocusReason reason)
    {
        return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason
            || reason == Qt::MenuBarFocusReason;
    }

    // The focus arrives at `w`: a field of its window that let the focus pass
    // to a menu or another window and still holds it is left first. False
    // when that field kept the focus (took it back).
    static bool arrive(QWidget* w)
    {
        if (completing_)
            return true;
        QPointer<QWidget>& holder = holders()[w->window()];
        const QPointer<QWidget> was = holder;
        if (!was || was == w || was->window() != w->window() || was->isAncestorOf(w))
            return true;
        holder = nullptr;
        if (EventTap* t = tapFound(was)) {
            const QScopedValueRollback completing(completing_, true);
            t->leave();
        }
        if (QApplication::focusWidget() == w)
            return true;
        if (QApplication::focusWidget() == was)
            holder = was;
        return false;
    }

    // The tap of `w`; nullptr when it has none.
    static EventTap* tapFound(QWidget* w)
    {
        for (QObject* c : w->children())
            if (auto* t = dynamic_cast<EventTap*>(c))
                return t;
        return nullptr;
    }

protected:
    bool eventFilter(QObject* obj, QEvent* e) override
    {
        if (obj != w_)
            return false;
        switch (e->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            focus(e->type() == QEvent::FocusIn, static_cast<QFocusEvent*>(e)->reason());
            return false;
        case QEvent::KeyPress:
            return key(static_cast<QKeyEvent*>(e));
        default:
            return false;
        }
    }

private:
    // The field that holds its window's focus as the handlers see it: it has
    // had its GotFocus and not yet its LostFocus. A box, a menu or another
    // window coming up takes no focus from it, and getting the focus back is
    // no new focus, so a handler that shows a box does not run again when the
    // box closes. A field that the focus was moving to while the box was up
    // is not the holder: when the box has gone and it has the focus, it gets
    // its GotFocus then, once.
    static std::map<const QWidget*, QPointer<QWidget>>& holders()
    {
        static std::map<const QWidget*, QPointer<QWidget>> h;
        return h;
    }

    void focus(bool in, Qt::FocusReason reason)
    {
        if (completing_ || gDropping)
            return;
        // A window whose field let the focus go, or that is gone with its
        // fields, holds nothing: its entry goes, so that windows opened
        // again and again leave none behind.
        std::erase_if(holders(), [](const auto& entry) { return !entry.second; });
        QPointer<QWidget>& holder = holders()[w_->window()];
        if (in) {
            if (holder == w_ || !arrive(w_))
                return;
            holder = w_;
            if (gotFocus)
                guard(w_->window(), routineName(w_, "GotFocus"), gotFocus);
            return;
        }
        if (passing(reason))
            return;
        if (holder == w_)
            holder = nullptr;
        leave();
    }

    // The field's LostFocus; the focus has already been given to the widget it goes to.
    void leave()
    {
        const QPointer<QWidget> to = QApplication::focusWidget();
        const int boxes = mb::shownCount();
        if (lostFocus)
            guard(w_->window(), routineName(w_, "LostFocus"), lostFocus);
        gLeave.to = to;
        gLeave.stopped = mb::shownCount() != boxes || !to || to->window()->focusWidget() != to;
    }

    bool key(QKeyEvent* k)
    {
        if (!keyPress || retyping_ || k->text().size() != 1 || k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab)
            return false;
        const int typed = k->text().at(0).unicode();
        int code = typed;
        guard(w_->window(), routineName(w_, "KeyPress"), [&] { keyPress(code); });
        if (code == typed)
            return false;
        if (code != 0) {
            // The handler asked for another character: type that one instead.
            const QChar c(code);
            const int key = code == 13 ? int(Qt::Key_Return) : code == 8 ? int(Qt::Key_Backspace) : int(c.toUpper().unicode());
            QKeyEvent other(QEvent::KeyPress, key, k->modifiers(), QString(c));
            const QScopedValueRollback retyping(retyping_, true);
            QApplication::sendEvent(w_, &other);
        }
        return true;
    }

    QWidget* w_;
    bool retyping_ = false;
    // A field's LostFocus completed late runs without the focus events it causes.
    static inline bool completing_ = false;
};

} // namespace

FocusEvents& focusEvents(QWidget* w)
{
    EventTap* t = EventTap::tapFound(w);
    return t ? *t : *new EventTap(w);
}

void dropFocus(QWidget* window)
{
    QWidget* holder = QApplication::focusWidget();
    if (!holder || (holder != window && !window->isAncestorOf(holder)))
        return;
    const QScopedValueRollback dropping(gDropping, true);
    holder->clearFocus();
}

bool takeFocusForClick(QAbstractButton* b)
{
    const QPointer<QAbstractButton> button = b;
    if ((b->focusPolicy() & Qt::ClickFocus) && b->window()->focusWidget() != b) {
        gLeave = {};
        b->setFocus(Qt::ShortcutFocusReason);
        if (!button || (gLeave.to == b && gLeave.stopped) || b->window()->focusWidget() != b)
            return false;
    }
    return button && b->isEnabled() && b->isVisible();
}

namespace {
bool takesTab(const QWidget* w, const QWidget* top)
{
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->window() == top && w->isEnabled() &&
           w->isVisibleTo(top) && !w->focusProxy();
}

// An option button that belongs to a group: the auto-exclusive ones of one frame.
const QRadioButton* optionOfGroup(const QWidget* w)
{
    auto* r = qobject_cast<const QRadioButton*>(w);
    return r && r->autoExclusive() ? r : nullptr;
}
} // namespace

QWidget* nextTabStop(QWidget* from, bool next)
{
    if (!from)
        return nullptr;
    QWidget* top = from->window();
    const QRadioButton* fromOption = optionOfGroup(from);
    QWidget* w = from;
    for (;;) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == from)
            return nullptr;
        if (!takesTab(w, top))
            continue;
        const QRadioButton* option = optionOfGroup(w);
        if (!option)
            return fromOption ? w : nullptr;
        if (fromOption && option->parentWidget() == fromOption->parentWidget())
            continue; // the rest of the group one is leaving
        for (QObject* o : option->parentWidget()->children())
            if (auto* chosen = qobject_cast<QRadioButton*>(o);
                chosen && chosen->isChecked() && chosen->autoExclusive() && takesTab(chosen, top))
                return chosen;
        return w;
    }
}

QWidget* firstTabStop(QWidget* window)
{
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        if (takesTab(w, window)) {
            QWidget* entered = optionOfGroup(w) ? nextTabStop(w->previousInFocusChain(), true) : nullptr;
            return entered ? entered : w;
        }
    return nullptr;
}

namespace {
// The rules of installKeyboardRules, seen by every event of the program.
class KeyboardRules : public QObject {
protected:
    bool eventFilter(QObject* obj, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::Shortcut:
            if (auto* b = qobject_cast<QAbstractButton*>(obj); b && !static_cast<QShortcutEvent*>(e)->isAmbiguous()) {
                if (takeFocusForClick(b))
                    b->click();
                return true;
            }
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* w = qobject_cast<QWidget*>(obj);
            if (!w || !e->spontaneous())
                return false;
            // The platform has given the focus by now: a field that stopped
            // it on its way to this button stops the press too.
            const Leave seen = std::exchange(gLeave, Leave{});
            auto* b = qobject_cast<QAbstractButton*>(w);
            return b && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton && seen.to == b && seen.stopped;
        }
        case QEvent::FocusIn:
            if (auto* w = qobject_cast<QWidget*>(obj)) {
                // A control that is no field (a button) takes the focus from
                // a field that let it pass to the menu bar.
                const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
                if (!EventTap::tapFound(w) && !EventTap::passing(reason) && !qobject_cast<QMenuBar*>(w)
                    && !qobject_cast<QMenu*>(w))
                    EventTap::arrive(w);
                nameOne(w);
            }
            return false;
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
            // A caption shown or hidden (a layout pass, a page of another
            // model): the window's fields follow once the pass is over.
            if (auto* l = qobject_cast<QLabel*>(obj))
                relabelLater(l->window());
            return false;
        default:
            return false;
        }
    }

private:
    void relabelLater(QWidget* window)
    {
        if (pending_.contains(window))
            return;
        pending_.insert(window);
        QTimer::singleShot(0, this, [this, w = QPointer<QWidget>(window), key = window] {
            pending_.remove(key);
            if (w)
                nameByCaption(w);
        });
    }

    QSet<const QWidget*> pending_;
};
} // namespace

void installKeyboardRules()
{
    static QPointer<KeyboardRules> rules;
    if (rules || !qApp)
        return;
    rules = new KeyboardRules;
    rules->setParent(qApp);
    qApp->installEventFilter(rules);
}

} // namespace ctl

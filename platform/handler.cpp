#include "platform/handler.h"

#include <QAction>
#include <QPointer>
#include <QScopedValueRollback>
#include <QWidget>
#include <new>

#include "platform/form.h"
#include "platform/msgbox.h"
#include "platform/rterror.h"

namespace ctl {

namespace {
int gDepth = 0;

// Runs body; a failure comes back as (number, description), 0 when none.
int attempt(const std::function<void()>& body, QString& description)
{
    const QScopedValueRollback inside(gDepth, gDepth + 1);
    try {
        if (body)
            body();
        return 0;
    } catch (const rt::RtError& e) {
        description = e.description();
        return e.number();
    } catch (const std::bad_alloc&) {
        description = rt::describe(rt::ErrOutOfMemory);
        return rt::ErrOutOfMemory;
    } catch (const std::exception& e) {
        description = QString::fromLocal8Bit(e.what());
        if (description.isEmpty())
            description = rt::describe(rt::ErrInternal);
        return rt::ErrInternal;
    }
}
} // namespace

void guard(QWidget* owner, const QString& routine, const std::function<void()>& body)
{
    QString description;
    if (const int number = attempt(body, description))
        mb::AppError(owner, number, description, routine);
}

void guard(QWidget* owner, const std::function<QString()>& routine, const std::function<void()>& body)
{
    QString description;
    if (const int number = attempt(body, description))
        mb::AppError(owner, number, description, routine());
}

namespace {
// The control (and menu entry) is enabled and shown: a window unloaded
// meanwhile is hidden, or gone.
bool stillPressable(const QWidget* control, const QAction* entry)
{
    return control && control->isEnabled() && control->isVisible()
        && (!entry || (entry->isEnabled() && entry->isVisible()));
}
} // namespace

void press(QWidget* control, const QString& routine, const std::function<void()>& body, const QAction* entry)
{
    if (Forms::blockedByBox(control))
        return;
    if (Forms::boxClosingOver(control)) {
        // The user's, made once the box had gone: it runs after the box's
        // caller has gone on, as it would have on a machine that kept up,
        // and so only where that caller has left the control to be pressed.
        // Should the caller have opened a box, dialog or modal window
        // meanwhile, the press would run inside that one's loop, under the
        // caller: it is dropped, as the window opened would have blocked it.
        QMetaObject::invokeMethod(
            control,
            [c = QPointer<QWidget>(control), e = QPointer<const QAction>(entry), viaEntry = entry != nullptr, routine,
             body, heldAt = Forms::scopesOpened()] {
                if ((!viaEntry || e) && !Forms::openSince(heldAt) && stillPressable(c, e))
                    press(c, routine, body, e);
            },
            Qt::QueuedConnection);
        return;
    }
    guard(control->window(), routine, body);
}

int depth() { return gDepth; }

void skipOnFailure(const std::function<void()>& step)
{
    QString ignored;
    attempt(step, ignored);
}

} // namespace ctl

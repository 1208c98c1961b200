#pragma once
// The handler boundary: every event handler of the program runs inside it,
// so that a failure is shown in the standard "Application Error" box and
// never reaches the event loop; and the rule for a press that a box's loop
// delivers, or that was made as a box closed.
#include <QString>
#include <functional>

class QAction;
class QWidget;

namespace ctl {

// The handler boundary: runs `body`; a run-time error or any other exception
// is shown in the standard "Application Error" box owned by `owner`, with the
// routine line "Routine - <routine>", and goes no further.
void guard(QWidget* owner, const QString& routine, const std::function<void()>& body);
// The same where the routine line tells how far the body got (the register a
// pass had reached): `routine` is asked for the line only when a failure is
// shown.
void guard(QWidget* owner, const std::function<QString()>& routine, const std::function<void()>& body);

// The boundary for a press of `control` (a button's or menu entry's Click,
// a list's user-only activation; a menu entry passes its window as the
// control, and itself as `entry`). As guard, with the box owned by the
// control's window, but a press into a window whose box or file dialog is
// open does nothing when it comes straight from that box's loop: the box
// blocks the mouse and the keys, and so a screen reader's "press" too, and
// the handler that opened the box is still running. A press made as such a
// box closes is held until the box's caller has gone on, and then runs only
// if the control (and entry) is still enabled and shown: what the caller did
// meanwhile (disabled the button, hid or unloaded its window) holds for it,
// and otherwise it is dropped as a click on a disabled button is.
void press(QWidget* control, const QString& routine, const std::function<void()>& body,
           const QAction* entry = nullptr);

// How many handler boundaries are running right now (a box notes it to tell
// the presses of its own loop from events raised by code).
int depth();

// A step that may be passed over: runs `step`; should it fail, nothing is
// shown and the caller goes on with its next step. For a routine whose
// steps are each worth trying (a screen's load fills what it can).
void skipOnFailure(const std::function<void()>& step);

} // namespace ctl

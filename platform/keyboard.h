#pragma once
// The focus and the keyboard: what a field's GotFocus and LostFocus mean,
// the access keys, where Tab goes.
#include <functional>

class QAbstractButton;
class QWidget;

namespace ctl {

// The keyboard rules of every window, installed once with the first one:
// - A button pressed by its access key (Alt + the underlined letter) is
//   clicked as by the mouse: the focus moves to it first, so the field being
//   left completes its entry (its LostFocus) before the Click runs. A field
//   that does not let the focus go stops the Click, by the mouse as by the
//   key: its LostFocus set the focus elsewhere, or a box came up while it ran
//   (a question, a warning, an error), which the user answers before acting
//   again. Menu entries are not buttons and are left as they are.
// - Text fields, text areas and lists are labelled, for assistive
//   technology, by their caption, and those without a name of their own are
//   named by it (nameByCaption), again each time they take the focus.
void installKeyboardRules();

// The focus moves to `b` as a click moves it; true when the click may follow
// (the field left let the focus go, and `b` is still there to be clicked).
bool takeFocusForClick(QAbstractButton* b);

// Takes the keyboard focus from the control of `window` that holds it,
// without its LostFocus: the window is being torn down, and the handler
// would run on a form that is partly gone.
void dropFocus(QWidget* window);

// Where Tab (next) or Shift+Tab goes from `from` when a group of option
// buttons is on the way: a group is one stop, entered at its chosen button.
// nullptr when no group is involved (the window's own order applies).
QWidget* nextTabStop(QWidget* from, bool next);
// Where the tab order of `window` starts (nullptr when nothing takes the focus).
QWidget* firstTabStop(QWidget* window);

// The focus and key events of one control (one set per control, made on
// first use), each run inside the handler boundary: GotFocus and LostFocus
// by the rules above, KeyPress with the code of the character typed (set to
// 0 it swallows the key, another code types that character instead).
struct FocusEvents {
    std::function<void()> gotFocus, lostFocus;
    std::function<void(int&)> keyPress;
};
FocusEvents& focusEvents(QWidget* w);

} // namespace ctl

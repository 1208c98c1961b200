#include "platform/controls.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextEdit>
#include <climits>
#include <cstdlib>

#include "platform/twips.h"

namespace ctl {

bool Visible(const QWidget* w)
{
    if (!w)
        return false;
    if (w->isWindow())
        return !w->isHidden();
    // A child that nobody hid counts as visible even while its window has
    // never been shown (Qt marks every new widget hidden until then).
    return !(w->testAttribute(Qt::WA_WState_Hidden) && w->testAttribute(Qt::WA_WState_ExplicitShowHide));
}

void setBackColor(QWidget* w, quint32 c)
{
    w->setProperty("qxBackColor", QVariant::fromValue(c));
    QPalette pal = w->palette();
    const QColor q = color::toQColor(c);
    if (qobject_cast<QLineEdit*>(w)) {
        pal.setColor(QPalette::Base, q);
    } else if (qobject_cast<QAbstractButton*>(w)) {
        pal.setColor(QPalette::Button, q);
    } else {
        pal.setColor(QPalette::Window, q);
        w->setAutoFillBackground(true);
    }
    w->setPalette(pal);
}

quint32 backColor(const QWidget* w)
{
    const QVariant v = w->property("qxBackColor");
    if (v.isValid())
        return v.value<quint32>();
    return qobject_cast<const QLineEdit*>(w) ? color::White : color::ButtonFace;
}

QString routineName(const QWidget* control, const char* event)
{
    auto nameOf = [](const QObject* o) {
        return o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : o->objectName();
    };
    const QWidget* form = control->window();
    QString r = form == control ? QString() : nameOf(form) + QLatin1Char('.');
    return r + nameOf(control) + QLatin1Char('_') + QLatin1String(event);
}


namespace {
QString captionText(const QLabel* l)
{
    QString t = l->text().simplified();
    if (t.endsWith(QLatin1Char(':')))
        t.chop(1);
    return t.trimmed();
}

bool isField(const QWidget* w)
{
    if (!qobject_cast<const QLineEdit*>(w) && !qobject_cast<const QComboBox*>(w) &&
        !qobject_cast<const QListWidget*>(w) && !qobject_cast<const QPlainTextEdit*>(w) &&
        !qobject_cast<const QTextEdit*>(w))
        return false;
    // The parts of a list (its text, its drop-down) are named by the list.
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<const QComboBox*>(p))
            return false;
    return true;
}

// A name given by the platform, not by the screen: it follows the caption.
constexpr const char* kNamedByCaption = "qxNamedByCaption";

// A label with a field to its right on its own row is that field's caption,
// not one for a field under it.
bool captionOfItsRow(const QLabel* l)
{
    const QRect r = l->geometry();
    for (QObject* o : l->parentWidget()->children()) {
        auto* w = qobject_cast<const QWidget*>(o);
        if (!w || !isField(w) || !Visible(w))
            continue;
        const QRect f = w->geometry();
        if (f.left() > r.left() && f.top() <= r.center().y() && f.bottom() >= r.center().y())
            return true;
    }
    return false;
}

// The label that stands to the left of the field on its row or, failing
// that, right above it, in the same frame.
QLabel* captionLabel(const QWidget* field)
{
    const QWidget* parent = field->parentWidget();
    if (!parent)
        return nullptr;
    const QRect f = field->geometry();
    QLabel* left = nullptr;
    QLabel* above = nullptr;
    int leftGap = INT_MAX, aboveGap = INT_MAX;
    for (QObject* o : parent->children()) {
        auto* l = qobject_cast<QLabel*>(o);
        if (!l || !Visible(l) || captionText(l).isEmpty())
            continue;
        const QRect r = l->geometry();
        const bool sameRow = (r.top() <= f.center().y() && r.bottom() >= f.center().y()) ||
                             (f.top() <= r.center().y() && f.bottom() >= r.center().y());
        // A caption is a line or two; a taller text beside the field is a note.
        if (sameRow && r.left() < f.left() && r.height() <= 3 * f.height()) {
            // Right before the field, or under it (a caption whose blanks hold the field).
            const int gap = std::abs(f.left() - r.right());
            if (gap < leftGap)
                left = l, leftGap = gap;
        } else if (r.bottom() <= f.top() + 2 && r.left() < f.right() && r.right() > f.left()) {
            const int gap = f.top() - r.bottom();
            if (gap <= 2 * f.height() && gap < aboveGap && !captionOfItsRow(l))
                above = l, aboveGap = gap;
        }
    }
    return left ? left : above;
}

// The caption beside a field labels it for assistive technology (it is the
// label's buddy, so a list, which a reader announces by its value, is
// announced by its caption too); a label that no longer stands beside it
// lets it go. A caption with an access-key mark is left as it is: as a
// buddy its letter would move the focus. A hidden field (another model's,
// in the same place) leaves the caption to the one shown.
void labelByCaption(QWidget* w)
{
    QLabel* caption = Visible(w) ? captionLabel(w) : nullptr;
    if (caption && caption->text().contains(QLatin1Char('&')))
        caption = nullptr;
    for (QObject* o : w->parentWidget()->children())
        if (auto* l = qobject_cast<QLabel*>(o); l && l != caption && l->buddy() == w)
            l->setBuddy(nullptr);
    if (!caption || caption->buddy() == w)
        return;
    // A caption that two fields of a row or a column find is the nearer one's.
    const auto distance = [caption](const QWidget* field) {
        const QRect r = caption->geometry(), f = field->geometry();
        return std::max(0, std::max(f.left() - r.right(), f.top() - r.bottom()));
    };
    const QWidget* other = caption->buddy();
    if (other && Visible(other) && captionLabel(other) == caption && distance(other) <= distance(w))
        return;
    caption->setBuddy(w);
}

// A list standing right before a field that has no caption chooses what
// the field holds (a reset time or an offset): its chosen entry names it.
QString chosenCaption(const QWidget* field)
{
    const QRect f = field->geometry();
    for (QObject* o : field->parentWidget()->children()) {
        auto* list = qobject_cast<const QComboBox*>(o);
        if (!list || list == field || !Visible(list))
            continue;
        const QRect r = list->geometry();
        if (r.top() <= f.center().y() && r.bottom() >= f.center().y() && r.right() < f.left() &&
            f.left() - r.right() <= f.height()) {
            QString t = list->currentText().simplified();
            return t.endsWith(QLatin1Char(':')) ? t.chopped(1).trimmed() : t;
        }
    }
    return {};
}

} // namespace

void nameOne(QWidget* w)
{
    if (!isField(w) || !w->parentWidget())
        return;
    labelByCaption(w);
    if (!w->accessibleName().isEmpty() && w->accessibleName() != w->property(kNamedByCaption))
        return;
    const QString name = captionOf(w);
    w->setAccessibleName(name);
    w->setProperty(kNamedByCaption, name);
}

QString captionOf(const QWidget* field)
{
    if (const QLabel* caption = captionLabel(field))
        return captionText(caption);
    if (QString chosen = field->parentWidget() ? chosenCaption(field) : QString(); !chosen.isEmpty())
        return chosen;
    // Alone in its frame: the frame's title.
    if (auto* frame = qobject_cast<const QGroupBox*>(field->parentWidget())) {
        QString title = frame->title();
        title.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&'));
        return title.replace(QLatin1Char('\x01'), QLatin1Char('&')).simplified();
    }
    return {};
}

void nameByCaption(QWidget* window)
{
    for (QWidget* w : window->findChildren<QWidget*>())
        nameOne(w);
}

QWidget* create(QWidget* parent, const ControlSpec& row)
{
    QWidget* w = nullptr;
    switch (row.kind) {
    case Kind::Label: w = new QLabel(row.caption, parent); break;
    case Kind::TextBox: {
        auto* t = new TextBox(parent);
        t->setText(row.caption);
        w = t;
        break;
    }
    case Kind::ComboBox: w = new ComboBox(parent); break;
    case Kind::ListBox: w = new ListBox(parent); break;
    case Kind::CheckBox: w = new CheckBox(row.caption, parent); break;
    case Kind::OptionButton: w = new OptionButton(row.caption, parent); break;
    case Kind::CommandButton: w = new CommandButton(row.caption, parent); break;
    case Kind::Shape: w = new Shape(parent); break;
    case Kind::Frame: w = new QGroupBox(row.caption, parent); break;
    }
    tw::place(w, row.left, row.top, row.width, row.height);
    // Built onto a window that is already shown: appear at once, as the
    // controls built before the window was shown do.
    if (parent && parent->isVisible())
        w->show();
    return w;
}

void wire(QWidget* element, int index, const QString& name, const ArrayEvents& e)
{
    if (!name.isEmpty())
        element->setObjectName(name);
    auto bind = [index](const std::function<void(int)>& f) -> std::function<void()> {
        if (!f)
            return nullptr;
        return [f, index] { f(index); };
    };
    if (auto* t = dynamic_cast<TextBox*>(element)) {
        t->Change = bind(e.Change);
        t->GotFocus = bind(e.GotFocus);
        t->LostFocus = bind(e.LostFocus);
        if (e.KeyPress)
            t->KeyPress = [f = e.KeyPress, index](int& k) { f(index, k); };
        return;
    }
    if (auto* c = dynamic_cast<ComboBox*>(element)) {
        c->Click = bind(e.Click);
        c->Change = bind(e.Change);
    } else if (auto* l = dynamic_cast<ListBox*>(element)) {
        l->Click = bind(e.Click);
    } else if (auto* c = dynamic_cast<CheckBox*>(element)) {
        c->Click = bind(e.Click);
    } else if (auto* o = dynamic_cast<OptionButton*>(element)) {
        o->Click = bind(e.Click);
    } else if (auto* b = dynamic_cast<QAbstractButton*>(element); b && e.Click) {
        QObject::connect(b, &QAbstractButton::clicked, b,
                         [b, f = bind(e.Click)] { press(b, routineName(b, "Click"), f); });
    }
    if (e.GotFocus || e.LostFocus || e.KeyPress) {
        FocusEvents& tap = focusEvents(element);
        tap.gotFocus = bind(e.GotFocus);
        tap.lostFocus = bind(e.LostFocus);
        if (e.KeyPress)
            tap.keyPress = [f = e.KeyPress, index](int& k) { f(index, k); };
    }
}

} // namespace ctl

namespace {
// Runs `f` with `flag` set: the list's own filling raises no events.
template <class F>
void quietly(bool& flag, F f)
{
    const QScopedValueRollback quiet(flag, true);
    f();
}

// Runs a control's own handler inside the boundary.
void fire(QWidget* w, const std::function<void()>& f, const char* event)
{
    if (f)
        ctl::guard(w->window(), ctl::routineName(w, event), f);
}
} // namespace

ListBox::ListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        if (!quiet_)
            fire(this, Click, "Click");
    });
}

int ListBox::ListIndex() const
{
    const QList<QListWidgetItem*> chosen = selectedItems();
    return chosen.isEmpty() ? -1 : row(chosen.first());
}

void ListBox::setListIndex(int i)
{
    if (i < -1 || i >= count())
        rt::raise(rt::ErrInvalidPropertyValue);
    if (i == ListIndex())
        return;
    if (i < 0) {
        selectionModel()->clearSelection();
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    } else {
        setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
    }
}

void ListBox::AddItem(const QString& item)
{
    quietly(quiet_, [&] { addItem(item); });
}

void ListBox::Clear()
{
    quietly(quiet_, [&] { clear(); });
}

QString ListBox::List(int i) const
{
    const QListWidgetItem* it = item(i);
    return it ? it->text() : QString();
}

void ListBox::focusInEvent(QFocusEvent* e)
{
    QListWidget::focusInEvent(e);
    // Qt makes the first row current when the list takes the focus; nothing
    // was chosen, so nothing is marked either.
    if (ListIndex() < 0 && currentIndex().isValid())
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent)
{
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (!quiet_)
            fire(this, Click, "Click");
    });
    connect(this, &QComboBox::editTextChanged, this, [this] {
        if (!quiet_ && isEditable())
            fire(this, Change, "Change");
    });
}

void ComboBox::focusInEvent(QFocusEvent* e)
{
    QComboBox::focusInEvent(e);
    if (isEditable() && lineEdit() && e->reason() != Qt::MouseFocusReason)
        lineEdit()->selectAll();
}

void ComboBox::setListIndex(int i)
{
    if (i < -1 || i >= count())
        rt::raise(rt::ErrInvalidPropertyValue);
    if (i != currentIndex())
        setCurrentIndex(i);
}

void ComboBox::AddItem(const QString& item)
{
    const bool none = currentIndex() < 0;
    const QString typed = currentText();
    quietly(quiet_, [&] {
        addItem(item);
        // Qt chooses the first entry of a list that had none; the program's
        // lists show no choice until one is made.
        if (none && currentIndex() >= 0) {
            setCurrentIndex(-1);
            if (isEditable())
                setEditText(typed);
        }
    });
}

void ComboBox::Clear()
{
    quietly(quiet_, [&] { clear(); });
}

QString ComboBox::List(int i) const { return i >= 0 && i < count() ? itemText(i) : QString(); }

void ComboBox::setText(const QString& t)
{
    if (isEditable()) {
        if (t != currentText())
            setEditText(t);
        return;
    }
    const int i = findText(t, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (i < 0)
        rt::raise(rt::ErrInvalidPropertyValue);
    setListIndex(i);
}

CheckBox::CheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent)
{
    connect(this, &QCheckBox::toggled, this, [this] { fire(this, Click, "Click"); });
}

void CheckBox::setValue(int v) { setChecked(v != 0); }

OptionButton::OptionButton(const QString& caption, QWidget* parent) : QRadioButton(caption, parent)
{
    connect(this, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            fire(this, Click, "Click");
    });
}

void OptionButton::setValue(bool on)
{
    if (on == isChecked())
        return;
    if (on) {
        setChecked(true);
        return;
    }
    // Qt keeps the chosen option of a group checked; code may clear it.
    const bool exclusive = autoExclusive();
    setAutoExclusive(false);
    setChecked(false);
    setAutoExclusive(exclusive);
}

TextBox::TextBox(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, [this] { fire(this, Change, "Change"); });
    ctl::FocusEvents& tap = ctl::focusEvents(this);
    tap.gotFocus = [this] { if (GotFocus) GotFocus(); };
    tap.lostFocus = [this] { if (LostFocus) LostFocus(); };
    tap.keyPress = [this](int& k) { if (KeyPress) KeyPress(k); };
}

void TextBox::setText(const QString& t)
{
    if (t != text())
        QLineEdit::setText(t);
}

namespace color {
QColor toQColor(quint32 c)
{
    if (c & 0x80000000u) {
        // System colours: the window background and the button face.
        return QApplication::palette().color(c == WindowBackground ? QPalette::Base : QPalette::Button);
    }
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}
} // namespace color

Shape::Shape(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::Box);
    setMinimumSize(16, 16);
}

void Shape::setFillColor(quint32 c)
{
    // Lamps are set again on every timer tick; only a change repaints.
    if (c == fill_)
        return;
    fill_ = c;
    update();
}

void Shape::setKind(Kind k)
{
    kind_ = k;
    setFrameShape(k == Circle ? QFrame::NoFrame : QFrame::Box);
    update();
}

void Shape::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    if (kind_ == Circle) {
        // The largest circle the control holds, centred, with a thin border.
        const int d = qMin(width(), height()) - 1;
        const QRect r((width() - d) / 2, (height() - d) / 2, d, d);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette().color(QPalette::WindowText), 1));
        p.setBrush(color::toQColor(fill_));
        p.drawEllipse(r);
        return;
    }
    p.fillRect(rect(), color::toQColor(fill_));
    p.end();
    QFrame::paintEvent(e);
}

CommandButton::CommandButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {}

QRect CommandButton::captionRect() const
{
    QStyleOptionButton opt;
    initStyleOption(&opt);
    return style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this).adjusted(2, 0, -2, 0);
}

QFont CommandButton::captionFont() const
{
    QFont f = font();
    const qreal designed = f.pointSizeF();
    if (designed <= 0)
        return f; // a face sized in pixels is drawn as set
    const QRect room = captionRect();
    const QString text = captionText();
    constexpr qreal kStep = 0.5;
    for (qreal size = designed;; size -= kStep) {
        f.setPointSizeF(size);
        const QSize need = QFontMetrics(f).boundingRect(room, kCaptionFlags, text).size();
        if ((need.width() <= room.width() && need.height() <= room.height()) || size - kStep < designed * 0.75)
            return f;
    }
}

void CommandButton::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    opt.text.clear();
    p.drawControl(QStyle::CE_PushButton, opt);
    p.setFont(captionFont());
    p.drawItemText(captionRect(), kCaptionFlags, opt.palette, isEnabled(), captionText(), QPalette::ButtonText);
}

namespace Screen {
namespace {
int gPointer = Default;
}
void setMousePointer(int p)
{
    if (p == gPointer)
        return;
    if (gPointer == Hourglass && QGuiApplication::instance())
        QGuiApplication::restoreOverrideCursor();
    gPointer = p;
    if (p == Hourglass && QGuiApplication::instance())
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}
int mousePointer() { return gPointer; }
} // namespace Screen

// Every screen walked with Tab, as a screen-reader user goes through it:
// each control that takes the focus is reached, is told to assistive
// technology when it takes the focus, and has a name to be announced by.
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <algorithm>
#include <functional>
#include <iostream>
#include <set>

#include "config/frmConfig.h"
#include "core/deffiles.h"
#include "core/state.h"
#include "monitor/frmGraph.h"
#include "monitor/frmGraphCfg.h"
#include "monitor/frmLogging.h"
#include "monitor/frmMonitor.h"
#include "monitor/frmSetpoints.h"
#include "monitor/frmStatus.h"
#include "monitor/frmViewLog.h"
#include "monitor/mdiMonitor.h"
#include "platform/controls.h"
#include "platform/tabstrip.h"
#include "shell/frmCommSetup.h"
#include "shell/frmFind.h"
#include "shell/frmMain.h"
#include "shell/frmRegister.h"
#include "shell/frmTerminal.h"
#include "shell/frmZarnLink.h"
#include "support/testenv.h"

using namespace modZarn;

namespace {

// The widgets that the focus came to, as assistive technology is told.
class FocusArrivals : public QObject {
public:
    FocusArrivals() { qApp->installEventFilter(this); }
    std::vector<QWidget*> seen;

protected:
    bool eventFilter(QObject* obj, QEvent* e) override
    {
        if (e->type() == QEvent::FocusIn)
            if (auto* w = qobject_cast<QWidget*>(obj))
                seen.push_back(w);
        return false;
    }
};

// The control's name and its place on its window, as "frmMonitor/txtSVText at 339,720".
QString describe(const QWidget* w)
{
    if (!w)
        return QStringLiteral("nothing");
    QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_"))) {
            name = p->objectName() + QLatin1Char('/') + name;
            break;
        }
    const QPoint at = w->mapTo(w->window(), QPoint(0, 0));
    return name + QStringLiteral(" at %1,%2").arg(at.x()).arg(at.y());
}

// The name a reader announces the control by; a list is announced by its
// value on this desktop, so only a name of its own or a caption labelling it counts.
QString spokenName(QWidget* w)
{
    if (!w->accessibleName().isEmpty())
        return w->accessibleName();
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    if (!a)
        return {};
    if (qobject_cast<QComboBox*>(w)) {
        for (const auto& [label, relation] : a->relations(QAccessible::Label))
            if (!label->text(QAccessible::Name).trimmed().isEmpty())
                return label->text(QAccessible::Name);
        return {};
    }
    return a->text(QAccessible::Name).trimmed();
}

// A frame is no control: the focus passes through it to what it holds.
bool isFrame(const QWidget* w) { return qobject_cast<const QMdiSubWindow*>(w) || qobject_cast<const QMdiArea*>(w); }

bool takesTab(const QWidget* w, const QWidget* window)
{
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->window() == window && w->isEnabled() &&
           w->isVisible() && !w->focusProxy() && !isFrame(w);
}

// A group of option buttons is one stop, entered at its chosen one: the
// group's frame stands for each of its buttons.
const QWidget* stopOf(const QWidget* w)
{
    auto* o = qobject_cast<const QRadioButton*>(w);
    return o && o->autoExclusive() ? o->parentWidget() : w;
}

// The controls of `window` that Tab should reach as it now stands.
std::set<QWidget*> tabStops(QWidget* window)
{
    std::set<QWidget*> stops;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (takesTab(w, window))
            stops.insert(w);
    return stops;
}

class TabWalk : public QxTest {
protected:
    void SetUp() override
    {
        QxTest::SetUp();
        useSampleProgram();
    }

    // Goes once round `window` with `key` (Tab or Shift+Tab) from `start`;
    // the stops in order, `start` first.
    std::vector<QWidget*> round(QWidget* window, QWidget* start, Qt::Key key, const QString& screen)
    {
        const QString keyName = key == Qt::Key_Tab ? QStringLiteral("Tab") : QStringLiteral("Shift+Tab");
        std::vector<QWidget*> stops{start};
        for (int press = 0; press < 600; ++press) {
            QWidget* from = QApplication::focusWidget();
            arrivals_.seen.clear();
            QTest::keyClick(from, key);
            QWidget* now = QApplication::focusWidget();
            const QString step = screen + QStringLiteral(": ") + keyName + QStringLiteral(" from ") + describe(from);
            if (!now || now->window() != window) {
                faults_ << step + QStringLiteral(" leaves the window");
                break;
            }
            if (now == from) {
                if (stops.size() > 1)
                    faults_ << step + QStringLiteral(" does not move");
                break;
            }
            // The focus comes to the control itself, and only to it: a reader
            // announces each widget the focus passes.
            const std::vector<QWidget*>& told = arrivals_.seen;
            if (told.empty() || told.back() != now)
                faults_ << step + QStringLiteral(" to ") + describe(now) + QStringLiteral(" gives it no focus event");
            for (QWidget* passed : told)
                if (passed != now)
                    faults_ << step + QStringLiteral(" to ") + describe(now) + QStringLiteral(" passes the focus through ")
                                   + describe(passed);
            if (now == start)
                break;
            if (std::find(stops.begin(), stops.end(), now) != stops.end()) {
                faults_ << step + QStringLiteral(" goes round without coming back to ") + describe(start);
                break;
            }
            stops.push_back(now);
        }
        return stops;
    }

    // Walks `window` once round with Tab from where its focus is, and back
    // with Shift+Tab; every fault found is added to faults_ under `screen`.
    // A state of the window whose stops were all walked before is passed over.
    void walk(QWidget* window, const QString& screen)
    {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window)) {
            faults_ << screen + QStringLiteral(": never active");
            return;
        }
        const std::set<QWidget*> expected = tabStops(window);
        if (walked_.count(expected))
            return;
        walked_.insert(expected);
        ++states_;
        QWidget* start = QApplication::focusWidget();
        if (!start || start->window() != window) {
            faults_ << screen + QStringLiteral(": the focus is not in the window but on ") + describe(start);
            return;
        }
        const std::vector<QWidget*> stops = round(window, start, Qt::Key_Tab, screen);
        std::vector<QWidget*> back = round(window, start, Qt::Key_Backtab, screen);
        std::reverse(back.begin() + 1, back.end());
        if (back != stops)
            faults_ << screen + QStringLiteral(": Shift+Tab does not retrace Tab");
        std::set<const QWidget*> reached;
        for (QWidget* w : stops) {
            reached.insert(stopOf(w));
            screenReached_.insert(w);
            if (isFrame(w))
                faults_ << screen + QStringLiteral(": Tab stops on the frame ") + describe(w);
            else if (spokenName(w).isEmpty())
                faults_ << screen + QStringLiteral(": ") + describe(w) + QStringLiteral(" has no name");
        }
        for (QWidget* w : expected)
            if (!reached.count(stopOf(w)))
                faults_ << screen + QStringLiteral(": ") + describe(w) + QStringLiteral(" is not reached by Tab");
    }

    // Walks the window, then again with each other entry of each list it
    // shows chosen (a choice shows and hides fields), the list put back after.
    void walkChoices(Form& f, const QString& screen)
    {
        walk(&f, screen);
        for (QComboBox* list : f.findChildren<QComboBox*>()) {
            if (!takesTab(list, &f) || list->objectName().startsWith(QLatin1String("cbxModelID")))
                continue;
            auto* chosen = qobject_cast<ComboBox*>(list);
            if (!chosen)
                continue;
            const int was = chosen->ListIndex();
            for (int i = 0; i < chosen->ListCount(); ++i) {
                if (i == was)
                    continue;
                chosen->setListIndex(i);
                walk(&f, screen + QStringLiteral(" with ") + describe(list) + QStringLiteral(" at ") + chosen->List(i));
            }
            chosen->setListIndex(was);
        }
    }

    FocusArrivals arrivals_;
    std::set<std::set<QWidget*>> walked_; // the states of the screen walked so far
    // The controls reached on the screen being walked (alive while it is),
    // and the count on the screens before; a new screen starts.
    std::set<QWidget*> screenReached_;
    int controls_ = 0;
    int screens_ = 0;
    void nextScreen()
    {
        controls_ += int(screenReached_.size());
        screenReached_.clear();
        walked_.clear(); // the states of a screen gone say nothing of a new one
        ++screens_;
    }
    QStringList faults_;
    int states_ = 0;
};

TEST_F(TabWalk, EveryScreenIsReachedWholeAndNamed)
{
    addInstrument("32", "Z", 0, QStringLiteral("Furnace"));
    addInstrument("001", "R", 1, QStringLiteral("Kiln"));
    gLogStatusText = {QStringLiteral("STARTED"), QStringLiteral("STOPPED"), QStringLiteral("FINISHED"), QString()};
    gDemoMode = true; // an instrument chosen is read without a line
    gCommOK = true;

    const std::pair<const char*, std::function<Form&()>> forms[] = {
        {"frmMain", []() -> Form& { return frmMain(); }},
        {"frmStatus", []() -> Form& { return frmStatus(); }},
        {"frmFind", []() -> Form& { return frmFind(); }},
        {"frmGraph", []() -> Form& { return frmGraph(); }},
        {"frmCommSetup", []() -> Form& { return frmCommSetup(); }},
        {"frmRegister", []() -> Form& { return frmRegister(); }},
        {"frmZarnLink", []() -> Form& { return frmZarnLink(); }},
        {"frmTerminal", []() -> Form& { return frmTerminal(); }},
        {"frmLogging", []() -> Form& { return frmLogging(); }},
        {"frmViewLog", []() -> Form& { return frmViewLog(); }},
        {"frmSetpoints", []() -> Form& { return frmSetpoints(); }},
        {"frmGraphCfg", []() -> Form& { return frmGraphCfg(); }},
    };
    for (const auto& [name, form] : forms) {
        Form& f = form();
        f.Show();
        nextScreen();
        walkChoices(f, QString::fromLatin1(name));
        // With an instrument chosen, its fields take part.
        if (auto* list = f.findChild<ListBox*>(QStringLiteral("lstControls")); list && list->ListCount() > 0) {
            list->setListIndex(0);
            walkChoices(f, QString::fromLatin1(name) + QStringLiteral(" with an instrument chosen"));
        }
        f.Hide();
    }

    // The monitor with a row whose instrument runs a ramp/soak programme.
    mdiMonitor().Show();
    nextScreen();
    FrmMonitor& m = frmMonitor();
    for (QWidget* w : std::initializer_list<QWidget*>{m.cmdRampCfg(0), m.cmdRampOn(0), m.cmdRampHold(0), m.cmdRampOff(0)})
        w->show();
    walk(&mdiMonitor(), QStringLiteral("mdiMonitor"));
    mdiMonitor().Hide();

    // The configuration screen of each group, each model, each page.
    for (int g = 0; g <= 2; ++g) {
        Forms::discardAll();
        gControllerGroup = g;
        gProtocolCode = g == 2 ? QStringLiteral("A") : QStringLiteral("R");
        ReadDefinitionFiles();
        FrmConfig& f = frmConfig();
        f.Show();
        nextScreen();
        TabStrip* strip = f.tabConfig(g);
        ComboBox* models = f.cbxModelID(g);
        for (int model = 0; model < models->ListCount(); ++model) {
            models->setListIndex(model);
            for (int t = 0; t < strip->Tabs(); ++t) {
                if (!strip->TabEnabled(t))
                    continue;
                strip->setTab(t);
                walkChoices(f, QStringLiteral("frmConfig group %1 model %2 page %3")
                                   .arg(g)
                                   .arg(models->List(model).simplified())
                                   .arg(t));
            }
        }
        f.Changed = false;
    }

    faults_.removeDuplicates();
    EXPECT_EQ(faults_, QStringList()) << faults_.join(u'\n').toStdString();
    controls_ += int(screenReached_.size());
    std::cout << "walked " << screens_ << " screens in " << states_ << " states, " << controls_
              << " controls\n";
}

} // namespace

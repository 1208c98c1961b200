// Controls with the one event rule, control arrays, the handler boundary,
// tab strips and the line view, driven as widgets on a shown window.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabBar>
#include <stdexcept>

#include "platform/builders.h"
#include "platform/controls.h"
#include "platform/form.h"
#include "platform/keyboard.h"
#include "platform/lineview.h"
#include "platform/tabstrip.h"
#include "platform/twips.h"
#include "support/testenv.h"

namespace {
// Clicks with the left button and no modifiers at p, given in w's own coordinates.
void clickAt(QWidget* w, QPoint p) { QTest::mouseClick(w, Qt::LeftButton, {}, p); }
void focus(QWidget* w)
{
    // Tab focus acts as if the user tabbed in, and the event loop runs so focus-in handling is
    // done before the caller checks any state.
    w->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
}

// Each test gets a fresh 640×480 top-level widget named frmTest, and every control is created as
// its child. The name is what error boxes print as the form in "Routine -
// frmTest.<control>_<event>".
class ControlsTest : public QxTest {
protected:
    void SetUp() override
    {
        QxTest::SetUp();
        form = new QWidget;
        form->setObjectName("frmTest");
        form->resize(640, 480);
    }
    void TearDown() override
    {
        // Deleting the form also deletes every control a test parented to it, and this happens
        // before the base teardown runs.
        delete form;
        QxTest::TearDown();
    }
    // The form is shown, activated and given one pass of the event loop so synthetic clicks and
    // key presses reach mapped widgets.
    void showForm()
    {
        form->show();
        form->activateWindow();
        QApplication::processEvents();
    }
    QWidget* form = nullptr;
};
} // namespace

// Each step resets both counters, runs one code assignment and checks how many Click and Change
// events it raised. Assigning the value a control already holds counts nothing, while clearing a
// list to -1 counts as a change of choice.
TEST_F(ControlsTest, CodeSetValuesRaiseTheUsersEventOnlyWhenTheyChange)
{
    int clicks = 0, changes = 0;
    auto* list = new ListBox(form);
    auto* combo = new ComboBox(form);
    auto* check = new CheckBox("c", form);
    auto* a = new OptionButton("a", form);
    auto* b = new OptionButton("b", form);
    auto* text = new TextBox(form);
    for (const char* s : {"one", "two", "three"}) {
        list->AddItem(s);
        combo->AddItem(s);
    }
    // The same counting lambda serves four controls; a has no Click handler.
    list->Click = combo->Click = check->Click = b->Click = [&] { ++clicks; };
    text->Change = [&] { ++changes; };

    // Filling chooses nothing and raises nothing.
    EXPECT_EQ(list->ListIndex(), -1);
    EXPECT_EQ(combo->ListIndex(), -1);
    EXPECT_EQ(clicks, 0);

    // Each step holds a code assignment and the counts of Click and Change it should raise.
    struct Step {
        std::function<void()> set;
        int clicks, changes;
    } steps[] = {
        {[&] { list->setListIndex(1); }, 1, 0},
        {[&] { list->setListIndex(1); }, 0, 0},
        {[&] { list->setListIndex(-1); }, 1, 0},
        {[&] { combo->setListIndex(2); }, 1, 0},
        {[&] { combo->setText("one"); }, 1, 0},
        {[&] { check->setValue(1); }, 1, 0},
        {[&] { b->setValue(true); }, 1, 0},
        {[&] { a->setValue(true); }, 0, 0},   // b left the choice: no Click of b
        {[&] { text->setText("x"); }, 0, 1},
        {[&] { text->setText("x"); }, 0, 0},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        clicks = changes = 0;
        steps[i].set();
        EXPECT_EQ(clicks, steps[i].clicks) << "step " << i;
        EXPECT_EQ(changes, steps[i].changes) << "step " << i;
    }
    EXPECT_FALSE(b->Value());
    a->setValue(false);
    EXPECT_FALSE(a->Value() || b->Value()) << "code may clear the group's choice";
    // With three entries the valid indexes are 0..2, so 3 is refused; likewise, combo text that
    // matches no entry is refused.
    EXPECT_EQ(rtErrorOf([&] { list->setListIndex(3); }), rt::ErrInvalidPropertyValue);
    EXPECT_EQ(rtErrorOf([&] { combo->setText("four"); }), rt::ErrInvalidPropertyValue);
    // Emptying is no choice either.
    clicks = 0;
    // Choosing entry 0 from -1 gives the one expected click, and the two Clear calls add none.
    list->setListIndex(0);
    list->Clear();
    combo->Clear();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(list->ListIndex(), -1);
}

// Picking entry 2 runs the handler, which puts back the last accepted index 1. That re-entry runs
// the handler a second time, and it accepts 1 and stops, giving runs == 2. The guard at 10 runs
// only bounds the recursion if the control kept raising.
TEST_F(ControlsTest, AHandlerThatPutsTheLastChoiceBackRunsOnceMoreAndStops)
{
    auto* combo = new ComboBox(form);
    for (const char* s : {"ok", "ok too", "refused"})
        combo->AddItem(s);
    int runs = 0, accepted = 0;
    combo->Click = [&] {
        if (++runs > 10)
            return;
        if (combo->ListIndex() == 2)
            combo->setListIndex(accepted);
        else
            accepted = combo->ListIndex();
    };
    // Picks entry 1 first so that accepted is 1 before counting starts.
    combo->setListIndex(1);
    runs = 0;
    combo->setListIndex(2);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(combo->ListIndex(), 1);
}

// Focus alone leaves the index at -1. The first Down press selects entry 0, and a click at the
// centre of the third row selects index 2, each with one Click.
TEST_F(ControlsTest, ListTakingTheFocusChoosesNothingUntilTheUserDoes)
{
    auto* list = new ListBox(form);
    list->setGeometry(10, 10, 200, 120);
    auto* other = new TextBox(form);
    other->setGeometry(10, 200, 100, 22);
    for (const char* s : {"01 first", "02 second", "03 third"})
        list->AddItem(s);
    int clicks = 0;
    list->Click = [&] { ++clicks; };
    showForm();
    focus(list);
    EXPECT_EQ(list->ListIndex(), -1);
    EXPECT_EQ(clicks, 0);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->ListIndex(), 0) << "the first arrow press reaches the first entry";
    EXPECT_EQ(clicks, 1);
    clickAt(list->viewport(), list->visualItemRect(list->item(2)).center());
    EXPECT_EQ(list->ListIndex(), 2);
    EXPECT_EQ(clicks, 2);
}

// A reader names each field by its own caption: a caption with a field of
// its own on its row is not taken for the field under it, a list standing
// where a caption would says what the field beside it holds (and the name
// follows the list's choice), and a text area is named as a text field is.
TEST_F(ControlsTest, FieldsAreNamedByTheirOwnCaptionOnly)
{
    // Captions and fields share rows by their y: band with bandField at 10, the mode list with
    // value at 36. The heading at 80 sits above the text area at 104.
    ctl::installKeyboardRules();
    auto* band = new QLabel(QStringLiteral("Proportional band:"), form);
    band->setGeometry(10, 10, 150, 20);
    auto* bandField = new TextBox(form);
    bandField->setGeometry(170, 10, 80, 22);
    auto* mode = new ComboBox(form);
    mode->setGeometry(10, 36, 150, 22);
    mode->AddItem(QStringLiteral("Automatic Reset Time"));
    mode->AddItem(QStringLiteral("Man. Offset Correction"));
    mode->setListIndex(0);
    auto* value = new TextBox(form);
    value->setGeometry(170, 36, 80, 22);
    auto* heading = new QLabel(QStringLiteral("Messages Received:"), form);
    heading->setGeometry(10, 80, 150, 20);
    auto* trace = new QPlainTextEdit(form);
    trace->setGeometry(10, 104, 300, 120);
    showForm();
    ctl::nameByCaption(form);
    // The caption's trailing colon is dropped from the name, and the caption becomes the field's
    // buddy.
    EXPECT_EQ(bandField->accessibleName(), "Proportional band");
    EXPECT_EQ(band->buddy(), bandField);
    EXPECT_EQ(mode->accessibleName(), "");
    EXPECT_EQ(value->accessibleName(), "Automatic Reset Time");
    EXPECT_EQ(trace->accessibleName(), "Messages Received");
    EXPECT_EQ(heading->buddy(), trace);

    // After the choice changes, focusing the field renames it after the list's new entry.
    mode->setListIndex(1);
    focus(value);
    EXPECT_EQ(value->accessibleName(), "Man. Offset Correction");
}

TEST_F(ControlsTest, TabClickOnUserAndCodeChangesWithThePreviousTab)
{
    auto* strip = new TabStrip(form, {"General", "Control", "Comms"});
    // Placement is given in twips; at 15 twips per pixel, as the button below shows, 9735×4095
    // twips is 649×273 pixels.
    tw::place(strip, 0, 1560, 9735, 4095);
    QList<int> previous;
    strip->Click = [&](int p) { previous << p; };
    // Visible is the control's own flag: not whether its page or window shows.
    auto* onSecond = new QLabel("x", strip->page(1));
    EXPECT_TRUE(ctl::Visible(onSecond)) << "before the window was ever shown";
    showForm();
    EXPECT_TRUE(ctl::Visible(onSecond) && !onSecond->isVisible());

    // The second setTab(2) is no change, so Click reports the previous tab 0 just once. The user's
    // click on tab 1 then reports 2.
    strip->setTab(2);
    strip->setTab(2);
    EXPECT_EQ(previous, QList<int>{0});
    EXPECT_TRUE(strip->page(2)->isVisible());
    auto* bar = strip->findChild<QTabBar*>();
    clickAt(bar, bar->tabRect(1).center());
    EXPECT_EQ(strip->Tab(), 1);
    EXPECT_EQ(previous, (QList<int>{0, 2}));

    // A disabled page keeps the user off, not the code; disabling the current
    // page leaves it current.
    strip->setTabEnabled(0, false);
    // A click on disabled tab 0 is ignored. Disabling the current tab 1 leaves it current, and the
    // code's setTab(0) still works and reports 1.
    clickAt(bar, bar->tabRect(0).center());
    EXPECT_EQ(strip->Tab(), 1);
    strip->setTabEnabled(1, false);
    EXPECT_EQ(strip->Tab(), 1);
    strip->setTab(0);
    EXPECT_EQ(strip->Tab(), 0);
    EXPECT_EQ(previous, (QList<int>{0, 2, 1}));
}

TEST_F(ControlsTest, FailingHandlersOfArraysAndBuiltControlsShowOneBoxEach)
{
    ControlArray<QWidget> row;
    row.setName("row");
    // Rows are index, kind, left, top, width, height in twips, then caption.
    row.build(form, {{0, ctl::Kind::CommandButton, 0, 0, 375, 255, "Cfg"},
                     {1, ctl::Kind::CheckBox, 400, 0, 900, 255, "On"},
                     {2, ctl::Kind::ComboBox, 1400, 0, 900, 315, ""}});
    QList<int> clicked;
    // The handler fails differently per index: 0 raises runtime error 9, 1 throws a
    // std::runtime_error that the boxes show as code 51, and 2 returns normally.
    row.wire({.Click = [&](int i) {
        clicked << i;
        if (i == 0)
            rt::raise(rt::ErrSubscript);
        if (i == 1)
            throw std::runtime_error("bad reply");
    }});
    CommandButton* cmdGo = ctl::button(form, "cmdGo", "&Go", 300, 450, 1500, 450);
    // 300, 450, 1500 and 450 twips divided by 15 give 20, 30, 100 and 30 pixels.
    EXPECT_EQ(cmdGo->geometry(), QRect(20, 30, 100, 30));
    ctl::on(cmdGo, &QPushButton::clicked, "Click", [] { throw std::bad_alloc(); });
    QAction mnuGo("Go");
    ctl::onClick(&mnuGo, form, "mnuGo", [] { throw std::runtime_error("no menu"); });

    static_cast<QPushButton*>(row(0))->click();
    static_cast<CheckBox*>(row(1))->click();
    // Adding an item raises nothing; choosing it raises the Click for index 2.
    static_cast<ComboBox*>(row(2))->AddItem("a");
    static_cast<ComboBox*>(row(2))->setListIndex(0);
    cmdGo->click();
    mnuGo.trigger();
    EXPECT_EQ(clicked, (QList<int>{0, 1, 2}));
    // Each failing handler yields its own box, and the combo's handler, which does not fail,
    // yields none, so four boxes appear. A std::bad_alloc shows as code 7 and the box names form,
    // control and event.
    ASSERT_EQ(boxes_.count(), 4);
    EXPECT_EQ(boxes_.calls()[0].title, "Application Error");
    EXPECT_TRUE(boxes_.calls()[0].hadOwner);
    EXPECT_EQ(boxes_.calls()[0].text, "An application error has occurred:\rError Code 9 - Subscript out of range\r"
                                      "Routine - frmTest.row_Click");
    EXPECT_TRUE(boxes_.calls()[1].text.contains("Error Code 51 - bad reply"));
    EXPECT_TRUE(boxes_.calls()[2].text.endsWith("Error Code 7 - Out of memory\rRoutine - frmTest.cmdGo_Click"));
    EXPECT_TRUE(boxes_.calls()[3].text.endsWith("Error Code 51 - no menu\rRoutine - frmTest.mnuGo_Click"));

    // Table faults are found before a wrong control is kept.
    ControlArray<TextBox> texts;
    // A Label row in an array of TextBox fails the type check, and slot 5 is not kept.
    EXPECT_EQ(rtErrorOf([&] { texts.build(form, {{5, ctl::Kind::Label, 0, 0, 100, 100, "x"}}); }), rt::ErrTypeMismatch);
    EXPECT_FALSE(texts.exists(5));
    // Index 1 already holds a check box in row, and building it again as a Label fails.
    EXPECT_EQ(rtErrorOf([&] { row.build(form, {{1, ctl::Kind::Label, 0, 0, 100, 100, "x"}}); }),
              rt::ErrInvalidPropertyValue);
}

TEST_F(ControlsTest, LineViewShowsTheFilesLinesAsTheyStoodWhenOpened)
{
    // CR LF, LF and a lone CR each end a line, and a last line without a terminator still counts.
    // For example, "a\r\r\nb\rc\n\n" gives a, an empty line from \r\n, b, c, and an empty line
    // before the final \n.
    const std::pair<QByteArray, QStringList> files[] = {
        {"a,1\r\nb,2\r\n", {"a,1", "b,2"}},
        {"a\nb", {"a", "b"}},
        {"a\r\r\nb\rc\n\n", {"a", "", "b", "c", ""}},
        {"", {}},
    };
    LineView view;
    view.resize(300, 200);
    for (const auto& [bytes, lines] : files) {
        // Bytes appended after open, even once loading finishes, must not show: the view keeps the
        // file as it stood when opened.
        writeFile("log.csv", bytes);
        view.open(file("log.csv"));
        QFile more(file("log.csv"));
        ASSERT_TRUE(more.open(QIODevice::Append));
        more.write("appended after opening\r\n");
        more.close();
        view.finishLoading();
        EXPECT_EQ(view.lineCount(), lines.size()) << bytes.toStdString();
        for (int i = 0; i < lines.size(); ++i)
            EXPECT_EQ(view.line(i), lines[i]) << bytes.toStdString();
    }

    // Lines chosen with the mouse, or all of them, are copied as they are.
    writeFile("log.csv", "a,1\r\nb,2\r\nc,3 \xc2\xb0" "C\r\n");
    view.open(file("log.csv"));
    view.show();
    // Ctrl+C copies asynchronously, so the lambda waits until copying ends before reading the
    // clipboard. The lines are joined with \n and no trailing newline.
    const auto copied = [&] {
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        EXPECT_TRUE(runEventsUntil([] { return !LineView::copying(); }));
        return QGuiApplication::clipboard()->text();
    };
    // A click half a row down selects row 0, and a shift-click one and a half rows down extends
    // the selection through row 1.
    const int row = view.fontMetrics().lineSpacing();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(5, row / 2));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(5, row + row / 2));
    EXPECT_EQ(copied(), "a,1\nb,2");
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(copied(), QString::fromUtf8("a,1\nb,2\nc,3 \u00b0C"));

    // Opening a missing file raises ErrFileNotFound and leaves the view with no lines, not those
    // of the file opened before.
    EXPECT_EQ(rtErrorOf([&] { view.open(file("none.csv")); }), rt::ErrFileNotFound);
    EXPECT_EQ(view.lineCount(), 0);
}

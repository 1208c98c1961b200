/*
 * Builds and drives the real-time graph window: a chart, four percent scroll bars for axis offset
 * and span, auto-scale check boxes with Y limit boxes, one list per pen, lists for sampling rate,
 * duration and refresh, and a time-base choice. Form_Load reads the stored configuration and fills
 * the lists, and Form_Activate refills the pen lists from gInstruments. Form_Deactivate and
 * Form_Unload save the configuration when SettingsDirty is set. The Loading flag is raised
 * whenever code changes a control, and the handlers that check it skip their work during such
 * changes. ScaleTheGraph maps the scroll bars and Y boxes onto the data range, and SetGraphLegends
 * refreshes the counts and redraws the chart.
 */
#include "monitor/frmGraph.h"

#include <QKeyEvent>
#include <QScopedValueRollback>
#include <cmath>
#include <cstdlib>

#include "core/state.h"
#include "monitor/frmGraphCfg.h"
#include "monitor/monitor_rows.h"
#include "platform/builders.h"
#include "platform/msgbox.h"
#include "platform/runtime.h"
#include "platform/twips.h"
#include "shell/frmMain.h"

using namespace modZarn;

// The last entry of every pen list. SetupGraphPens drops its first six characters, just as it does
// for instrument labels, and then finds "[none]" in the rest.
const QString FrmGraph::kNoPen = QStringLiteral("00     [none]");

// Returns the form's single instance through Forms::get.
FrmGraph& frmGraph() { return Forms::get<FrmGraph>(); }

// Reads the leading number of a list entry and scales it by the unit word, ignoring case. For
// example, "2 Min." gives 2 * 60 = 120, "12 hours" gives 12 * 3600 = 43200, and "0.5 Sec." stays
// 0.5.
float GraphListSeconds(const QString& item)
{
    const QString upper = item.toUpper();
    float seconds = float(rt::Val(item));
    if (upper.contains(QStringLiteral("MIN")))
        seconds *= 60;
    else if (upper.contains(QStringLiteral("HOUR")))
        seconds *= 3600;
    return seconds;
}

namespace {

// Each entry must start with a number and name its unit, because GraphListSeconds parses it;
// SampleRateIndex stores the position chosen.
const QStringList kSampleRates = {"0.1 Sec.", "0.5 Sec.", "1 Sec.",  "2 Sec.",   "5 Sec.",   "10 Sec.",
                                  "30 Sec.",  "60 Sec.",  "2 Min.",  "5 Min.",   "10 Min.",  "30 Min.",
                                  "60 Min.",  "2 hours",  "3 hours", "6 hours",  "12 hours", "24 hours"};
const QStringList kDurations = {"10 Sec.", "30 Sec.", "60 Sec.",  "2 Min.",   "5 Min.",   "10 Min.",    "30 Min.",
                                "60 Min.", "2 hours", "5 hours",  "10 hours", "20 hours", "Never Stop"};
// Only the leading number of these entries is read, so each value is in seconds.
const QStringList kRefreshRates = {"0.5 Sec.", "1 Sec.",  "2 Sec.",   "5 Sec.", "10 Sec.",
                                   "30 Sec.",  "60 Sec.", "120 Sec.", "Never"};
// A stored list index outside its list chooses this entry.
constexpr int kFallbackIndex = 4;
// Both arrays are indexed by TimeBase, 0 to 2, in the same order as the optTimeBase buttons.
const QString kTimeTitles[] = {QStringLiteral("Time (sec.)"), QStringLiteral("Time (min.)"),
                               QStringLiteral("Time (hrs.)")};
// X units per second: one minute is 1/60 and one hour is 1/3600.
constexpr double kTimeFactors[] = {1.0, 1.0 / 60, 1.0 / 3600};

// A scroll bar placed in twips, disabled until its axis is scaled by hand.
QScrollBar* bar(QWidget* parent, const char* name, Qt::Orientation o, int min, int max, int value, const QRect& at)
{
    // The bar starts disabled; the auto-scale handlers enable it when manual scaling is chosen.
    auto* b = new QScrollBar(o, parent);
    b->setObjectName(QLatin1String(name));
    tw::place(b, at.x(), at.y(), at.width(), at.height());
    b->setRange(min, max);
    b->setValue(value);
    b->setPageStep(10);
    b->setEnabled(false);
    if (o == Qt::Vertical)
        b->setInvertedAppearance(true); // 100 at the top
    return b;
}

// Fills a list and chooses its stored entry; an index outside the list is
// replaced by the fallback entry's.
void fillList(ComboBox* list, const QStringList& items, int& index)
{
    // The index is taken by reference, so a corrected value is written back into the stored
    // setting. For example, a stored RefreshIndex of 20 in the nine-entry refresh list becomes 4,
    // which is "5 Sec.".
    list->Clear();
    for (const QString& item : items)
        list->AddItem(item);
    if (index < 0 || index >= items.size())
        index = kFallbackIndex;
    list->setListIndex(index);
}

} // namespace

// Each timer calls its handler through a lambda bound to this form.
FrmGraph::FrmGraph()
    : tmrGraphSampling(50, [this] { tmrGraphSampling_Timer(); }, this),
      tmrGraphRefresh(250, [this] { tmrGraphRefresh_Timer(); }, this)
{
    setObjectName(QStringLiteral("frmGraph"));
    setWindowTitle(QStringLiteral("Real Time Graph"));
    // The size is given in twips and converted to pixels, like every position below.
    setFixedSize(tw::px(15150), tw::px(10500));
    tmrGraphSampling.setRoutine(QStringLiteral("frmGraph.tmrGraphSampling_Timer"));
    tmrGraphRefresh.setRoutine(QStringLiteral("frmGraph.tmrGraphRefresh_Timer"));

    gphGraph = new Chart(this);
    gphGraph->setObjectName(QStringLiteral("gphGraph"));
    tw::place(gphGraph, 840, 1200, 9750, 7050);
    gphGraph->setBottomTitle(kTimeTitles[0]);

    vscYAxisOffset = bar(this, "vscYAxisOffset", Qt::Vertical, 0, 100, 0, {120, 1500, 270, 6450});
    vscYAxisSpan = bar(this, "vscYAxisSpan", Qt::Vertical, 1, 100, 100, {450, 1500, 270, 6450});
    hscXAxisOffset = bar(this, "hscXAxisOffset", Qt::Horizontal, 0, 100, 0, {1800, 8340, 8790, 240});
    hscXAxisSpan = bar(this, "hscXAxisSpan", Qt::Horizontal, 1, 100, 100, {1800, 8640, 8790, 240});
    lblOffset = ctl::label(this, QStringLiteral("OFFSET"), 840, 8310, 900, 330);
    lblSpan = ctl::label(this, QStringLiteral("SPAN"), 840, 8610, 900, 330);

    chkXAutoScale = ctl::checkBox(this, QStringLiteral("chkXAutoScale"), QStringLiteral("X Auto-Scaling"), 840, 9000,
                                  1950, 330);
    chkYAutoScale = ctl::checkBox(this, QStringLiteral("chkYAutoScale"), QStringLiteral("Y Auto-Scaling"), 2850, 9000,
                                  1950, 330);
    chkXAutoScale->setChecked(true);
    chkYAutoScale->setChecked(true);
    lblYScaleMin = ctl::label(this, QStringLiteral("MinY:"), 4950, 9015, 600, 330);
    txtYScaleMin = ctl::textBox(this, QStringLiteral("txtYScaleMin"), 5580, 9000, 1500, 330);
    lblYScaleMax = ctl::label(this, QStringLiteral("MaxY:"), 7290, 9015, 600, 330);
    txtYScaleMax = ctl::textBox(this, QStringLiteral("txtYScaleMax"), 7920, 9000, 1500, 330);

    // One row a pen: its lamp, then its list in a fixed-width font so that
    // the address and name columns line up.
    std::vector<ControlSpec> lamps, pens;
    for (int i = 1; i <= kPens; ++i) {
        // Rows are 390 twips apart from 1200; the 240-twip lamp sits 45 twips down so it is
        // centred on the 330-twip list.
        const int top = 1200 + (i - 1) * 390;
        lamps.push_back({i, ctl::Kind::Shape, 10770, top + 45, 240, 240, QString()});
        pens.push_back({i, ctl::Kind::ComboBox, 11100, top, 3930, 330, QString()});
    }
    shpPoll.build(this, lamps);
    cbxControl.setName(QStringLiteral("cbxControl"));
    cbxControl.build(this, pens);
    QFont fixed(QStringLiteral("Courier New"));
    fixed.setStyleHint(QFont::Monospace);
    // Pens are numbered from 1 to kPens, and the same numbering is used everywhere below.
    for (int i = 1; i <= kPens; ++i) {
        shpPoll(i)->setKind(Shape::Circle);
        cbxControl(i)->setFont(fixed);
        // No caption stands beside a pen's list: a reader names it by its number.
        cbxControl(i)->setAccessibleName(QStringLiteral("Pen ") + QString::number(i));
    }

    lblSampleRate = ctl::label(this, QStringLiteral("Data Sampling Rate:"), 10770, 5250, 2100, 330);
    cbxSampleRate = ctl::comboBox(this, QStringLiteral("cbxSampleRate"), 12930, 5220, 2100, 330);
    lblDuration = ctl::label(this, QStringLiteral("Sampling Duration:"), 10770, 5670, 2100, 330);
    cbxDuration = ctl::comboBox(this, QStringLiteral("cbxDuration"), 12930, 5640, 2100, 330);
    lblRefreshRate = ctl::label(this, QStringLiteral("Graph Refresh Rate:"), 10770, 6090, 2100, 330);
    cbxRefreshRate = ctl::comboBox(this, QStringLiteral("cbxRefreshRate"), 12930, 6060, 2100, 330);
    chkSymbols = ctl::checkBox(this, QStringLiteral("chkSymbols"), QStringLiteral("Show Symbols"), 10770, 6510, 2100,
                               330);

    lblTimeBase = ctl::label(this, QStringLiteral("Time Base:"), 10770, 7110, 1200, 330);
    fraTimeBase = ctl::frame(this, QString(), 12000, 6900, 3030, 660);
    optTimeBase.setName(QStringLiteral("optTimeBase"));
    optTimeBase.build(fraTimeBase, {{0, ctl::Kind::OptionButton, 120, 210, 930, 330, QStringLiteral("Secs.")},
                                    {1, ctl::Kind::OptionButton, 1080, 210, 930, 330, QStringLiteral("Min.")},
                                    {2, ctl::Kind::OptionButton, 2040, 210, 930, 330, QStringLiteral("Hours")}});
    optTimeBase(0)->setChecked(true);

    lblSampleCount = ctl::label(this, QStringLiteral("Sample Count:"), 10770, 7710, 1650, 330);
    lblSampleCountText = ctl::label(this, QString(), 12450, 7710, 2580, 330);
    lblBufferSize = ctl::label(this, QStringLiteral("Buffer Used:"), 10770, 8040, 1650, 330);
    lblBufferSizeText = ctl::label(this, QString(), 12450, 8040, 2580, 330);
    lblSampling = ctl::label(this, QStringLiteral("Sampling in Progress"), 10770, 8400, 2400, 330);
    lblSampling->setStyleSheet(QStringLiteral("color: #008000; font-weight: bold"));
    lblSampling->hide();
    lblDemoMode = ctl::label(this, QStringLiteral("Demo Mode"), 13500, 8400, 1500, 330);
    lblDemoMode->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold"));
    lblDemoMode->hide();

    // The row of buttons along the bottom.
    const struct {
        // A pointer to the member that receives the button, so one loop can create all nine
        // buttons and store each one.
        CommandButton* FrmGraph::*member;
        const char* name;
        const char* caption;
        void (FrmGraph::*click)();
    } buttons[] = {
        {&FrmGraph::cmdStartSampling, "cmdStartSampling", "Start Sampling", &FrmGraph::cmdStartSampling_Click},
        {&FrmGraph::cmdStopSampling, "cmdStopSampling", "Stop Sampling", &FrmGraph::cmdStopSampling_Click},
        {&FrmGraph::cmdClearData, "cmdClearData", "Clear Data", &FrmGraph::cmdClearData_Click},
        {&FrmGraph::cmdSaveData, "cmdSaveData", "Save Data", &FrmGraph::cmdSaveData_Click},
        {&FrmGraph::cmdRestoreData, "cmdRestoreData", "Restore Data", &FrmGraph::cmdRestoreData_Click},
        {&FrmGraph::cmdPrintColor, "cmdPrintColor", "Print Color", &FrmGraph::cmdPrintColor_Click},
        {&FrmGraph::cmdPrintMono, "cmdPrintMono", "Print Mono", &FrmGraph::cmdPrintMono_Click},
        {&FrmGraph::cmdGraphConfig, "cmdGraphConfig", "Tick Marks", &FrmGraph::cmdGraphConfig_Click},
        {&FrmGraph::cmdRefresh, "cmdRefresh", "Refresh", &FrmGraph::cmdRefresh_Click},
    };
    int left = 120;
    for (const auto& b : buttons) {
        // Each button is 1560 twips wide and moves on by 1650, leaving a 90-twip gap. The ninth
        // starts at 120 + 8 * 1650 = 13320 and ends at 14880, inside the 15150-twip form.
        this->*b.member = ctl::button(this, QLatin1String(b.name), QLatin1String(b.caption), left, 9750, 1560, 450);
        // The handler pointer is captured by value, so each connection calls its own entry's
        // handler.
        ctl::on(this->*b.member, &QPushButton::clicked, "Click", [this, click = b.click] { (this->*click)(); });
        left += 1650;
    }

    // ---- events ----
    ControlArray<ComboBox>::Events penEvents;
    // All pen lists share one handler, which receives the pen's number.
    penEvents.Click = [this](int i) { cbxControl_Click(i); };
    cbxControl.wire(penEvents);
    cbxSampleRate->Click = [this] { cbxSampleRate_Click(); };
    cbxDuration->Click = [this] { cbxDuration_Click(); };
    cbxRefreshRate->Click = [this] { cbxRefreshRate_Click(); };
    chkSymbols->Click = [this] { chkSymbols_Click(); };
    chkXAutoScale->Click = [this] { chkXAutoScale_Click(); };
    chkYAutoScale->Click = [this] { chkYAutoScale_Click(); };
    // All four bars share one handler, which rescales the whole chart.
    for (QScrollBar* b : {hscXAxisOffset, hscXAxisSpan, vscYAxisOffset, vscYAxisSpan})
        ctl::on(b, &QScrollBar::valueChanged, "Change", [this] { scrollBar_Change(); });
    // Typing only sets a flag; the new limits are applied when the box loses focus.
    txtYScaleMin->Change = [this] { txtYScaleMin_Change(); };
    txtYScaleMax->Change = [this] { txtYScaleMax_Change(); };
    txtYScaleMin->GotFocus = [this] { txtYScaleMin->selectAll(); };
    txtYScaleMax->GotFocus = [this] { txtYScaleMax->selectAll(); };
    txtYScaleMin->LostFocus = [this] { txtYScaleMin_LostFocus(); };
    txtYScaleMax->LostFocus = [this] { txtYScaleMax_LostFocus(); };
    // Enter moves to the other box.
    txtYScaleMin->KeyPress = [this](int& k) { if (k == 13) { k = 0; txtYScaleMax->setFocus(Qt::TabFocusReason); } };
    txtYScaleMax->KeyPress = [this](int& k) { if (k == 13) { k = 0; txtYScaleMin->setFocus(Qt::TabFocusReason); } };
    optTimeBase.wire(ctl::clickEvents([this](int i) { optTimeBase_Click(i); }));
}

// ---------------------------------------------------------------- form events

void FrmGraph::Form_Load()
{
    // Must run before the lists are filled, so that the stored indices and flags are in place.
    ReadGraphConfig();
    {
        // Filling the lists is no choice of the user's.
        const QScopedValueRollback loading(Loading, true);
        // Each interval is read back from the list text, so a corrected index also gives a
        // matching value.
        fillList(cbxSampleRate, kSampleRates, SampleRateIndex);
        SampleInterval = GraphListSeconds(cbxSampleRate->Text());
        fillList(cbxDuration, kDurations, DurationIndex);
        Duration = GraphListSeconds(cbxDuration->Text());
        fillList(cbxRefreshRate, kRefreshRates, RefreshIndex);
        RefreshInterval = float(rt::Val(cbxRefreshRate->Text()));

        // Reduces any stored value to 0 or 1; for example -1 gives abs(-1 % 2) = 1, which is
        // checked.
        chkSymbols->setValue(std::abs(ShowSymbols % 2));
        gphGraph->setGraphStyle(chkSymbols->Value() == 1 ? Chart::StyleLinesSymbols : Chart::StyleLines);

        lblBufferSize->hide();
        lblBufferSizeText->hide();
        lblBufferSizeText->setText(QStringLiteral("0 of 128,000"));

        txtYScaleMin->setEnabled(false);
        txtYScaleMax->setEnabled(false);
        // Goes through writeYBoxes, so these texts do not count as an edit by the user.
        writeYBoxes(QStringLiteral("0"), QStringLiteral("100"));

        ApplyGridAndTicks();
        TimeFactor = 1;
    }
    // Empties the chart and refreshes the labels once the controls hold their loaded values.
    SetupGraphTicks();
}

void FrmGraph::fillPenLists()
{
    // Every pen list gets the same labels in gInstruments order, followed by kNoPen last.
    QStringList labels;
    for (const InstrumentRecord& r : gInstruments)
        labels << InstrumentLabel(r);
    for (int i = 1; i <= kPens; ++i) {
        ComboBox* pen = cbxControl(i);
        pen->Clear();
        for (const QString& l : labels)
            pen->AddItem(l);
        pen->AddItem(kNoPen);
    }
    for (int i = 1; i <= kPens; ++i) {
        ComboBox* pen = cbxControl(i);
        // As the monitor finds its rows: a stored label has lost the blanks
        // at its end (an empty name's, a name's own), yet names the same instrument.
        const int at = monitor::InstrumentOfLabel(PenLabel[i]);
        // A label that matches no instrument selects the last entry, kNoPen, so the pen is left
        // unused.
        pen->setListIndex(at >= 0 ? at : pen->ListCount() - 1);
        // The tooltip shows the full label, which may be wider than the list.
        pen->setToolTip(pen->Text());
    }
}

// Runs on each activation, so the pen lists follow any change to gInstruments made while the form
// was away.
void FrmGraph::Form_Activate()
{
    lblDemoMode->setVisible(gDemoMode);
    {
        // Raised so that cbxControl_Click does not mark the refilled selections as changed
        // settings.
        const QScopedValueRollback loading(Loading, true);
        fillPenLists();
        SetupGraphPens();
    }
    lblSampling->setVisible(Sampling);
}

void FrmGraph::Form_Deactivate()
{
    // Saves only after a change made by the user, then clears the flag so the next deactivation
    // skips saving.
    if (SettingsDirty) {
        SaveGraphConfig();
        SettingsDirty = false;
    }
}

void FrmGraph::Form_Unload(int& cancel)
{
    // Saves any pending settings before the base class handles the unload and its cancel flag.
    Form_Deactivate();
    MainScreen::Form_Unload(cancel);
}

// ---------------------------------------------------------------- chart set-up

void FrmGraph::ApplyGridAndTicks()
{
    // A tick count outside 1 to 99, such as 0 or 100, leaves the chart's current count as it is.
    if (gGraphXTicks >= 1 && gGraphXTicks <= 99)
        gphGraph->setXTicks(gGraphXTicks);
    if (gGraphYTicks >= 1 && gGraphYTicks <= 99)
        gphGraph->setYTicks(gGraphYTicks);
    // The stored flags are 0 or 1 (an odd value counts as set).
    gphGraph->setGrid(gGraphXGrid % 2 != 0, gGraphYGrid % 2 != 0);
}

void FrmGraph::SetupGraphPens()
{
    // PenCount becomes the highest pen number that is not "[none]". For example, with pens 1 and 3
    // set and pen 2 at "[none]", it is 3, and set 2 gets the legend "[none]".
    PenCount = 0;
    QString names[kPens + 1];
    for (int i = 1; i <= kPens; ++i) {
        // Drops the leading six-character column and keeps the rest as the legend; slot 0 of the
        // array is unused.
        names[i] = rt::Trim(cbxControl(i)->Text().mid(6));
        if (!names[i].contains(QStringLiteral("[none]")))
            PenCount = i;
    }
    // The chart always keeps at least one set, so with every pen at "[none]" it shows one set with
    // the legend "[none]".
    gphGraph->setSetCount(PenCount > 0 ? PenCount : 1);
    gphGraph->clearLegends();
    for (int s = 1; s <= gphGraph->SetCount(); ++s)
        gphGraph->setLegendText(s, names[s]);
    SetGraphLegends();
}

void FrmGraph::SetupGraphTicks()
{
    // Resets the chart to one point with every value marked missing and the X axis at 0 to 1.
    // GraphEmpty makes the buffer count read 0 although one point remains.
    gphGraph->setPointCount(1);
    GraphEmpty = true;
    gphGraph->clearValues();
    gphGraph->markAllMissing();
    gphGraph->numberXPositions();
    gphGraph->setCurrentSet(1);
    gphGraph->setXPositionOf(1, 0);
    gphGraph->setXAxisMin(0);
    gphGraph->setXAxisMax(1);
    SetGraphLegends();
}

void FrmGraph::writeYBoxes(const QString& min, const QString& max)
{
    // YScaleBySystem is true only while these two texts are set, so the Change handlers see it and
    // leave YScaleEdited false.
    const QScopedValueRollback bySystem(YScaleBySystem, true);
    txtYScaleMin->setText(min);
    txtYScaleMax->setText(max);
}

void FrmGraph::SetGraphLegends()
{
    // Holds the busy state until the method returns.
    const Screen::Busy busy;
    const int points = gphGraph->PointCount();
    const int sets = gphGraph->SetCount();
    lblSampleCountText->setText(rt::Format(points, QStringLiteral("#,###,###,###")));
    bool showBuffer = false;
    // Skipped when SampleInterval is not positive, which also keeps the division below from
    // dividing by zero.
    if (SampleInterval > 0) {
        // The planned number of stored values. For example, 4 pens for one hour at 0.5 s gives 4 *
        // 3600 / 0.5 = 28800, so the buffer line stays hidden; 4 pens for 10 hours gives 288000,
        // so it is shown.
        const double planned = double(sets) * Duration / SampleInterval;
        // A zero Duration means sampling has no planned end, so the buffer line is always shown
        // then.
        if (planned > 60000 || Duration == 0) {
            showBuffer = true;
            lblBufferSizeText->setText(rt::Format(double(points) * sets * (GraphEmpty ? 0 : 1), QStringLiteral("#,##0")) +
                                       QStringLiteral(" Of 128,000"));
        }
    }
    lblBufferSize->setVisible(showBuffer);
    lblBufferSizeText->setVisible(showBuffer);
    // With Y auto-scaling on, the boxes follow the current data limits.
    if (chkYAutoScale->Value() == 1)
        writeYBoxes(rt::CStrSingle(YDataMin), rt::CStrSingle(YDataMax));
    gphGraph->redraw();
    // Cleared after every redraw, so DataChanged holds only between redraws.
    DataChanged = false;
}

void FrmGraph::StopSampling()
{
    Sampling = false;
    // Also clears the sampling lamp on the main form.
    frmMain().shpGraphing->setFillColor(color::ButtonFace);
    lblSampling->hide();
    SetGraphLegends();
    tmrGraphSampling.setEnabled(false);
    tmrGraphRefresh.setEnabled(false);
}

void FrmGraph::ScaleTheGraph()
{
    // A failure is shown here and the caller goes on.
    ctl::guard(this, QStringLiteral("frmGraph.ScaleTheGraph"), [this] {
        if (chkXAutoScale->Value() != 1) {
            const float range = XDataMax - XDataMin;
            // Offset and span are percentages of the data range. For example, with data from 0 to
            // 200, offset 25 and span 50 give an axis from 50 to 150.
            gphGraph->setXAxisMin(XDataMin + hscXAxisOffset->value() * range / 100);
            gphGraph->setXAxisMax(gphGraph->XAxisMin() + hscXAxisSpan->value() * range / 100);
        }
        if (chkYAutoScale->Value() != 1) {
            float ymin = float(rt::Val(txtYScaleMin->Text()));
            float ymax = float(rt::Val(txtYScaleMax->Text()));
            // Limits that give no range, such as min 10 and max 5, are replaced by the data limits
            // and read again.
            if (ymax <= ymin) {
                writeYBoxes(rt::CStrSingle(YDataMin), rt::CStrSingle(YDataMax));
                ymin = float(rt::Val(txtYScaleMin->Text()));
                ymax = float(rt::Val(txtYScaleMax->Text()));
            }
            // Still no range (no samples yet): the chart draws a valid axis
            // around what it was given.
            const float range = ymax - ymin;
            // Works like the X axis, but on the range taken from the boxes.
            gphGraph->setYAxisMin(ymin + vscYAxisOffset->value() * range / 100);
            gphGraph->setYAxisMax(gphGraph->YAxisMin() + vscYAxisSpan->value() * range / 100);
        }
        SetGraphLegends();
    });
}

// ---------------------------------------------------------------- handlers

void FrmGraph::cbxControl_Click(int Index)
{
    // The pen's lamp keeps the colour of its last read (red after a failure)
    // until the pen is read again.
    if (Loading)
        return;
    // The tooltip follows the new choice, and the legends are rebuilt at once.
    cbxControl(Index)->setToolTip(cbxControl(Index)->Text());
    SetupGraphPens();
    SettingsDirty = true;
}

void FrmGraph::cbxSampleRate_Click()
{
    if (Loading)
        return;
    SampleInterval = GraphListSeconds(cbxSampleRate->Text());
    // The index is kept as well as the value, because the index is what is stored in the
    // configuration.
    SampleRateIndex = cbxSampleRate->ListIndex();
    SettingsDirty = true;
}

void FrmGraph::cbxDuration_Click()
{
    if (Loading)
        return;
    Duration = GraphListSeconds(cbxDuration->Text());
    DurationIndex = cbxDuration->ListIndex();
    SettingsDirty = true;
}

void FrmGraph::cbxRefreshRate_Click()
{
    if (Loading)
        return;
    RefreshInterval = float(rt::Val(cbxRefreshRate->Text()));
    RefreshIndex = cbxRefreshRate->ListIndex();
    SettingsDirty = true;
}

void FrmGraph::chkSymbols_Click()
{
    if (Loading)
        return;
    gphGraph->setGraphStyle(chkSymbols->Value() == 1 ? Chart::StyleLinesSymbols : Chart::StyleLines);
    // Stored as 0 or 1, which Form_Load reads back with the % 2 test.
    ShowSymbols = chkSymbols->Value();
    SetGraphLegends();
    SettingsDirty = true;
}

void FrmGraph::chkXAutoScale_Click()
{
    // There is no Loading check here, so setting the box from code also rescales the chart.
    if (chkXAutoScale->Value() == 1) {
        hscXAxisSpan->setEnabled(false);
        hscXAxisOffset->setEnabled(false);
        gphGraph->setXAxisScaling(Chart::ScaleAuto);
    } else {
        hscXAxisSpan->setEnabled(true);
        hscXAxisOffset->setEnabled(true);
        // Manual scaling starts from the full data range, offset 0 and span 100.
        showWholeRange(hscXAxisOffset, hscXAxisSpan);
        gphGraph->setXAxisScaling(Chart::ScaleUser);
    }
    ScaleTheGraph();
}

void FrmGraph::chkYAutoScale_Click()
{
    if (chkYAutoScale->Value() == 1) {
        vscYAxisSpan->setEnabled(false);
        vscYAxisOffset->setEnabled(false);
        gphGraph->setYAxisScaling(Chart::ScaleAuto);
        txtYScaleMin->setEnabled(false);
        txtYScaleMax->setEnabled(false);
    } else {
        vscYAxisSpan->setEnabled(true);
        vscYAxisOffset->setEnabled(true);
        showWholeRange(vscYAxisOffset, vscYAxisSpan);
        gphGraph->setYAxisScaling(Chart::ScaleUser);
        txtYScaleMin->setEnabled(true);
        txtYScaleMax->setEnabled(true);
        // Seeds the limit boxes with the data range, so the first manual view shows all of the
        // data.
        writeYBoxes(rt::CStrSingle(YDataMin), rt::CStrSingle(YDataMax));
    }
    ScaleTheGraph();
}

void FrmGraph::showWholeRange(QScrollBar* offset, QScrollBar* span)
{
    // Moved by code: the bars' own handlers stay out of it.
    const QScopedValueRollback loading(Loading, true);
    span->setValue(100);
    offset->setValue(0);
}

void FrmGraph::scrollBar_Change()
{
    if (!Loading)
        ScaleTheGraph();
}

// Only typing by the user marks the limits as edited; writeYBoxes sets YScaleBySystem to stop
// this.
void FrmGraph::txtYScaleMin_Change() { YScaleEdited = !YScaleBySystem; }
void FrmGraph::txtYScaleMax_Change() { YScaleEdited = !YScaleBySystem; }

void FrmGraph::yScaleLostFocus()
{
    // Leaving a box without typing in it changes nothing.
    if (!YScaleEdited)
        return;
    // New limits are shown at full view, offset 0 and span 100.
    showWholeRange(vscYAxisOffset, vscYAxisSpan);
    ScaleTheGraph();
    // Cleared so that a later loss of focus with no typing does nothing.
    YScaleEdited = false;
}

void FrmGraph::txtYScaleMin_LostFocus() { yScaleLostFocus(); }
void FrmGraph::txtYScaleMax_LostFocus() { yScaleLostFocus(); }

void FrmGraph::optTimeBase_Click(int Index)
{
    // Rejects an index outside the three buttons before it is used to index the arrays.
    if (Index < 0 || Index > 2)
        rt::raise(rt::ErrControlArrayElement);
    // X units per second of the old base over those of the new.
    const double factor = kTimeFactors[Index] / kTimeFactors[std::clamp(TimeBase, 0, 2)];
    gphGraph->setBottomTitle(kTimeTitles[Index]);
    TimeFactor = kTimeFactors[Index];
    TimeBase = Index;
    if (factor != 1) {
        const Screen::Busy busy;
        for (int s = 1; s <= gphGraph->SetCount(); ++s) {
            gphGraph->setCurrentSet(s);
            for (int p = 1; p <= gphGraph->PointCount(); ++p)
                gphGraph->setXPositionOf(p, float(gphGraph->XPositionOf(p) * factor));
        }
    }
    // The data limits are rescaled with the points, so manual X scaling still covers the same
    // span.
    XDataMin = float(XDataMin * factor);
    XDataMax = float(XDataMax * factor);
    ScaleTheGraph();
}

void FrmGraph::cmdStopSampling_Click() { StopSampling(); }

void FrmGraph::cmdClearData_Click()
{
    // DefaultButton2 makes No the default; any answer except No clears the chart.
    const int answer = mb::MsgBox(QStringLiteral("Are sure you wish to clear all Graph Data?"),
                                  mb::YesNo | mb::Question | mb::DefaultButton2, QStringLiteral("Clear Graph Data?"),
                                  this);
    if (answer != mb::No)
        SetupGraphTicks();
}

void FrmGraph::cmdRefresh_Click() { SetGraphLegends(); }

void FrmGraph::cmdGraphConfig_Click()
{
    // The dialog is modal, so the flag is checked only after it closes.
    frmGraphCfg().ShowModal();
    if (gGraphCfgChanged) {
        // The new settings are saved at once, not at deactivation.
        SaveGraphConfig();
        gGraphCfgChanged = false;
        ApplyGridAndTicks();
        // Show the new ticks and grid lines now, not at the next redraw.
        gphGraph->redraw();
    }
}

void FrmGraph::printGraph(int style)
{
    const int answer = mb::MsgBox(QStringLiteral("Do you want the graph to print in Landscape Orientation?"),
                                  mb::YesNoCancel | mb::Question | mb::DefaultButton2, QStringLiteral("Print Graph"),
                                  this);
    // Yes prints in landscape, No in portrait, and Cancel prints nothing.
    if (answer == mb::Cancel)
        return;
    gphGraph->setLandscape(answer == mb::Yes);
    gphGraph->setPrintStyle(style);
    gphGraph->print();
}

void FrmGraph::cmdPrintColor_Click() { printGraph(Chart::PrintColor); }
void FrmGraph::cmdPrintMono_Click() { printGraph(Chart::PrintMono); }

/*
 * Builds and drives the instrument configuration screen. The constructor lays out the fixed top
 * row and the navigation row, then builds one tab strip for each of groups 0 to 2 from the group
 * map, creating every editor as an element of an indexed control array keyed by register, check
 * index or group; wireArrays then routes their events to the handlers. Form_Load fills the current
 * group's model list and other lists while Loading is set, and Form_Activate reloads on a group
 * change and sets up ramp/soak-only mode. SetupFormFields is the layout pass run after each load
 * or change: it shows each register's widgets according to the current model's register table,
 * reformats text fields and then runs the group's rules. DistributeBits and CompressBits convert
 * between a register value and its check boxes, which are found through bits_.
 */
#include "config/frmConfig.h"

#include <QFontMetrics>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <array>

#include "config/layoutrules.h"
#include "config/parammap.h"
#include "config/scaling.h"
#include "core/helpers.h"
#include "core/state.h"
#include "platform/builders.h"
#include "platform/fitting.h"
#include "platform/msgbox.h"
#include "platform/rterror.h"
#include "platform/twips.h"
#include "shell/addresslist.h"

using namespace modZarn;
using cfgmap::Editor;
using cfgmap::Entry;
using ctl::Kind;

FrmConfig& frmConfig() { return Forms::get<FrmConfig>(); }

namespace {

// Window and strip geometry (twips). The strips are taller than the page
// content strictly needs so that every column of the largest pages fits.
constexpr int kClientWidth = 9765;
constexpr int kClientHeight = 7335;
constexpr int kStripTop = 1560;
constexpr int kStripHeight = 4695;
constexpr int kTabHeight = 520;
// Top of the navigation row; the auto-send file name line sits 660 twips below it, under the
// 615-twip buttons.
constexpr int kNavTop = 6360;
constexpr int kGap = 60;

constexpr int kHeadingColor = 0xC04000;

// A stored caption as a label shows it: "&&" is one ampersand, a single "&"
// only marks an access key.
QString labelText(const QString& caption)
{
    // "&&" becomes one "&" and a lone "&" is dropped, a trailing one included: "Set&&Point" gives
    // "Set&Point" and "&Alarm" gives "Alarm".
    QString out;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&') {
            if (i + 1 < caption.size() && caption[i + 1] == u'&')
                out += u'&', ++i;
            continue;
        }
        out += caption[i];
    }
    return out;
}

void setColor(QWidget* w, int rgb)
{
    // kNoColor leaves the widget with the palette it inherited.
    if (rgb == cfgmap::kNoColor)
        return;
    QPalette p = w->palette();
    // Both roles are set so a label's text and an editor's text take the same colour.
    p.setColor(QPalette::WindowText, QColor::fromRgb(QRgb(rgb)));
    p.setColor(QPalette::Text, QColor::fromRgb(QRgb(rgb)));
    w->setPalette(p);
}

void setFontOf(QWidget* w, double points, bool bold, bool underline = false)
{
    QFont f = w->font();
    // A size of 0 or less keeps the current size; bold and underline are always set, so passing
    // false clears them.
    if (points > 0)
        f.setPointSizeF(points);
    f.setBold(bold);
    f.setUnderline(underline);
    w->setFont(f);
}

void setWhiteBackground(QWidget* w)
{
    // Without auto-fill the widget would not paint its Window colour and would show the client
    // background through.
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, Qt::white);
    w->setPalette(p);
}

// The title at its usual place and size, widened or in a smaller font where
// a longer text needs it.
void showTitle(QLabel* title, const QString& text)
{
    // Geometry and the 18-point bold font are set again on each call, so a widening or smaller
    // font from an earlier, longer title does not carry over.
    tw::place(title, 2760, 0, 3735, 495);
    setFontOf(title, 18, true);
    title->setText(text);
    ctl::fitCentred(title);
}

} // namespace

FrmConfig::FrmConfig()
{
    setObjectName(QStringLiteral("frmConfig"));
    setWindowTitle(QStringLiteral("Configure Instrument"));
    QFont f = font();
    // The families are tried in order, so the first installed of the three is used, at 8.25
    // points.
    f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Arial"), QStringLiteral("Nimbus Sans")});
    f.setPointSizeF(8.25);
    setFont(f);

    txtParameter.setName(QStringLiteral("txtParameter"));
    cbxParameter.setName(QStringLiteral("cbxParameter"));
    chkParameter.setName(QStringLiteral("chkParameter"));
    lblParamLabel.setName(QStringLiteral("lblParamLabel"));
    cbxReset.setName(QStringLiteral("cbxReset"));
    txtPattHour.setName(QStringLiteral("txtPattHour"));
    txtPattMin.setName(QStringLiteral("txtPattMin"));
    lblLabels.setName(QStringLiteral("lblLabels"));
    cbxModelID.setName(QStringLiteral("cbxModelID"));
    lblModelType.setName(QStringLiteral("lblModelType"));
    txtDescription.setName(QStringLiteral("txtDescription"));
    cbxDecimalPoint.setName(QStringLiteral("cbxDecimalPoint"));
    lblDecimalPoint.setName(QStringLiteral("lblDecimalPoint"));
    cbxInputType.setName(QStringLiteral("cbxInputType"));
    lblInputType.setName(QStringLiteral("lblInputType"));

    // The fixed controls come first because they create the client widget the group strips are
    // placed on; events are wired only once every array element exists.
    buildFixedControls();
    for (int g = 0; g <= 2; ++g)
        buildGroup(g);
    wireArrays();
    wireCommands();
    // Focus runs through the top row and the pages before the navigation row.
    // The order is only set after a widget that takes the focus.
    QWidget* tail = previousInFocusChain();
    // Walks back from the end of the focus chain past widgets that cannot take focus, such as
    // labels, to the last one that can.
    while (tail != this && tail->focusPolicy() == Qt::NoFocus)
        tail = tail->previousInFocusChain();
    // Each button goes right after that widget, the last first.
    for (QPushButton* b : {cmdGraph, cmdLogging, cmdMonitor, cmdSetpoints, cmdFind, cmdStatus,
                           cmdConfigureController, cmdMainMenu})
        setTabOrder(tail, b);
    setEnterMovesFocus(true);
}

void FrmConfig::buildFixedControls()
{
    // The client area sits under the menu bar and the window is fixed at the client's size plus
    // the menu height, so it cannot be resized.
    const int menuHeight = menuBar->sizeHint().height();
    client = new QWidget(this);
    client->setGeometry(0, menuHeight, tw::px(kClientWidth), tw::px(kClientHeight));
    ctl::setBackColor(client, color::WindowBackground);
    setFixedSize(tw::px(kClientWidth), menuHeight + tw::px(kClientHeight));
    menuBar->setGeometry(0, 0, width(), menuHeight);

    // The top row: the file commands, the address, the instrument commands.
    struct Command {
        // A pointer to member lets the loop store each new button in its own member field.
        QPushButton* FrmConfig::*button;
        const char* name;
        const char* caption;
        int left, width;
        const char* face;
    };
    const Command commands[] = {
        {&FrmConfig::cmdReadFile, "cmdReadFile", "  Read Configuration From a File", 120, 1335, "rgb(0,192,0)"},
        {&FrmConfig::cmdSaveFile, "cmdSaveFile", "  Save Configuration To a File", 1560, 1335, "rgb(255,128,128)"},
        {&FrmConfig::cmdReadControl, "cmdReadControl", "  Read Configuration From an Instrument", 5880, 1815,
         "rgb(0,192,192)"},
        {&FrmConfig::cmdSaveControl, "cmdSaveControl", "  Send Configuration To an Instrument", 7800, 1815,
         "rgb(255,128,0)"},
    };
    for (const Command& c : commands) {
        QPushButton* b =
            ctl::button(client, QLatin1String(c.name), QLatin1String(c.caption), c.left, 600, c.width, 855);
        b->setStyleSheet(QStringLiteral("background-color: %1").arg(QLatin1String(c.face)));
        setFontOf(b, 9.75, false);
        this->*c.button = b;
    }
    lblAddress = ctl::label(client, QStringLiteral("Address:"), 3600, 645, 735, 255);
    lblAddress->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setWhiteBackground(lblAddress);
    cbxAddress = ctl::comboBox(client, QStringLiteral("cbxAddress"), 4440, 600, 855, 315);

    // Created empty; showTitle places, sizes and fits it.
    lblTitle = ctl::label(client, QString(), 2760, 0, 3735, 495);
    lblTitle->setAlignment(Qt::AlignCenter);
    showTitle(lblTitle, QStringLiteral("Configure Instrument"));
    setColor(lblTitle, kHeadingColor);
    setWhiteBackground(lblTitle);
    lblDemoMode = ctl::label(client, QStringLiteral("Demo Mode"), 120, 120, 1095, 255);
    setFontOf(lblDemoMode, 0, true);
    setColor(lblDemoMode, 0xFF0000);
    lblProgress = ctl::label(client, QStringLiteral("lblProgress"), 6360, 360, 2775, 255);
    lblProgress->setAlignment(Qt::AlignCenter);
    setFontOf(lblProgress, 0, true);
    setColor(lblProgress, 0xFF8000);
    lblAutoSendFileName = ctl::label(client, QStringLiteral("lblAutoSendFileName"), 600, kNavTop + 660, 7815, 255);
    lblAutoSendFileName->setAlignment(Qt::AlignCenter);
    setFontOf(lblAutoSendFileName, 0, true);
    setColor(lblAutoSendFileName, 0xFF0000);

    // The navigation row along the bottom.
    const std::array<QPushButton*, 8> nav = {cmdMainMenu, cmdConfigureController, cmdStatus, cmdFind,
                                             cmdSetpoints, cmdMonitor, cmdLogging, cmdGraph};
    for (std::size_t i = 0; i < nav.size(); ++i) {
        nav[i]->setParent(client);
        tw::place(nav[i], 360 + int(i) * 1080, kNavTop, 1095, 615);
        nav[i]->show();
    }
    // Focus runs read file, save file, address, read, send.
    setTabOrder(cmdReadFile, cmdSaveFile);
    setTabOrder(cmdSaveFile, cbxAddress);
    setTabOrder(cbxAddress, cmdReadControl);
    setTabOrder(cmdReadControl, cmdSaveControl);
}

// Builds one tab strip per group, all at the same place; Form_Load shows only the current group's
// strip. Entries go either into a section column, flowing down, or at their own coordinates, and
// each editor becomes an element of the array for its kind.
void FrmConfig::buildGroup(int g)
{
    const cfgmap::GroupMap& map = cfgmap::group(g);
    auto* strip = new TabStrip(client, map.tabs);
    strip->setTabHeight(kTabHeight);
    tw::place(strip, 0, kStripTop, cfgmap::kPageWidth, kStripHeight);
    // The pages hold long captions in narrow columns: a condensed face where there is one.
    QFont pageFont = strip->font();
    pageFont.setFamilies({QStringLiteral("Nimbus Sans Narrow"), QStringLiteral("Arial Narrow"),
                          QStringLiteral("DejaVu Sans Condensed")});
    pageFont.setPointSizeF(9);
    // The font is set before any list is measured, so listWidth measures items in the narrow page
    // font.
    strip->setFont(pageFont);
    tabConfig.add(g, strip);
    // The strip reports the previously shown tab; the handler also gets the group, which it uses
    // to pick the strip.
    strip->Click = [this, g](int previous) { tabConfig_Click(g, previous); };

    // A caption that belongs to no register: the next element of lblLabels.
    auto caption = [this](QWidget* page, const QString& text, int left, int top, int width, int height) {
        // One past the highest index used so far, so the captions of all three groups share
        // lblLabels without clashing.
        const int i = lblLabels.uBound() + 1;
        lblLabels.build(page, {ControlSpec{i, Kind::Label, left, top, width, height, labelText(text)}});
        return lblLabels(i);
    };
    auto paramLabel = [&](QWidget* page, const Entry& e, int left, int top, int width) {
        lblParamLabel.build(page, {ControlSpec{e.reg, Kind::Label, left, top, width, cfgmap::kLabelHeight,
                                        labelText(e.caption)}});
        // Indexed by register, as the layout pass and the handlers look captions up by register.
        QLabel* l = lblParamLabel(e.reg);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setColor(l, e.labelColor);
        return l;
    };
    auto listWidth = [strip](const QStringList& items, int room) {
        int widest = 0;
        const QFontMetrics fm(strip->font());
        for (const QString& s : items)
            widest = std::max(widest, fm.horizontalAdvance(s));
        // If the measured width gives 1980 twips and room is 1800, the list is 1800 wide; it never
        // falls below 855, even when room is smaller.
        const int twips = widest * tw::kTwipsPerPixel + 480;
        return std::clamp(twips, 855, std::max(855, room));
    };

    // The model, its type and the description head page 0.
    QWidget* general = strip->page(0);
    // Page 0 of every group starts with the model list, its type caption and the description box,
    // at the map's modelTop and descriptionTop.
    caption(general, QStringLiteral("Model ID:"), 120, map.modelTop + 30, 1140, cfgmap::kLabelHeight)
        ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cbxModelID.build(general, {ControlSpec{g, Kind::ComboBox, 1320, map.modelTop, 2415, cfgmap::kListHeight, {}}});
    lblModelType.build(general, {ControlSpec{g, Kind::Label, 3840, map.modelTop + 30, 3855, cfgmap::kLabelHeight,
                                      QStringLiteral("lblModelType")}});
    setFontOf(lblModelType(g), 9.75, false);
    setColor(lblModelType(g), 0x0000C0);
    caption(general, QStringLiteral("Description:"), 120, map.descriptionTop + 15, 1140, cfgmap::kLabelHeight)
        ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtDescription.build(general, {ControlSpec{g, Kind::TextBox, 1320, map.descriptionTop, 3495, cfgmap::kTextHeight,
                                        QStringLiteral("txtDescription")}});

    for (const cfgmap::Section& s : map.sections) {
        // A section without a heading gets no caption but still places its entries.
        if (s.heading.isEmpty())
            continue;
        QLabel* h = caption(strip->page(s.page), s.heading, s.left, s.top, s.width, cfgmap::kLabelHeight);
        h->setAlignment(Qt::AlignCenter);
        setFontOf(h, 8.25, true, true);
        setColor(h, kHeadingColor);
    }
    for (const cfgmap::StaticLabel& l : map.labels) {
        QLabel* w = caption(strip->page(l.page), l.text, l.left, l.top, l.width, l.height);
        w->setAlignment((l.centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
        // Only labels taller than one line wrap.
        w->setWordWrap(l.height > cfgmap::kLabelHeight);
        if (l.emphasis) {
            setFontOf(w, 9.75, false);
            setColor(w, 0x0000C0);
        }
    }

    // Entries flow down their section column; grid entries carry their own place.
    std::vector<int> cursor(map.sections.size());
    for (std::size_t i = 0; i < map.sections.size(); ++i)
        cursor[i] = map.sections[i].top + (map.sections[i].heading.isEmpty() ? 0 : cfgmap::kHeadingHeight);

    for (const Entry& e : map.entries) {
        QWidget* page = strip->page(e.page);
        // An entry with a negative section index stands free and uses its own top, left and label
        // width.
        const cfgmap::Section* sec = e.section >= 0 ? &map.sections[std::size_t(e.section)] : nullptr;
        int top = e.top;
        int labelLeft = 0, labelWidth = e.labelWidth, editorLeft = e.left, room = e.width;
        if (sec) {
            // A section entry takes the section's row cursor and label column; its editor starts
            // one gap right of the label column and may use the rest of the section's width.
            top = cursor[std::size_t(e.section)];
            labelLeft = sec->left;
            labelWidth = sec->labelWidth;
            editorLeft = sec->left + sec->labelWidth + kGap;
            room = sec->left + sec->width - editorLeft;
            // The cursor moves by the check pitch after a check box and by the row pitch after
            // anything else.
            cursor[std::size_t(e.section)] += e.editor == Editor::Check ? cfgmap::kCheckPitch : cfgmap::kRowPitch;
        } else if (labelWidth > 0) {
            // A free entry with a label width gets its label just left of the editor, one gap
            // apart.
            labelLeft = editorLeft - labelWidth - kGap;
        }
        // A zero width means the standard text width.
        const int textWidth = e.width > 0 ? e.width : cfgmap::kTextWidth;
        switch (e.editor) {
        case Editor::Text: {
            txtParameter.build(page, {ControlSpec{e.reg, Kind::TextBox, editorLeft, top, textWidth, cfgmap::kTextHeight,
                                           e.initial}});
            txtParameter(e.reg)->setAlignment(Qt::AlignRight);
            if (!e.labelled)
                break;
            // A unit label sits 30 twips right of the field instead of a caption on the left.
            if (e.unitLabel)
                paramLabel(page, e, editorLeft + textWidth + 30, top + 15, 450)->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            else
                paramLabel(page, e, labelLeft, top + 15, labelWidth);
            break;
        }
        case Editor::List: {
            // A fixed width in the map wins; otherwise the list is as wide as its longest item
            // needs, within the room left.
            const int w = e.width > 0 ? e.width : listWidth(e.items, room);
            cbxParameter.build(page, {ControlSpec{e.reg, Kind::ComboBox, editorLeft, top, w, cfgmap::kListHeight, {}}});
            if (!e.labelled)
                break;
            // Without a label column the caption goes above the list, aligned with its left edge.
            if (labelWidth > 0)
                paramLabel(page, e, labelLeft, top + 30, labelWidth);
            else // caption above the list
                paramLabel(page, e, editorLeft, top - cfgmap::kLabelHeight, 1500)->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            break;
        }
        case Editor::Check: {
            // Check boxes are indexed by register and bit together; bits_ also keeps each box
            // under its register and bit pair for bitBox.
            const int index = cfgscale::CheckIndex(e.reg, e.bit);
            // Inside a section the box is indented 120 twips from the column.
            const int left = sec ? sec->left + 120 : e.left;
            const int w = sec ? sec->width - 120 : (e.width > 0 ? e.width : 240);
            chkParameter.build(page, {ControlSpec{index, Kind::CheckBox, left, top, w, 240, e.caption}});
            CheckBox* c = chkParameter(index);
            c->setValue(e.ticked ? 1 : 0);
            if (!e.spokenName.isEmpty())
                c->setAccessibleName(e.spokenName);
            bits_[{e.reg, e.bit}] = c;
            break;
        }
        case Editor::Reset: {
            // The reset list stands where the caption would, at most 2200 twips wide, ending one
            // gap left of the field.
            const int modeWidth = std::min(labelWidth, 2200);
            cbxReset.build(page, {ControlSpec{e.reg, Kind::ComboBox, editorLeft - kGap - modeWidth, top, modeWidth,
                                       cfgmap::kListHeight, {}}});
            for (const char* item : {"Automatic Reset Time:", "Manual Offset Correction:"})
                cbxReset(e.reg)->AddItem(QString::fromLatin1(item));
            // The list stands where the field's caption would: it chooses
            // what the field holds, and the field is named by its choice.
            cbxReset(e.reg)->setAccessibleName(QStringLiteral("Reset or Offset"));
            txtParameter.build(page, {ControlSpec{e.reg, Kind::TextBox, editorLeft, top, textWidth, cfgmap::kTextHeight,
                                           e.initial}});
            txtParameter(e.reg)->setAlignment(Qt::AlignRight);
            paramLabel(page, e, editorLeft + textWidth + 30, top + 15, 350)->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            ctl::fitList(cbxReset(e.reg)); // its items as created, until a load fills the group's own
            break;
        }
        case Editor::PattTime: {
            // Pattern time fields are indexed from the first pattern time register, which gets
            // index 0; hour and minute boxes are each 300 wide with a ":" caption between them.
            const int i = e.reg - cfgmap::kPattTimeFirst;
            txtPattHour.build(page, {ControlSpec{i, Kind::TextBox, editorLeft, top, 300, cfgmap::kTextHeight,
                                                 e.initial}});
            caption(page, QStringLiteral(":"), editorLeft + 300, top + 15, 90, cfgmap::kLabelHeight)
                ->setAlignment(Qt::AlignCenter);
            txtPattMin.build(page, {ControlSpec{i, Kind::TextBox, editorLeft + 390, top, 300, cfgmap::kTextHeight,
                                                e.initial}});
            txtPattHour(i)->setAlignment(Qt::AlignRight);
            txtPattMin(i)->setAlignment(Qt::AlignRight);
            break;
        }
        case Editor::DecimalPoint:
        case Editor::InputType: {
            // These lists and their labels are indexed by group, one of each per group, and the
            // entry's colour goes on both the label and the list.
            const bool dp = e.editor == Editor::DecimalPoint;
            ControlArray<ComboBox>& list = dp ? cbxDecimalPoint : cbxInputType;
            ControlArray<QLabel>& label = dp ? lblDecimalPoint : lblInputType;
            const int w = std::min(dp ? 855 : 1935, room);
            list.build(page, {ControlSpec{g, Kind::ComboBox, editorLeft, top, w, cfgmap::kListHeight, {}}});
            label.build(page, {ControlSpec{g, Kind::Label, labelLeft, top + 30, labelWidth, cfgmap::kLabelHeight,
                                    labelText(e.caption)}});
            label(g)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            setColor(label(g), e.labelColor);
            setColor(list(g), e.labelColor);
            break;
        }
        }
    }
}

void FrmConfig::wireArrays()
{
    // The text fields answer Change, GotFocus and LostFocus.
    using Handler = void (FrmConfig::*)(int);
    // Turns member function pointers into array events; a null gotFocus or lostFocus leaves that
    // event unhandled, as for the description box, which answers Change only.
    const auto textEvents = [this](Handler change, Handler gotFocus, Handler lostFocus) {
        ctl::ArrayEvents e;
        e.Change = [this, change](int i) { (this->*change)(i); };
        if (gotFocus)
            e.GotFocus = [this, gotFocus](int i) { (this->*gotFocus)(i); };
        if (lostFocus)
            e.LostFocus = [this, lostFocus](int i) { (this->*lostFocus)(i); };
        return e;
    };
    txtParameter.wire(textEvents(&FrmConfig::txtParameter_Change, &FrmConfig::txtParameter_GotFocus,
                                 &FrmConfig::txtParameter_LostFocus));
    txtPattHour.wire(textEvents(&FrmConfig::txtPattHour_Change, &FrmConfig::txtPattHour_GotFocus,
                                &FrmConfig::txtPattHour_LostFocus));
    txtPattMin.wire(textEvents(&FrmConfig::txtPattMin_Change, &FrmConfig::txtPattMin_GotFocus,
                               &FrmConfig::txtPattMin_LostFocus));
    txtDescription.wire(textEvents(&FrmConfig::txtDescription_Change, nullptr, nullptr));
    // Lists and check boxes pass their array index, which is the register, the check index or the
    // group.
    cbxParameter.wire(ctl::clickEvents([this](int r) { cbxParameter_Click(r); }));
    chkParameter.wire(ctl::clickEvents([this](int i) { chkParameter_Click(i); }));
    cbxReset.wire(ctl::clickEvents([this](int r) { cbxReset_Click(r); }));
    cbxModelID.wire(ctl::clickEvents([this](int g) { cbxModelID_Click(g); }));
    cbxDecimalPoint.wire(ctl::clickEvents([this](int g) { cbxDecimalPoint_Click(g); }));
    cbxInputType.wire(ctl::clickEvents([this](int g) { cbxInputType_Click(g); }));
}

CheckBox* FrmConfig::bitBox(int reg, int bit) const
{
    // A register and bit pair that no check box was built for raises the control array element
    // error instead of returning null.
    const auto it = bits_.find({reg, bit});
    if (it == bits_.end())
        rt::raise(rt::ErrControlArrayElement);
    return it->second;
}

QString FrmConfig::ModelID() const
{
    // With no model list for the current group the ID is empty, so every comparison with a model
    // ID fails.
    if (!cbxModelID.exists(gControllerGroup))
        return QString();
    return cbxModelID(gControllerGroup)->Text().right(2);
}

QString FrmConfig::GStr(int reg) const { return cfgscale::GStr(gControllerGroup, reg); }

QString FrmConfig::DecimalPointFormat(int reg, float& factor) const
{
    // factor is set by the same call, for callers that need the scale as well as the format.
    return cfgscale::DecimalPointFormat(reg, CurDecimalPoint, CurInputType, ModelID(), factor);
}

// ---------------------------------------------------------------- load ----

void FrmConfig::fillGroupLists(int g)
{
    const cfgmap::GroupMap& map = cfgmap::group(g);
    // A list that cannot be filled is passed over and the next one filled.
    auto fill = [](ComboBox* list, const QStringList& items, int def) {
        ctl::skipOnFailure([&] {
            list->Clear();
            for (const QString& s : items)
                list->AddItem(s);
            list->setListIndex(def);
            ctl::fitList(list);
        });
    };
    // The group's decimal point and input type first, then its parameter lists.
    for (const Entry& e : map.entries) {
        // Group 2's decimal point list is filled but hidden with its label; CurDecimalPoint
        // follows the filled list's index, which the handlers later compare with.
        if (e.editor == Editor::DecimalPoint) {
            fill(cbxDecimalPoint(g), e.items, e.defaultIndex);
            if (g == 2) {
                cbxDecimalPoint(g)->setVisible(false);
                lblDecimalPoint(g)->setVisible(false);
            }
            CurDecimalPoint = cbxDecimalPoint(g)->ListIndex();
        }
    }
    for (const Entry& e : map.entries) {
        if (e.editor == Editor::InputType) {
            fill(cbxInputType(g), e.items, e.defaultIndex);
            // Group 0 counts input types from 1 and the others from 0, matching how
            // cbxInputType_Click stores them.
            CurInputType = cbxInputType(g)->ListIndex() + (g == 0 ? 1 : 0);
        }
    }
    // Parameter and reset lists come last; a reset list's map items replace the two built with it.
    for (const Entry& e : map.entries) {
        if (e.editor == Editor::List)
            fill(cbxParameter(e.reg), e.items, e.defaultIndex);
        else if (e.editor == Editor::Reset)
            fill(cbxReset(e.reg), e.items, e.defaultIndex);
    }
    TabStrip* strip = tabConfig(g);
    for (int t = 0; t < strip->Tabs(); ++t)
        ctl::evenListFonts(strip->page(t));
}

// Builds the screen for the current group. Every step that needs the group's
// widgets or models is tried on its own: one that fails (a group without
// widgets, a model table too short) is passed over and the load goes on.
void FrmConfig::Form_Load()
{
    const int g = gControllerGroup;
    // Each part is run on its own, so a failing part leaves the others done.
    const auto step = ctl::skipOnFailure;
    lblDemoMode->setVisible(gDemoMode);
    {
        // While Loading is set the handlers ignore the list changes made here; the block restores
        // it before the layout pass.
        const QScopedValueRollback loading(Loading, true);
        lblProgress->setText(QString());
        step([&] { lblModelType(g)->setText(QString()); });
        step([&] { txtDescription(g)->setText(QString()); });
        lblAutoSendFileName->setText(QString());
        FillAddressCombo(cbxAddress, g == 0, true);
        // Recorded so Form_Activate reloads only when the current group differs.
        LoadedGroup = g;
        step([&] {
            for (const auto& [group, strip] : tabConfig.items())
                strip->setVisible(group == g);
            tabConfig(g)->raise();
        });
        // 0 means no "RS" model was found, and Form_Activate then refuses ramp/soak-only mode.
        RampSoakModelIndex = 0;
        step([&] {
            ComboBox* models = cbxModelID(g);
            models->Clear();
            // Models are numbered from 1; each item is the name, 60 spaces and the ID, so the ID
            // is the last two characters that ModelID and cbxModelID_Click read.
            for (int i = 1; i <= gModelCount.at(std::size_t(g)); ++i) {
                models->AddItem(gModelName[std::size_t(g)][std::size_t(i)] + QString(60, u' ')
                                + gModelID[std::size_t(g)][std::size_t(i)]);
                if (gModelID[std::size_t(g)][std::size_t(i)] == QLatin1String("RS"))
                    RampSoakModelIndex = i;
            }
        });
        // With protocol "Z" in group 0 the fourth model is preselected, otherwise the first; the
        // list index is one less.
        CurModelIndex = (gProtocolCode == QLatin1String("Z") && g == 0) ? 4 : 1;
        step([&] { cbxModelID(g)->setListIndex(CurModelIndex - 1); });
        // .at raises on a table too short for the index, and step passes over it.
        step([&] { lblModelType(g)->setText(gModelType.at(std::size_t(g)).at(std::size_t(CurModelIndex))); });
        if (g >= 0 && g <= 2)
            fillGroupLists(g);
    }
    SetupFormFields();
}

void FrmConfig::Form_Activate()
{
    const int g = gControllerGroup;
    lblDemoMode->setVisible(gDemoMode);
    // A group change since the last load rebuilds the screen first.
    if (g != LoadedGroup)
        Form_Load();
    // cmdMonitor is not in this list, so it stays visible in ramp/soak-only mode.
    const std::array<QPushButton*, 7> navigation = {cmdMainMenu, cmdConfigureController, cmdStatus, cmdFind,
                                                    cmdSetpoints, cmdLogging, cmdGraph};
    // Outside ramp/soak mode the usual title, no tooltip and every navigation button are restored,
    // undoing an earlier ramp/soak visit.
    if (!gRampCfgMode) {
        showTitle(lblTitle, QStringLiteral("Configure Instrument"));
        tabConfig(g)->setToolTip(QString());
        for (QPushButton* b : navigation)
            b->setVisible(true);
        return;
    }
    const QString fix = QStringLiteral(
        "  The ramp/soak settings cannot be editted.  To fix this click on the Communications Menu Option at "
        "the top and then Setup.");
    QString refusal, title;
    // The first failing check is reported: protocol, then controller group, then the presence of
    // an "RS" model.
    if (gProtocolCode != gRampCfgProtocol) {
        refusal = QStringLiteral("The protocol of the selected instrument does not match your current "
                                 "communications settings.")
            + fix;
        title = QStringLiteral("Protocol Does Not Match");
    } else if (gRampCfgGroup != g) {
        refusal = QStringLiteral("The controller group of the selected instrument does not match your current "
                                 "communications settings.")
            + fix;
        title = QStringLiteral("Controller Group Does Not Match");
    } else if (RampSoakModelIndex <= 0) {
        refusal = QStringLiteral("The model type file does not contain a RS type model that allows for "
                                 "ramp/soak only setup.  This function cannot be performed.");
        title = QStringLiteral("No Ramp/Soak Model Type");
    }
    if (!refusal.isEmpty()) {
        mb::MsgBox(refusal, mb::Exclamation, title, this);
        // On refusal the cmdMonitor handler is run instead of setting the screen up.
        cmdMonitor_Click();
        return;
    }
    CurModelIndex = RampSoakModelIndex;
    {
        // With Loading set, cbxModelID_Click returns at once for this selection instead of warning
        // that the "RS" model cannot be selected.
        const QScopedValueRollback loading(Loading, true);
        cbxModelID(g)->setListIndex(CurModelIndex - 1);
        lblModelType(g)->setText(gModelType.at(std::size_t(g)).at(std::size_t(CurModelIndex)));
    }
    SetupFormFields();
    cbxAddress->setCurrentText(AddressToText(g, gRampCfgAddress));
    // Tab 1 is shown, and tabConfig_Click keeps it there while the mode lasts.
    tabConfig(g)->setTab(1);
    showTitle(lblTitle, QStringLiteral("Configure Instrument - Ramp/Soak Only"));
    tabConfig(g)->setToolTip(QStringLiteral("Only Ramp/Soak Changes are Allowed"));
    for (QPushButton* b : navigation)
        b->setVisible(false);
    ReadControllerParameters();
}

// Leaving the screen ends ramp/soak-only mode, so the next activation is the normal one unless the
// mode is set again.
void FrmConfig::Form_Deactivate() { gRampCfgMode = false; }

// However the program is ended, from this screen or from another while this
// one is hidden with its edits, the edits are asked about first.
void FrmConfig::AskBeforeProgramEnds(int& cancel, QWidget* closing) { AskIfDiscardChanges(cancel, closing); }

// index is the group whose strip was clicked; in ramp/soak-only mode any other tab is undone by
// going back to tab 1.
void FrmConfig::tabConfig_Click(int index, int previousTab)
{
    (void)previousTab;
    if (gRampCfgMode)
        tabConfig(index)->setTab(1);
}

// cancel is 0 to let the caller go on and 1 to stop it. Without unsaved changes it returns 0
// without asking; Cancel, the default, stops; Yes saves and stops only if Changed is still set
// afterwards; No discards the edits by clearing Changed.
void FrmConfig::AskIfDiscardChanges(int& cancel, QWidget* asker)
{
    cancel = 0;
    if (!Changed)
        return;
    const int answer = mb::MsgBox(QStringLiteral("Changes were made to a configuration that has not been saved to a "
                                                 "file.  Do you want to save the changes ?"),
                                  mb::YesNoCancel | mb::DefaultButton3, QStringLiteral("Changes Not Saved"),
                                  asker ? asker : this);
    if (answer == mb::Cancel) {
        cancel = 1;
    } else if (answer == mb::Yes) {
        cmdSaveFile_Click();
        // A save that did not happen (dialog cancelled, write failed) keeps the edits.
        if (Changed)
            cancel = 1;
    } else {
        Changed = false;
    }
}


// ----------------------------------------------------------- layout pass ----

void FrmConfig::SetupFormFields()
{
    // The register being processed, so an error report names it.
    int current = 0;
    // The pass ends with Loading cleared, whatever it was when it began: its
    // callers have finished filling controls by the time they lay them out.
    Loading = true;
    // The guard clears Loading even when the pass throws.
    const auto done = qScopeGuard([this] { Loading = false; });
    const auto routine = [&] { return QStringLiteral("frmConfig.SetupFormFields, Parameter >") + GStr(current); };
    ctl::guard(this, routine, [&] {
        const int g = gControllerGroup;
        // Model TQ has one decimal fixed: the decimal point list is hidden and tab 4 of the group
        // 1 strip enabled. Any other model in group 1 shows the list and disables that tab; groups
        // 0 and 2 with other models keep both as they were.
        if (ModelID() == QLatin1String("TQ")) {
            CurDecimalPoint = 1;
            cbxDecimalPoint(g)->setVisible(false);
            lblDecimalPoint(g)->setVisible(false);
            tabConfig(1)->setTabEnabled(4, true);
        } else if (g == 1) {
            cbxDecimalPoint(1)->setVisible(true);
            lblDecimalPoint(1)->setVisible(true);
            tabConfig(1)->setTabEnabled(4, false);
        }
        // CurModelIndex from 0 to kMaxModels is accepted; anything else raises the subscript
        // error.
        if (CurModelIndex < 0 || CurModelIndex > kMaxModels)
            rt::raise(rt::ErrSubscript);
        const std::vector<bool>& has = gModelHasRegister[std::size_t(CurModelIndex)];
        for (int reg = 1; reg <= kMaxRegister; ++reg) {
            current = reg;
            // Column 1 of the field table gives the widget kind: 1 a text field or pattern time
            // pair, 2 a list, 3 bits shown as check boxes; any other value has no widget and is
            // skipped.
            const int kind = gCfgField[std::size_t(reg)][1];
            if (kind < 1 || kind > 3)
                continue;
            // The current model's register table decides whether the register's widgets are shown.
            const bool present = has[std::size_t(reg)];
            if (kind == 3) {
                // Columns 2 and 3 give the first and last bit, inclusive.
                for (int bit = gCfgField[std::size_t(reg)][2]; bit <= gCfgField[std::size_t(reg)][3]; ++bit)
                    indexedBitBox(reg, bit)->setVisible(present);
                continue;
            }
            if (kind == 1) {
                if (reg >= cfgmap::kPattTimeFirst && reg <= cfgmap::kPattTimeLast) {
                    const int i = reg - cfgmap::kPattTimeFirst;
                    txtPattHour(i)->setVisible(present);
                    txtPattMin(i)->setVisible(present);
                    if (present) {
                        // Pattern hours and minutes always show two digits.
                        txtPattHour(i)->setText(cfgscale::FormatField(txtPattHour(i)->Text(), QStringLiteral("00")));
                        txtPattMin(i)->setText(cfgscale::FormatField(txtPattMin(i)->Text(), QStringLiteral("00")));
                    }
                } else {
                    TextBox* t = txtParameter(reg);
                    t->setVisible(present);
                    if (present) {
                        // Each pass reformats shown text fields to the current decimal format;
                        // factor is not used here.
                        float factor = 1;
                        t->setText(cfgscale::FormatField(t->Text(), DecimalPointFormat(reg, factor)));
                    }
                }
            } else {
                cbxParameter(reg)->setVisible(present);
            }
            // Registers in these two ranges leave their captions as they are.
            const bool sharedCaption = (reg >= 0x1040 && reg <= 0x1067) || (reg >= 0x2000 && reg <= 0x20BF);
            if (!sharedCaption)
                lblParamLabel(reg)->setVisible(present);
        }
        // The group's rules run last, so what they set overrides the per-register visibility
        // above.
        cfgrules::runGroup(g, *this, current);
    });
}

// ------------------------------------------------------------- bit fields ----

void FrmConfig::walkBits(int reg, const QString& routine, const std::function<void(int, CheckBox*)>& step)
{
    // The error name is built only when needed, from routine and the register.
    const auto where = [&] {
        return QStringLiteral("frmConfig.") + routine + QStringLiteral(", Parameter >") + GStr(reg);
    };
    ctl::guard(this, where, [&] {
        // A register outside the field table raises the subscript error before any box is touched.
        if (reg < 0 || reg > kMaxRegister)
            rt::raise(rt::ErrSubscript);
        const auto& field = gCfgField[std::size_t(reg)];
        for (int bit = field[2]; bit <= field[3]; ++bit)
            step(bit, indexedBitBox(reg, bit));
    });
}

CheckBox* FrmConfig::indexedBitBox(int reg, int bit) const
{
    cfgscale::CheckIndex(reg, bit); // a bit beyond the index range overflows
    return bitBox(reg, bit);
}

void FrmConfig::DistributeBits(int reg, float value)
{
    // Each box is ticked when BitState finds its bit set in value, and cleared otherwise.
    walkBits(reg, QStringLiteral("DistributeBits"),
             [value](int bit, CheckBox* box) { box->setValue(BitState(bit, value) ? 1 : 0); });
}

void FrmConfig::CompressBits(int reg, int& value)
{
    // value starts at 0, so no ticked boxes give 0.
    value = 0;
    // Each ticked box adds its bit's weight; bit 15 adds -32768, making the result the signed
    // 16-bit reading: bits 0 and 15 ticked give 1 - 32768 = -32767.
    walkBits(reg, QStringLiteral("CompressBits"), [&value](int bit, CheckBox* box) {
        if (box->Value() == 1)
            value += bit == 15 ? -32768 : (1 << bit);
    });
}

// The calibration window's frame: creation and layout, the daemons'
// messages, the live strip, keys and navigation. Loading and the editing
// handlers are in the other Gui_calib_*.cpp files.

#include "gui/calib/Gui_calib.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidget>
#include <QTimer>
#include <QValidator>

#include "app/common/Gui_i18n.h"
#include "app/common/Gui_rescale.h"
#include "app/common/Gui_workspace_toolbar.h"
#include "app/core/App_globals.h"
#include "app/core/App_live_gate.h"
#include "app/core/App_tree_snapshot.h"
#include "calib/windows/Gui_calib_auto_drive.h"
#include "calib/windows/Gui_calib_factor.h"
#include "framework/Bs_result.h"
#include "framework/Ipc_daemon_messages.h"
#include "gui/display/core/App_console_leds.h"
#include "platform/Msw_colors.h"
#include "platform/Msw_number_format.h"
#include "platform/Msw_translate.h"
#include "widgets/Wg_chart.h"

using i18n::_;

TCalibForm* CalibForm = nullptr;

namespace {

const QColor chartBlue(0, 0, 255);
const QColor chartRed(255, 0, 0);

// The drive calibration window's combined idle-and-drive mode.
constexpr int combinedCalibrationMode = 4;

// Limits what the user types to a few characters. Unlike a maximum length
// it leaves texts the program sets whole, so a stored value of more digits
// is shown as it is.
class cTypedLengthValidator : public QValidator {
public:
    cTypedLengthValidator(int maxLength, QObject* parent) : QValidator(parent), maxLength_(maxLength) {}
    // Invalid, not Intermediate, makes the line edit take the keystroke back: with a limit of 4,
    // "12,5" is accepted and typing "12,55" is refused.
    State validate(QString& input, int&) const override { return input.size() <= maxLength_ ? Acceptable : Invalid; }

private:
    int maxLength_;
};

void setPixelFont(QWidget* w, int pixels, bool bold) {
    // Starts from the widget's own font, so family and style stay and only size and weight change.
    QFont f = w->font();
    f.setPixelSize(pixels);
    f.setBold(bold);
    w->setFont(f);
}

}  // namespace

// The order matters: setupUi() creates the controls everything else touches, typedFields_ must
// exist before connectControls() registers the edits with it, and FormCreate() comes last to
// translate, scale and fill the finished form.
TCalibForm::TCalibForm(QWidget* owner) : TForm(owner) {
    setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint, true);
    setKeyPreview(true);
    // Designed with the decimal comma.
    for (QComboBox* list : {OnDelayCB, PhasePeriodCB, OnPressCB, OffPressCB}) localiseDecimalItems(list);

    for (QWidget* value : {PreviewRpmLL, PreviewPetInjLL, PreviewGasInjLL, PreviewPressLL, PreviewLambdaLL}) {
        setPixelFont(value, 32, true);
    }
    setPixelFont(PetrolInjMemoLL, 24, true);
    for (cShape* lamp : {ConsGasLev1SH, ConsGasLev2SH, ConsGasLev3SH, ConsGasLev4SH, ConsGasLev5SH, ConsGasLev6SH,
                         ConsGasLedSH, ConsPetLedSH}) {
        lamp->setKind(cShape::Circle);
    }
    for (cShape* frame : {shPetrol, shGas}) {
        // Outlines only, so that a frame does not cover what it surrounds.
        frame->setBrushStyle(Qt::NoBrush);
        frame->setPenWidth(3);
    }
    shPetrol->setPenColor(colorFromWindowColor(console_led::red));
    shGas->setPenColor(colorFromWindowColor(console_led::lime));

    // A maximum length would also cut texts the program sets, so it is opened wide and the
    // validator alone limits the typing.
    KED->setMaxLength(32767);
    KED->setValidator(new cTypedLengthValidator(4, KED));

    GetMemoTM = new QTimer(this);
    GetMemoTM->setInterval(1000);
    typedFields_ = new cTypedFields(
        this,
        [this](QLineEdit* edit, const QString& typedText, bool withoutController) {
            typedTextDropped(edit, typedText, withoutController);
        },
        [this](const QLineEdit* edit) {
            // editedNode() dereferences gDevice, so without a controller the name stays empty.
            return gDevice ? QString::fromStdString(settingNameOf(editedNode(edit))) : QString();
        });
    connectControls();
    // A read memo only sets a label: while the window is closed it may wait.
    setReadReports(eReadReports::whileShown);
    FormCreate();
}

// Translation and rescaling come before layOutMapGrid(), which derives its cell sizes from the
// grid's width and height at that moment.
void TCalibForm::FormCreate() {
    TranslateComponent(this);
    rescaleForm(this);
    fitWorkspaceToolBarToWindow(workspaceToolBarOf(*this));
    layOutMapGrid();

    // Finds the separator by formatting a zero: "0.0" or "0,0" has three characters and the middle
    // one is it. Any other length leaves the comma.
    decimalSeparator = QLatin1Char(',');
    const QString zero = FormatFloat("0.0", 0);
    if (zero.size() == 3) decimalSeparator = zero.at(1);

    prepareChart();
    dragActive_ = false;
    live_.highlightedPoint = -1;
    ClearLive();
}

// One header column and row around the 6 x 15 cells, sized to fill the grid.
void TCalibForm::layOutMapGrid() {
    // Headers are ordinary cells in row 0 and column 0, with Qt's own headers hidden, so map cells
    // count from 1: columns 1 to 6, rows 1 to 15.
    MapSG->setColumnCount(7);
    MapSG->setRowCount(16);
    MapSG->horizontalHeader()->hide();
    MapSG->verticalHeader()->hide();
    MapSG->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MapSG->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Cells are not edited in place: a context-menu request or the Enter key on the grid leads to
    // MapSGContextPopup() instead.
    MapSG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MapSG->setSelectionMode(QAbstractItemView::ContiguousSelection);
    MapSG->setContextMenuPolicy(Qt::CustomContextMenu);

    const int frame = MapSG->frameWidth();
    // Integer division: a grid 427 wide with a frame of 1 has 425 inside, which gives 60 for each
    // of the 7 columns and drops 5.
    const int w = (MapSG->width() - 2 * frame) / 7;
    const int h = (MapSG->height() - 2 * frame) / 16;
    for (int r = 0; r < 16; ++r) {
        for (int c = 0; c < 7; ++c) {
            auto* item = new QTableWidgetItem;
            if (r == 0 || c == 0) {
                // Without ItemIsSelectable a header cell stays out of a selection dragged across
                // it.
                item->setFlags(Qt::ItemIsEnabled);   // a fixed header cell
                item->setBackground(QColor(212, 208, 200));
            } else {
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            }
            MapSG->setItem(r, c, item);
        }
    }
    MapSG->item(0, 0)->setText(_("RPM/inj"));
    for (int c = 0; c < 7; ++c) {
        MapSG->setColumnWidth(c, w - 1);
        // Columns 1 to 6 stand for 1000 to 6000 rpm; column 0 keeps the corner text set above.
        if (c > 0) MapSG->item(0, c)->setText(QStringLiteral(" ") + QString::number(1000 * c));
    }
    for (int r = 0; r < 16; ++r) {
        MapSG->setRowHeight(r, h - 1);
        if (r > 0) MapSG->item(r, 0)->setText(QStringLiteral(" ") + QString::number(r) + QStringLiteral(" ms"));
    }
    // The new size is always larger than the one measured above, so the layout is to run once per
    // form: a width of 427 with a frame of 1 becomes 7 * 60 + 7 + 2 = 429, and a second run would
    // make it 436.
    MapSG->resize(7 * w + 7 + 2 * frame, 16 * h + 16 + 2 * frame);
}

void TCalibForm::prepareChart() {
    // With automatic scaling off both axes keep their range, 0 to 2.5 and 1 to 15, whatever values
    // the points take.
    cChartAxis& left = chartMult->leftAxis();
    left.setAutomatic(false);
    left.setMinMax(0.0, 2.5);
    left.setIncrement(0.5);
    left.setLabelFormat(QStringLiteral("#,##0.### "));
    cChartAxis& bottom = chartMult->bottomAxis();
    bottom.setAutomatic(false);
    bottom.setMinMax(1.0, 15.0);

    // The line first, so that the points lie on top of it.
    chserMult2 = chartMult->addSeries(cChartSeries::Line);
    chserMult2->setColor(chartBlue);
    chserMult2->setPenWidth(2);
    chserMult = chartMult->addSeries(cChartSeries::Points);
    chserMult->setColor(chartBlue);
    chserMult->setPointerStyle(cChartSeries::Circle);
    chserMult->setPointerSize(3);
    chserMult->setMarksVisible(true);
    // Points x = 1..15 (injection time in ms), index i standing for x = i + 1.
    for (cChartSeries* series : {chserMult, chserMult2}) {
        // Adding x = 0 to 15 and deleting the first point leaves fifteen: index 0 is 1 ms and
        // index 14 is 15 ms. Both series are filled alike, so one index names the same injection
        // time in the line and in the points.
        for (int i = 0; i <= 15; ++i) series->addXY(i, 1.0, QString(), chartBlue);
        series->deletePoint(0);
    }
    chserMult->setCursor(Qt::PointingHandCursor);
}

// Navigation buttons call their handlers directly. Controls that change a setting first open an
// asked edit, which ties the outcome of the write to this window, and then run the handler.
// typedFields_ must exist already, and the form must have its controls.
void TCalibForm::connectControls() {
    connect(VrHyperButton1, &QAbstractButton::clicked, this, [this] { VrHyperButton1Click(); });
    connect(ConfigBtn, &QAbstractButton::clicked, this, [this] { ConfigBtnClick(); });
    connect(DisplayBtn, &QAbstractButton::clicked, this, [this] { DisplayBtnClick(); });
    connect(DiagnBtn, &QAbstractButton::clicked, this, [this] { DiagnBtnClick(); });
    connect(ExitBtn, &QAbstractButton::clicked, this, [this] { ExitBtnClick(); });
    connect(IdleCalibBtn, &QAbstractButton::clicked, this, [this] { IdleCalibBtnClick(); });
    connect(DriveCalibBtn, &QAbstractButton::clicked, this, [this] { DriveCalibBtnClick(); });
    connect(AdvBtn, &QAbstractButton::clicked, this, [this] { AdvBtnClick(); });
    connect(Button1, &QAbstractButton::clicked, this, [this] { Button1Click(); });
    connect(rbRpmLow, &QAbstractButton::clicked, this, [this] { rbRpmLowClick(); });
    // Both radio buttons run the same handler, which is not told which of them was clicked.
    connect(rbRpmHigh, &QAbstractButton::clicked, this, [this] { rbRpmLowClick(); });

    // Each choice of the user's is an asked write: what the controller does
    // with it is said on WriteOutcomeLL.
    auto onChoice = [this](QComboBox* list, auto handler) {
        // activated is sent for the user's choice only, also when the same item is picked again.
        // currentIndexChanged would fire for indexes set by a load as well and write the loaded
        // values back.
        connect(list, &QComboBox::activated, this, [this, list, handler] {
            // Held in a named local so that it lives until the handler has returned; a temporary
            // would be gone before the handler starts. The same holds for the other asked edits
            // below.
            const cAskedEdit asked = askedChange(list);
            (this->*handler)();
        });
    };
    // This handler and OnRpmCBChange() take the list as an argument, so they do not fit onChoice;
    // OffMinRpmCB and ComboBox1 share one handler that way.
    connect(OffMinRpmCB, &QComboBox::activated, this, [this] {
        const cAskedEdit asked = askedChange(OffMinRpmCB);
        OffMinRpmCBChange(OffMinRpmCB);
    });
    connect(ComboBox1, &QComboBox::activated, this, [this] {
        const cAskedEdit asked = askedChange(ComboBox1);
        OffMinRpmCBChange(ComboBox1);
    });
    connect(OnRpmCB, &QComboBox::activated, this, [this] {
        const cAskedEdit asked = askedChange(OnRpmCB);
        OnRpmCBChange(OnRpmCB);
    });
    // The change-over flags share one node: each names its own control.
    auto onFlagChoice = [this](QComboBox* list, const char* setting, auto handler) {
        connect(list, &QComboBox::activated, this, [this, list, setting, handler] {
            // The name is passed explicitly because the node these flags share could not tell one
            // control from another.
            const cAskedEdit asked = askedChange(_(setting), list);
            (this->*handler)();
        });
    };
    onFlagChoice(OnEventCB, "Change over when the engine speed is", &TCalibForm::OnEventCBChange);
    onFlagChoice(OffDelayCB, "Permissible time of RPM cut-off on Gas", &TCalibForm::OffDelayCBChange);
    onChoice(OffMaxRpmCB, &TCalibForm::OffMaxRpmCBChange);
    onChoice(OffRailTempCB, &TCalibForm::OffRailTempCBChange);
    onChoice(OnRailTempCB, &TCalibForm::OnRailTempCBChange);
    onChoice(OffReducerTempCB, &TCalibForm::OffReducerTempCBChange);
    onChoice(OnReducerTempCB, &TCalibForm::OnReducerTempCBChange);
    onChoice(OffPressCB, &TCalibForm::OffPressCBChange);
    onChoice(OnPressCB, &TCalibForm::OnPressCBChange);
    onChoice(OnDelayCB, &TCalibForm::OnDelayCBChange);
    onChoice(OffOverlappingTimeCB, &TCalibForm::OffOverlappingTimeCBChange);
    onChoice(OnOverlappingTimeCB, &TCalibForm::OffOverlappingTimeCBChange);
    onChoice(PhasePeriodCB, &TCalibForm::PhasePeriodCBChange);
    onChoice(MaxGasInjTimeCB, &TCalibForm::MaxGasInjTimeCBChange);
    onChoice(ModeCB, &TCalibForm::ModeCBChange);
    // clicked arrives after the box has toggled, so shownValue() gives the new state; it is not
    // sent when the program sets the box.
    connect(OffWhenGasLevelLowCK, &QAbstractButton::clicked, this, [this] {
        const cAskedEdit asked = askedChange(_("Automatic fall down to petrol when gas level low"), OffWhenGasLevelLowCK);
        OffWhenGasLevelLowCKMouseUp();
    });

    // Edits act when the focus moves on to another control of the window,
    // typed into or not.
    for (const auto& [edit, handler] : editHandlers()) {
        // The captures copy both pointers out of the loop's binding, which refers to an element of
        // a list that is gone once the loop ends.
        typedFields_->watch(edit, [this, edit = edit, handler = handler](bool) { editLeft(edit, handler); });
    }
    // textChanged is sent for texts the program sets as well as for typed ones, so TauEDChange()
    // can also run during a load; TauEDExit() runs when the edit is left.
    connect(TauED, &QLineEdit::textChanged, this, [this] { TauEDChange(); });

    connect(MapSG, &QWidget::customContextMenuRequested, this, [this] { MapSGContextPopup(); });
    MapSG->installEventFilter(this);
    connect(ClearKPsiBtn, &QAbstractButton::clicked, this, [this] {
        // A button has no value that shownValue() could read, so its caption is passed as the
        // asked value.
        const cAskedEdit asked = askedChange(ClearKPsiBtn, ClearKPsiBtn->text());
        ClearKPsiBtnClick();
    });

    // The mouse button is dropped: a press or release of any button reaches the handlers.
    connect(chartMult, &cChart::mousePressed, this, [this](const QPoint& p, Qt::MouseButton) { chartMultMouseDown(p); });
    connect(chartMult, &cChart::mouseMoved, this, [this](const QPoint& p) { chartMultMouseMove(p); });
    connect(chartMult, &cChart::mouseReleased, this, [this](const QPoint& p, Qt::MouseButton) { chartMultMouseUp(p); });

    connect(ConsoleBtn, &QAbstractButton::clicked, this, [this] { ConsoleBtnClick(); });
    connect(StorePetrolInjBtn, &QAbstractButton::clicked, this, [this] { StorePetrolInjBtnClick(); });
    connect(GetMemoTM, &QTimer::timeout, this, [this] { GetMemoTMTimer(); });
}

// Pairs each edit with the handler that commits it. connectControls() watches only the edits
// listed here, so a new one needs a row here and another in editedNode(), which would otherwise
// take it for a pressOffTab edit.
std::vector<std::pair<QLineEdit*, void (TCalibForm::*)()>> TCalibForm::editHandlers() {
    std::vector<std::pair<QLineEdit*, void (TCalibForm::*)()>> handlers = {
        {KED, &TCalibForm::KEDExit},
        {KbED, &TCalibForm::KbEDExit},
        {TbmaxED, &TCalibForm::TbmaxEDExit},
        {TauED, &TCalibForm::TauEDExit},
        {TemperatureED, &TCalibForm::TemperatureEDExit},
        {Phase1ED, &TCalibForm::Phase1EDExit},
        {Phase2ED, &TCalibForm::Phase2EDExit},
        {PeriodED, &TCalibForm::PeriodEDExit},
        {IntensityED, &TCalibForm::IntensityEDExit},
    };
    // The table's edits share one handler, and editLeft() recognises them by exactly this pointer.
    for (QLineEdit* edit : pressOffEdits()) handlers.emplace_back(edit, &TCalibForm::PressOffTab15EDExit);
    return handlers;
}

void TCalibForm::editLeft(QLineEdit* edit, void (TCalibForm::*handler)()) {
    // Committed, taken or not: a later load shows the tree's value. Leaving
    // one table edit commits all fifteen.
    if (handler == &TCalibForm::PressOffTab15EDExit) {
        for (QLineEdit* e : pressOffEdits()) typedFields_->committed(e);
    }
    // Taken before the handler runs, so the asked value is the text as the user left it, even if
    // the handler rewrites the edit.
    const cAskedEdit asked = askedChange(edit);
    (this->*handler)();
}

// Called by typedFields_ when typed text is given up. With a controller present it adds a line
// naming the setting and the lost text; without one there is no node to take the name from. The
// reload runs either way, so the form is filled again from the device.
void TCalibForm::typedTextDropped(QLineEdit* edit, const QString& typedText, bool typedWithoutController) {
    if (gDevice) {
        const QString setting = QString::fromStdString(settingNameOf(editedNode(edit)));
        outcomeLines_.say(setting.toStdString(),
                          typedTextDroppedText(setting, typedText, typedWithoutController).toStdString());
        WriteOutcomeLL->setText(QString::fromStdString(outcomeLines_.text()));
    }
    LoadFromDevice();
}

// Needs a non-null gDevice, which its callers check first. The result points into that device's
// tree, so it is used at once and not kept.
const cElement* TCalibForm::editedNode(const QLineEdit* edit) const {
    auto& c = gDevice->calib;
    const std::pair<const QLineEdit*, const cElement*> nodes[] = {
        {KED, &c.autoCalib.k},
        {KbED, &c.autoCalib.kB},
        {TbmaxED, &c.autoCalib.bMax},
        {TauED, &c.autoCalib.tau},
        {TemperatureED, &c.advanced.temperature},
        {Phase1ED, &c.advanced.phaseOneCycles},
        {Phase2ED, &c.advanced.phaseTwoCycles},
        {PeriodED, &c.advanced.period},
        {IntensityED, &c.advanced.intensity},
    };
    for (const auto& [e, node] : nodes) {
        if (e == edit) return node;
    }
    // An edit not listed above is taken for one of the pressOffTab edits, which all belong to this
    // single node.
    return &c.changeOver.pressOffTab;
}

// Makes Enter on the map open the same popup as a context-menu request. Returning true keeps the
// key from the table; all other events go on to the base class.
bool TCalibForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == MapSG && event->type() == QEvent::KeyPress) {
        if (isEnterKey(static_cast<QKeyEvent*>(event)->key())) {
            MapSGContextPopup();
            return true;
        }
    }
    return TForm::eventFilter(watched, event);
}

// ---- daemons ----

void TCalibForm::OnTreeSignal(int& code, std::intptr_t& value) {
    // What value holds depends on the code: for dcInitialReadDone a result, for dcElementRead a
    // node's address. The address is only compared with the current node's, never followed, and
    // both sides must be cElement pointers, since a cast to a base class can change the address.
    switch (code) {
    case dcFinished:
    case dcIdentifying:
        // Without this the last values would stay on the strip and look live.
        ClearLive();
        break;
    case dcWriteOutcome:
        takeWriteOutcomes();
        break;
    case dcInitialReadDone:
        // Only a result of 0 means the values were read; otherwise typed text and outcome lines
        // stay as they are.
        if (value != 0) break;
        // Text typed for another controller never reaches this one.
        typedFields_->controllerRead();
        // Edits made while no controller answered gave way to its values.
        if (outcomeLines_.controllerRead()) WriteOutcomeLL->setText(QString::fromStdString(outcomeLines_.text()));
        break;
    case dcElementRead:
        // The answer to the read that the memo command's timer asked for.
        if (gDevice && value == reinterpret_cast<std::intptr_t>(static_cast<cElement*>(&gDevice->calib.injOffset))) {
            // The lock covers the read of the value below. If it cannot be had, the label keeps
            // its old text.
            if (gDevice->lock() != errOk) return;
            // The node counts in thousandths of the shown unit: 2500 is shown as 2.50.
            PetrolInjMemoLL->setText(FormatFloat("0.00", *gDevice->calib.injOffset.value() * 0.001));
            gDevice->unlock();
        }
        break;
    default:
        break;
    }
}

void TCalibForm::OnVisSignal(int& code, std::intptr_t&) {
    // Live data that arrives when the daemon is no longer live is ignored, so it cannot refill a
    // strip that ClearLive() has reset.
    if (code == dcLiveData && visDaemonIsLive()) RefreshLive();
}

// ---- the live strip ----

void TCalibForm::ClearLive() {
    // Resets the figures and lamps only; the map marker, the highlighted chart point and the phase
    // label keep their last state. The decimals go through FormatFloat() so that the zeros carry
    // the same separator as live values.
    PreviewRpmLL->setText(QStringLiteral("000"));
    const QString zero = FormatFloat("0.00", 0);
    for (QLabel* value : {PreviewPetInjLL, PreviewGasInjLL, PreviewPressLL, PreviewLambdaLL}) value->setText(zero);
    leds_ = darkConsoleLeds();
    applyConsoleLeds();
}

// Copies the live values once and derives both the strip and the lamps from that copy, so the two
// show the same moment. When no snapshot can be taken, the display stays as it was.
void TCalibForm::RefreshLive() {
    // A closed window costs no snapshot; FormClose() clears the flag.
    if (!formShown) return;
    const double factor = calibMultiplierFactor();
    if (!snapshotLiveTree(liveSnapshot_)) return;
    // live_ is a member because the highlighted point and the blink count have to last from one
    // refresh to the next.
    applyLiveStrip(calibLiveStrip(liveSnapshot_, factor, live_, separator().toStdString()));
    updateConsoleLeds(leds_, live_.gasLedBlinkCount, liveSnapshot_);
    applyConsoleLeds();
}

// Paints whatever leds_ holds, so ClearLive() and RefreshLive() both update leds_ first and then
// call this.
void TCalibForm::applyConsoleLeds() {
    cShape* levels[] = {ConsGasLev1SH, ConsGasLev2SH, ConsGasLev3SH, ConsGasLev4SH, ConsGasLev5SH, ConsGasLev6SH};
    for (int i = 0; i < 6; ++i) levels[i]->setBrushColor(colorFromWindowColor(leds_.level[i]));
    ConsGasLedSH->setBrushColor(colorFromWindowColor(leds_.gas));
    ConsPetLedSH->setBrushColor(colorFromWindowColor(leds_.petrol));
    shPetrol->setVisible(leds_.petrolFrame);
    shGas->setVisible(leds_.gasFrame);
}

void TCalibForm::applyLiveStrip(const sCalibLiveStrip& strip) {
    PreviewRpmLL->setText(QString::fromStdString(strip.rpm));
    PreviewPetInjLL->setText(QString::fromStdString(strip.petInj));
    PreviewGasInjLL->setText(QString::fromStdString(strip.gasInj));
    PreviewLambdaLL->setText(QString::fromStdString(strip.lambda));
    PreviewPressLL->setText(QString::fromStdString(strip.press));
    placeMapMarker(strip.cell);
    // A negative highlight leaves the chart alone, including a point that is already red.
    if (strip.highlight >= 0) {
        // The old point turns blue before the new one turns red, so a point that is both at once
        // ends up red.
        if (strip.unhighlight >= 0) chserMult->setPointColor(strip.unhighlight, chartBlue);
        chserMult->setPointColor(strip.highlight, chartRed);
    }
    PhaseNumberLL->setText(QString::fromStdString(strip.phase));
}

void TCalibForm::placeMapMarker(const sMapCell& cell) {
    // Qt draws a cell's grid line inside its column width and row height.
    const int line = MapSG->showGrid() ? 1 : 0;
    const int frame = MapSG->frameWidth();
    // The origin is the first cell's corner in the coordinates of the grid's parent, which is why
    // the marker has to share that parent. Cell (0, 0) can stand for all because layOutMapGrid()
    // sizes them alike: a column width of 59 with grid lines shown is passed as 58 plus a line of
    // 1.
    const sGridGeometry grid{MapSG->x() + frame, MapSG->y() + frame, MapSG->columnWidth(0) - line,
                             MapSG->rowHeight(0) - line, line};
    const sMarkerPlace place = mapMarkerPlace(cell, grid, MapPointSH->width(), MapPointSH->height());
    MapPointSH->move(place.left, place.top);
}

// ---- keys and navigation ----

void TCalibForm::FormKeyDown(int& key, Qt::KeyboardModifiers shift) {
    // Only Ctrl holds F12 back; with Shift or Alt it still acts as the console button. F10 ignores
    // modifiers.
    if (key == Qt::Key_F10) {
        DriveCalibBtnClick();
    } else if (key == Qt::Key_F12 && !(shift & Qt::ControlModifier)) {
        ConsoleBtnClick();
    }
}

void TCalibForm::VrHyperButton1Click() { leaveWorkspaceForMainWindow(*this); }

void TCalibForm::ConfigBtnClick() { leaveWorkspaceFor(*this, eWorkspace::Config); }

void TCalibForm::DisplayBtnClick() { leaveWorkspaceFor(*this, eWorkspace::Display); }

void TCalibForm::DiagnBtnClick() { leaveWorkspaceFor(*this, eWorkspace::Diagn); }

void TCalibForm::ExitBtnClick() { askToQuitProgram(this); }

void TCalibForm::IdleCalibBtnClick() {
    // Without the drive calibration window the click does nothing. Both calibration buttons and
    // F10 end here and open the same combined mode.
    if (AutoDriveForm) AutoDriveForm->Open(combinedCalibrationMode);
}

void TCalibForm::DriveCalibBtnClick() { IdleCalibBtnClick(); }

void TCalibForm::AdvBtnClick() {
    panMap->show();
    // Only x is set; y stays where the form's layout put it. raise() then brings the panel above
    // siblings that overlap it.
    panMap->move(10, panMap->y());
    panMap->raise();
}

void TCalibForm::Button1Click() { panMap->hide(); }

TCalibForm::~TCalibForm() {
    // Asked edits carry this and a callback that captures it, so the ledger must forget the window
    // before it is gone. The check covers a window destroyed when there is no ledger.
    if (gWriteLedger) gWriteLedger->forget(this);
}

void TCalibForm::FormClose(TCloseAction&) {
    // A coefficient still in its edit belongs to what the user set up.
    typedFields_->commitAll();
    // Cleared after the commit, so the edits' handlers still run with the window marked as shown;
    // from here on RefreshLive() returns at once.
    formShown = false;
}

// ---- what became of the user's edits ----

QString TCalibForm::shownValue(const QWidget* control) {
    // Reads what the control shows at the moment of the call, so it must come before a handler
    // that may change it. Other kinds of control give an empty text.
    if (const auto* list = qobject_cast<const QComboBox*>(control)) return list->currentText();
    if (const auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
    if (const auto* box = qobject_cast<const QCheckBox*>(control)) return box->isChecked() ? _("on") : _("off");
    return {};
}

// A value that is passed in wins over the text the control shows. The result is built directly in
// the caller's variable, so the caller's scope decides how long the asked edit lasts. The
// setting's name is left empty here.
cAskedEdit TCalibForm::askedChange(const QWidget* control, const QString& value) {
    const QString shown = value.isEmpty() ? shownValue(control) : value;
    return cAskedEdit(this, std::string(), shown.toStdString(), [this] { takeWriteOutcomes(); });
}

// The argument order selects the overload: setting first and control second names the setting,
// control first leaves it unnamed.
cAskedEdit TCalibForm::askedChange(const QString& setting, const QWidget* control) {
    return cAskedEdit(this, setting.toStdString(), shownValue(control).toStdString(), [this] { takeWriteOutcomes(); });
}

// Reached from the dcWriteOutcome message and from the callback that each asked edit carries. When
// nothing has settled for this window it returns before touching the label. The reload is kept to
// the case where the controller's values replaced the user's, since otherwise the form already
// shows what was asked.
void TCalibForm::takeWriteOutcomes() {
    const cWriteOutcomeLines::eTaken taken = outcomeLines_.takeSettled(this);
    if (taken == cWriteOutcomeLines::eTaken::nothing) return;
    WriteOutcomeLL->setText(QString::fromStdString(outcomeLines_.text()));
    // Changes only what differs from the tree, and no edit being typed into.
    if (taken == cWriteOutcomeLines::eTaken::controllersValues) LoadFromDevice();
}

void TCalibForm::FormResize() { fitWorkspaceToolBarToWindow(workspaceToolBarOf(*this)); }

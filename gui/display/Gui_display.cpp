/*
 * Shows the controller's live values on meters, labels, console LEDs and a rolling lambda chart.
 * The constructor builds and styles the widgets, wires them and puts them at their placeholders;
 * SetupMeters then fits scales and zones to the controller in the tree. Each live signal runs
 * RefreshLive, which first copies what it needs from the tree into plain values and then writes
 * those to the widgets. While the window is hidden, a pass still logs the sample and rolls the
 * chart but leaves the meters and console alone. The LED colours live only in the widgets and are
 * read back before each update.
 */
#include "gui/display/Gui_display.h"

#include <array>
#include <initializer_list>
#include <string>

#include "app/common/Gui_rescale.h"
#include "app/common/Gui_workspace_toolbar.h"
#include "app/core/App_charting_tool.h"
#include "app/core/App_asked_edits.h"
#include "app/core/App_fuel_switch.h"
#include "app/core/App_live_gate.h"
#include "app/core/App_tree_snapshot.h"
#include "calib/windows/Gui_calib_factor.h"
#include "device/Dev_velmora.h"
#include "framework/Ipc_daemon_messages.h"
#include "gui/display/core/App_display_meters.h"
#include "obd/Obd_petrol_ecu.h"
#include "platform/Msw_colors.h"
#include "platform/Msw_number_format.h"
#include "platform/Msw_translate.h"

TDisplayForm* DisplayForm = nullptr;

float lastLambda = 0;
sRpmRings displayRpmRings;
std::int32_t displayGasLedBlinkCount = 0;

namespace {

// The lambda chart shows this many samples.
constexpr int lambdaPoints = 150;

const QColor aqua(0, 255, 255);
const QColor lime(0, 255, 0);
const QColor yellow(255, 255, 0);
const QColor red(255, 0, 0);
const QColor green(0, 128, 0);
const QColor gray(128, 128, 128);

const QString fontFamily = QStringLiteral("Arial Unicode MS");

// Works on a copy of the widget's present font, so the family is kept. Bold is set either way, so
// leaving the argument out also clears it.
void setPixelFont(QWidget* w, int pixels, bool bold = false) {
    QFont f = w->font();
    f.setPixelSize(pixels);
    f.setBold(bold);
    w->setFont(f);
}

// Regions are numbered from 1, so the first colour goes to region 1; borders are set separately.
void setRegions(cLineMeter* meter, std::initializer_list<QColor> colors) {
    int n = 1;
    for (const QColor& c : colors) meter->setRegionColor(n++, c);
}

void setCells(cLedRaster* raster, const std::array<bool, 8>& cells) {
    for (int i = 0; i < 8; ++i) raster->setActive(i, cells[i]);
}

QString text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The order matters: setupUi creates the widgets that the later steps use, and applyDesign creates
// the lambda series that FormCreate fills.
TDisplayForm::TDisplayForm(QWidget* owner) : TForm(owner) {
    setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint, true);
    setKeyPreview(true);
    applyDesign();
    connectControls();
    // It acts on no report of a node read: they need not wake the window thread.
    setReadReports(eReadReports::waitable);
    FormCreate();
}

TDisplayForm::~TDisplayForm() {
    // Fuel switches are requested in this window's name, so the ledger must drop the pointer
    // before it dangles. The ledger itself may be absent.
    if (gWriteLedger) gWriteLedger->forget(this);
}

void TDisplayForm::applyDesign() {
    setStyleSheet(QStringLiteral("TDisplayForm { background-color: #1f2f4f; }"
                                 " QLabel, QGroupBox { color: white; }"
                                 " QFrame#ToolBar1 { background: #d4d0c8; }"
                                 " QFrame#Panel1 { background: #303030; border: 1px solid #808080; }"
                                 " QFrame#Panel3 { background: white; }"
                                 " QFrame#Panel3 QLabel { color: black; }"));
    QFont font = this->font();
    font.setFamily(fontFamily);
    font.setPixelSize(13);
    // The form's font is set before the single widgets' fonts, because setPixelFont copies the
    // family that they inherit from it.
    setFont(font);
    // This window's own tool bar button in bold.
    for (cHyperButton* b : {VrHyperButton1, ConfigBtn, CalibBtn, DisplayBtn, DiagnBtn, ExitBtn}) {
        setPixelFont(b, 16, b == DisplayBtn);
    }
    for (QLabel* l : {PetInjLL, GasInjLL, EcuTempLL, AccuLL}) {
        setPixelFont(l, 30, true);
        l->setAlignment(Qt::AlignCenter);
    }
    for (QLabel* l : {Label22, Label21, LabelTECU, LabelAccu}) l->setAlignment(Qt::AlignCenter);
    for (QLabel* l : {PressLL, RpmLL, ReducerTempLL}) {
        setPixelFont(l, 20, true);
        l->setAlignment(Qt::AlignCenter);
    }
    setPixelFont(LambdaLL, 40, true);
    LambdaLL->setAlignment(Qt::AlignCenter);
    for (QLabel* l : {labGas, Label3}) {
        setPixelFont(l, 11, true);
        l->setAlignment(Qt::AlignCenter);
    }

    // The fuel frames.
    shPetrol->setKind(cShape::RoundRect);
    shPetrol->setPenColor(red);
    shGas->setKind(cShape::RoundRect);
    shGas->setPenColor(green);
    for (cShape* frame : {shPetrol, shGas, Shape1, Shape7}) {
        frame->setBrushStyle(Qt::NoBrush);
        // The two plain outlines get a thin pen, the two fuel frames a thick one that stands out
        // when shown.
        frame->setPenWidth(frame == Shape1 || frame == Shape7 ? 1 : 3);
    }
    // The console's LEDs, with the design's dark colours (set right by the
    // first reset).
    for (cShape* led : {ConsGasLev1SH, ConsPetLedSH}) led->setBrushColor(colorFromWindowColor(console_led::darkRed));
    for (cShape* led : {ConsGasLev2SH, ConsGasLev3SH, ConsGasLev4SH, ConsGasLev5SH, ConsGasLev6SH, ConsGasLedSH}) {
        led->setBrushColor(colorFromWindowColor(console_led::darkGreen));
    }
    ConsoleBtn->setCursor(Qt::PointingHandCursor);
    ConsoleBtn->setFocusPolicy(Qt::ClickFocus);   // no tab stop

    // Dials: 0..3 bar, 0..8 thousand rpm, 0..120 °C.
    angmPress->setMaxValue(3);
    angmPress->setScaleDecimals(1);
    angmPress->setTicks(6);
    RpmAM->setMaxValue(8);
    RpmAM->setTicks(8);
    angmReducerTemp->setMaxValue(120);
    angmReducerTemp->setTicks(6);
    for (cAngularMeter* m : {angmPress, RpmAM, angmReducerTemp}) m->setColorZone1(aqua);

    // Line meters.
    PressLM->setScaleMax(3);
    PressLM->setRegion(1, 0, 1);
    // Region 2 has no width here. It opens only when showSample puts its borders at the reducer
    // and the absolute pressure.
    PressLM->setRegion(2, 1, 1);
    PressLM->setRegion(3, 1, 3);
    setRegions(PressLM, {lime, red, yellow});
    TpsLM->setScaleMax(5);
    TpsLM->setRegion(1, 0, 1);
    TpsLM->setRegion(2, 1, 4);
    TpsLM->setRegion(3, 4, 5);
    setRegions(TpsLM, {yellow, lime, yellow});
    for (cLineMeter* m : {RailTempLM, ReducerTempLM}) {
        m->setScaleMax(120);
        m->setRegion(1, 0, 40);
        m->setRegion(2, 40, 120);
        // This region begins where the scale ends, at 120; SetupMeters moves only the border
        // between regions 1 and 2.
        m->setRegion(3, 120, 140);
        setRegions(m, {yellow, lime, lime});
    }

    // Status rasters: one row of 8, gray when off.
    for (cLedRaster* r : {status1VrR, Fstatus1VrR, status2VrR, Fstatus2VrR, petInjStatusVrR, gasInjStatusVrR}) {
        r->setGrid(8, 1);
        r->setLowColor(gray);
    }
    for (cLedRaster* r : {status1VrR, Fstatus1VrR}) r->setHighColor(lime);
    for (cLedRaster* r : {status2VrR, Fstatus2VrR}) r->setHighColor(red);
    // Eight steps, 0 to 7; RefreshLive passes the raw phase on without clamping it.
    EZFasePBar->setMinValue(0);
    EZFasePBar->setMaxValue(7);

    // The lambda chart: volts on the left, the petrol controller's trims on
    // the right, no labels along the bottom.
    cChartAxis& left = LambdaCH->leftAxis();
    left.setMinMax(0, 1);
    left.setIncrement(0.2);
    left.setLabelFormat(QStringLiteral("#,##0.### V"));
    LambdaCH->setLeftAxisTitle(QStringLiteral("Lambda"));
    cChartAxis& right = LambdaCH->rightAxis();
    right.setMinMax(-50, 50);
    right.setLabelFormat(QStringLiteral("#,##0.### %"));
    right.setGridVisible(false);
    LambdaCH->setRightAxisTitle(QStringLiteral("Trim"));
    LambdaCH->bottomAxis().setAutomatic(true);
    LambdaCH->bottomAxis().setLabelsVisible(false);
    // The series is created once and kept in LambdaSR; rollLambda relies on it for the life of the
    // window.
    LambdaSR = LambdaCH->addSeries(cChartSeries::FastLine);
    LambdaSR->setColor(QColor(0, 0, 255));
    LambdaSR->setPenWidth(2);

    OpenDlg.DefaultExt = QStringLiteral("*.dat");
    OpenDlg.Filter = QStringLiteral("Data files *.dat|*.dat");
    SaveDlg.DefaultExt = QStringLiteral("*.dat");
    SaveDlg.Filter = QStringLiteral("Data files *.dat|*.dat");
    SaveDlg.FileName = QStringLiteral("capture");
    SaveDlg.OverwritePrompt = true;
    GrapherBtn->setCursor(Qt::PointingHandCursor);
    GrapherBtn->setStyleSheet(QStringLiteral("background-color: black; color: white;"));
    VrNavigator1old->setVisibleButtons({cNavigator::btPlay, cNavigator::btStop, cNavigator::btRecord});
    VrNavigator1old->setEnabledButtons({cNavigator::btPlay, cNavigator::btPause, cNavigator::btStop,
                                        cNavigator::btBack, cNavigator::btNext, cNavigator::btRecord});
    VrNavigator1old->setCursor(Qt::PointingHandCursor);
}

void TDisplayForm::connectControls() {
    // Each connection names the form as its context, so Qt drops it when the form is destroyed.
    // DisplayBtn gets no handler here, since it stands for this window.
    connect(VrHyperButton1, &QAbstractButton::clicked, this, [this] { VrHyperButton1Click(VrHyperButton1); });
    connect(ConfigBtn, &QAbstractButton::clicked, this, [this] { ConfigBtnClick(ConfigBtn); });
    connect(CalibBtn, &QAbstractButton::clicked, this, [this] { CalibBtnClick(CalibBtn); });
    connect(DiagnBtn, &QAbstractButton::clicked, this, [this] { DiagnBtnClick(DiagnBtn); });
    connect(ExitBtn, &QAbstractButton::clicked, this, [this] { ExitBtnClick(ExitBtn); });
    connect(ConsoleBtn, &QAbstractButton::clicked, this, [this] { ConsoleBtnClick(ConsoleBtn); });
    connect(btnCapture, &QAbstractButton::clicked, this, [this] { btnCaptureClick(btnCapture); });
    connect(btnStop, &QAbstractButton::clicked, this, [this] { btnStopClick(btnStop); });
    connect(GrapherBtn, &QAbstractButton::clicked, this, [this] { GrapherBtnClick(GrapherBtn); });
    for (QPushButton* b : {btnRawGasPressLL, btnRawRailTempLL}) {
        // The button is captured by value, because the loop variable is gone by the time a click
        // arrives.
        connect(b, &QAbstractButton::clicked, this, [this, b] { RawGasPressLLClick(b); });
    }
    connect(VrNavigator1old, &cNavigator::buttonClick, this,
            [this](cNavigator::ButtonType button) { VrNavigator1oldButtonClick(VrNavigator1old, button); });
}

void TDisplayForm::FormCreate() {
    TranslateComponent(this);
    rescaleForm(this);
    fitWorkspaceToolBarToWindow(workspaceToolBarOf(*this));
    for (cLineMeter* m : {TpsLM, PressLM, RailTempLM, ReducerTempLM}) {
        m->setScaleMin(0);
        m->setRegionFrom(1, 0);
    }
    // The chart is filled before any live pass can reach it, because rollLambda needs a point to
    // delete.
    fillLambdaSeries();
    ClearLive();
    // The button lies in the hidden status group: set visible, never on screen.
    GrapherBtn->setVisible(!chartingToolPath().empty());
}

void TDisplayForm::layOutToolBar() { layOutWorkspaceToolBar(workspaceToolBarOf(*this)); }

void TDisplayForm::fillLambdaSeries() {
    // This only brings the series to its full number of points. The loop below then replaces each
    // of them, since every roll drops one and adds one.
    LambdaSR->fillSampleValues(lambdaPoints);
    // A flat line of zeros at consecutive positions, rolled on as the live
    // samples are.
    for (int i = 0; i < lambdaPoints; ++i) rollLambda(0);
}

// Drops the oldest point and adds one a step to the right of the newest, so the count stays at 150
// while x keeps growing. The automatic bottom axis follows. The series must not be empty.
void TDisplayForm::rollLambda(float volts) {
    LambdaSR->deletePoint(0);
    LambdaSR->addXY(LambdaSR->lastXValue() + 1, volts);
}

// The lambda chart keeps its history here, and so do the rpm rings and the blink counter.
// setConsoleLeds comes last and sets the LED colours and both fuel frames from the dark state.
void TDisplayForm::ClearLive() {
    shPetrol->hide();
    shGas->hide();
    RpmLL->setText(QStringLiteral("000"));
    const QString zero2 = FormatFloat("0.00", 0);
    for (QLabel* l : {TpsLL, PetInjLL, GasInjLL, PressLL, LambdaLL}) l->setText(zero2);
    EcuTempLL->setText(QStringLiteral("0"));
    AccuLL->setText(FormatFloat("00.0", 0));
    for (QLabel* l : {RailTempLL, ReducerTempLL}) l->setText(QStringLiteral("--- \u00B0C"));
    RpmAM->setPosition(0);
    TpsLM->setValue(0);
    PressLM->setValue(0);
    angmPress->setPosition(0);
    RailTempLM->setValue(0);
    ReducerTempLM->setValue(0);
    angmReducerTemp->setPosition(0);
    setConsoleLeds(darkConsoleLeds());
}

sConsoleLeds TDisplayForm::consoleLeds() const {
    // No separate copy of the console state is kept: the widgets are the store, and setConsoleLeds
    // is the way back in. Changing a brush colour elsewhere would therefore change what the next
    // pass starts from.
    sConsoleLeds leds;
    const cShape* level[] = {ConsGasLev1SH, ConsGasLev2SH, ConsGasLev3SH, ConsGasLev4SH, ConsGasLev5SH, ConsGasLev6SH};
    for (std::size_t i = 0; i < leds.level.size(); ++i) leds.level[i] = windowColorFromColor(level[i]->brushColor());
    leds.gas = windowColorFromColor(ConsGasLedSH->brushColor());
    leds.petrol = windowColorFromColor(ConsPetLedSH->brushColor());
    // isHidden tells whether the frame itself was hidden. isVisible would also be false while the
    // window is not on screen, and a lit frame would then be read as off.
    leds.petrolFrame = !shPetrol->isHidden();
    leds.gasFrame = !shGas->isHidden();
    return leds;
}

void TDisplayForm::setConsoleLeds(const sConsoleLeds& leds) {
    cShape* level[] = {ConsGasLev1SH, ConsGasLev2SH, ConsGasLev3SH, ConsGasLev4SH, ConsGasLev5SH, ConsGasLev6SH};
    for (std::size_t i = 0; i < leds.level.size(); ++i) level[i]->setBrushColor(colorFromWindowColor(leds.level[i]));
    ConsGasLedSH->setBrushColor(colorFromWindowColor(leds.gas));
    ConsPetLedSH->setBrushColor(colorFromWindowColor(leds.petrol));
    shPetrol->setVisible(leds.petrolFrame);
    shGas->setVisible(leds.gasFrame);
}

void TDisplayForm::SetupMeters() {
    // The copy is refreshed first, so the set-up below works on one consistent state even if the
    // live tree changes meanwhile.
    snapshotLiveTree(device_);
    // Built on the first call and reused. It stands in whenever gVelmora is null, so the set-up
    // always has a state to read.
    static const cVelmora::sState allFeatures = cVelmora().snapshot();
    const sDisplayMeterSetup m = displayMeterSetup(device_, gVelmora ? gVelmora->snapshot() : allFeatures);

    // Neighbouring regions get the same border value, which leaves no gap or overlap. With limits
    // of 0.5 and 4.5 the regions run 0 to 0.5, 0.5 to 4.5 and 4.5 to their end.
    TpsLM->setRegionTo(1, m.tpsMin);
    TpsLM->setRegionFrom(2, m.tpsMin);
    TpsLM->setRegionTo(2, m.tpsMax);
    TpsLM->setRegionFrom(3, m.tpsMax);
    MapLL->setVisible(m.pressureLabelsVisible);
    RedPressLL->setVisible(m.pressureLabelsVisible);
    RailTempLM->setRegionTo(1, m.railTempOn);
    RailTempLM->setRegionFrom(2, m.railTempOn);
    ReducerTempLM->setRegionTo(1, m.reducerTempOn);
    ReducerTempLM->setRegionFrom(2, m.reducerTempOn);
    angmReducerTemp->setZones(m.reducerTempPercent1, m.reducerTempPercent2);

    PressLM->setScaleMin(0);
    PressLM->setScaleMax(m.pressScaleMax);
    // When the flag is off, the line meter's regions and the dial's zones stay as they were; only
    // the scale changes.
    if (m.pressZonesSet) {
        PressLM->setRegion(1, 0, m.pressOn);
        PressLM->setRegion(2, m.pressOn, m.pressOn);
        PressLM->setRegion(3, m.pressOn, 3.0);
        angmPress->setZones(m.pressPercent1, m.pressPercent2);
    }
    RpmAM->setZones(m.rpmPercent1, m.rpmPercent2);

    // These limits matter beyond drawing: RefreshLive clamps each sample to them before charting
    // it and writing its label.
    LambdaCH->leftAxis().setMaximum(m.lambdaMax);
    LambdaCH->leftAxis().setMinimum(m.lambdaMin);

    // The casts give the list one element type; a range-for cannot deduce it from pointers to
    // different widget classes.
    for (QWidget* w : {static_cast<QWidget*>(TpsLM), static_cast<QWidget*>(TpsLL), static_cast<QWidget*>(LabelTPS),
                       static_cast<QWidget*>(Shape1)}) {
        w->setVisible(m.tpsVisible);
    }
    RpmAM->setVisible(m.rpmVisible);
    RpmLL->setVisible(m.rpmVisible);
    for (QWidget* w : {static_cast<QWidget*>(RailTempLM), static_cast<QWidget*>(LabelTgas),
                       static_cast<QWidget*>(RailTempLL), static_cast<QWidget*>(Shape7)}) {
        w->setVisible(m.railTempVisible);
    }
    LambdaCH->setVisible(m.lambdaVisible);
    LambdaLL->setVisible(m.lambdaVisible);
}

void TDisplayForm::RefreshLive() {
    // Cleared first, so that a sample without a lambda does not carry over the value of the pass
    // before.
    lastLambda = 0;
    bool obdHasLambda = false;
    float obdLambda = 0;
    if (gPetEcu) {
        // The lock covers both calls, so the answer of hasLambda still holds when the value is
        // fetched. It is released before the tree is read, which keeps the two waits apart.
        gPetEcu->lock();
        obdHasLambda = gPetEcu->hasLambda();
        if (obdHasLambda) obdLambda = gPetEcu->getLambda();
        gPetEcu->unlock();
    }
    const double calibFactor = shown ? calibMultiplierFactor() : 1.0;
    const std::string separator = shown ? decimalSeparator().toStdString() : std::string();

    // What one pass takes from the tree, read in one go.
    sSampleLambda lambda;
    std::array<unsigned char, 4> status{};
    unsigned char ezPhase = 0;
    sShownSample sample;
    sConsoleLeds leds;
    // updateConsoleLeds changes the state it is given, so it must start from the colours now on
    // screen.
    if (shown) leds = consoleLeds();
    // Collects one pass from whichever tree it is given, the live one or the copy. The values land
    // in locals, so the widgets can be written after the tree has been released.
    const auto take = [&](const cDevTarvos& s) {
        lambda = sampleLambda(s, obdHasLambda, obdLambda);
        // Must come before LogSample, which reads this global and expects the unclamped value.
        lastLambda = lambda.volts;
        LogSample(s);
        status = {*s.display.status1.constValue(), *s.display.Fstatus1.constValue(),
                  *s.display.status2.constValue(), *s.display.Fstatus2.constValue()};
        ezPhase = *s.display.ezPhase.constValue();
        // Leaving here while hidden means that the rpm rings and the blink counter advance only on
        // passes with the window shown.
        if (!shown) return;
        sample = shownSample(s, displayRpmRings, calibFactor, separator);
        updateConsoleLeds(leds, displayGasLedBlinkCount, s);
    };
    // Ten passes a second: the values are read under the tree's lock rather
    // than from a copy of the whole tree. A recording writes files, so it
    // works on a copy; without a live tree the last copy stands.
    const bool recording = captureStream.is_open() || scopeStream.is_open();
    // While recording, the short circuit skips readLiveTree altogether, so the sample is logged
    // from the copy alone and not twice.
    if (recording || !readLiveTree(take)) {
        snapshotLiveTree(device_);
        take(device_);
    }

    // These rasters and the phase bar are updated even while hidden, unlike the meters further
    // down.
    setCells(status1VrR, statusCells(status[0]));
    setCells(Fstatus1VrR, statusCells(status[1]));
    setCells(status2VrR, statusCells(status[2]));
    setCells(Fstatus2VrR, statusCells(status[3]));
    EZFasePBar->setProgress(ezPhase);

    const cChartAxis& axis = LambdaCH->leftAxis();
    // Clamping waits until the sample has been logged. With an axis of 0 to 1, a lambda of 1.3 is
    // logged as 1.3 but charted and labelled as 1.
    lastLambda = clampToAxis(lastLambda, axis.minimum(), axis.maximum());
    if (lambda.present) {
        rollLambda(lastLambda);
        LambdaLL->setText(FormatFloat("0.00", lastLambda));
    } else {
        // The chart does not roll without a lambda, so a gap in the data leaves no mark on it: the
        // next sample follows the last one directly.
        LambdaLL->setText(QStringLiteral("?"));
    }

    if (!shown) return;

    showSample(sample);
    setConsoleLeds(leds);
}

void TDisplayForm::showSample(const sShownSample& v) {
    RpmLL->setText(text(v.rpmText));
    RawRpmLL->setText(text(v.rawRpmText));
    RpmAM->setPosition(v.rpmPosition);
    RawGasPressLL->setText(text(v.rawGasPressText));
    RawRailTempLL->setText(text(v.rawRailTempText));
    TpsLL->setText(text(v.tpsText));
    TpsLM->setValue(v.tpsValue);
    PetInjLL->setText(text(v.petInjText));
    GasInjLL->setText(text(v.gasInjText));
    // With a reducer pressure of 1.2 and an absolute one of 1.6, the regions run 0 to 1.2, 1.2 to
    // 1.6 and 1.6 to 3. Without manifold data, the borders already set stay in place.
    if (v.manifold) {
        const sManifoldPressure& p = v.manifoldPressure;
        PressLM->setRegion(1, 0, p.reducer);
        PressLM->setRegion(2, p.reducer, p.absolute);
        PressLM->setRegion(3, p.absolute, 3.0);
        angmPress->setZones(p.percent1, p.percent2);
        MapLL->setText(text(p.mapText));
        RedPressLL->setText(text(p.redPressText));
    }
    PressLL->setText(text(v.pressText));
    PressLM->setValue(v.pressValue);
    // Dial and line meter take the same number, so they differ only in scale and zones.
    angmPress->setPosition(v.pressValue);
    EcuTempLL->setText(text(v.ecuTempText));
    AccuLL->setText(text(v.accuText));
    RailTempLL->setText(text(v.railTempText));
    ReducerTempLL->setText(text(v.reducerTempText));
    RailTempLM->setValue(v.railTemp);
    ReducerTempLM->setValue(v.reducerTemp);
    angmReducerTemp->setPosition(v.reducerTemp);
}

void TDisplayForm::FormShow() {
    SetupMeters();
    // Set last, so the first pass that writes the meters finds them already fitted to the
    // controller.
    shown = true;
}

void TDisplayForm::FormClose(TCloseAction&) { shown = false; }

void TDisplayForm::FormResize() { fitWorkspaceToolBarToWindow(workspaceToolBarOf(*this)); }

void TDisplayForm::FormKeyDown(int& key, Qt::KeyboardModifiers) {
    switch (key) {
    case Qt::Key_Space:
        ++phaseCounter;
        // The key comes by reference, and zero leaves the caller nothing to pass on; Space would
        // otherwise also press a focused button.
        key = 0;
        break;
    case Qt::Key_F7:
        // The open file decides, not captureState, so F7 stops exactly when there is a capture
        // file to close.
        if (captureStream.is_open()) {
            btnStopClick(btnStop);
        } else {
            btnCaptureClick(btnCapture);
        }
        break;
    case Qt::Key_F12:
        ConsoleBtnClick(ConsoleBtn);
        break;
    default:
        break;
    }
}

void TDisplayForm::OnTreeSignal(int& code, std::intptr_t&) {
    // Identifying clears too, so the values of one controller do not stay up while another is
    // being read.
    if (code == dcFinished || code == dcIdentifying) ClearLive();
    if (code == dcWriteOutcome) takeWriteOutcomes();
}

void TDisplayForm::OnVisSignal(int& code, std::intptr_t&) {
    // The state is tested when the signal is handled, so a tick that arrives after the data
    // stopped being live does not overwrite the placeholders.
    if (code == dcLiveData && visDaemonIsLive()) RefreshLive();
}

void TDisplayForm::ConsoleBtnClick(QObject*) {
    // The button's caption goes along with the request. On true the outcome line is brought up to
    // date at once; later results come through dcWriteOutcome.
    if (requestFuelSwitch(this, ConsoleBtn->text().trimmed().toStdString())) takeWriteOutcomes();
}

void TDisplayForm::takeWriteOutcomes() {
    // When nothing has settled for this window, the label keeps its earlier text instead of being
    // rewritten.
    if (outcomeLines_.takeSettled(this) == cWriteOutcomeLines::eTaken::nothing) return;
    WriteOutcomeLL->setText(QString::fromStdString(outcomeLines_.text()));
}

void TDisplayForm::VrHyperButton1Click(QObject*) { leaveWorkspaceForMainWindow(*this); }

// The form hands itself to the shared workspace functions and does nothing more, so any change to
// how a workspace is left belongs there.
void TDisplayForm::ConfigBtnClick(QObject*) { leaveWorkspaceFor(*this, eWorkspace::Config); }

void TDisplayForm::CalibBtnClick(QObject*) { leaveWorkspaceFor(*this, eWorkspace::Calib); }

void TDisplayForm::DiagnBtnClick(QObject*) { leaveWorkspaceFor(*this, eWorkspace::Diagn); }

void TDisplayForm::ExitBtnClick(QObject*) { askToQuitProgram(this); }

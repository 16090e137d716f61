// The idle calibration window: creation and layout, showing and closing, the
// daemons' messages, the temperature gate, keys, Start, OK and the fuel
// timer, and the live view. The view the calibrations write through is in
// Gui_calib_auto_idle_view.cpp.

#include "calib/windows/Gui_calib_auto_idle.h"

#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>
#include <string>

#include "app/common/Gui_rescale.h"
#include "app/core/App_asked_edits.h"
#include "app/core/App_fuel_switch.h"
#include "app/core/App_globals.h"
#include "app/core/App_live_gate.h"
#include "calib/Calib_drive_values.h"
#include "calib/Calib_idle_behemoth.h"
#include "calib/Calib_idle_obsolete.h"
#include "calib/Calib_nodes.h"
#include "device/Dd_dev_daemon.h"
#include "device/Dev_tarvos.h"
#include "framework/Bs_result.h"
#include "framework/Ipc_daemon_messages.h"
#include "gui/calib/Gui_calib.h"
#include "gui/config/Gui_config.h"
#include "platform/Msw_colors.h"
#include "platform/Msw_number_format.h"
#include "platform/Msw_translate.h"
#include "platform/base/Msw_translation.h"
#include "widgets/Wg_chart.h"
#include "widgets/Wg_chart_series.h"
#include "widgets/Wg_shape.h"

using i18n::_;

TAutoIdleForm* AutoIdleForm = nullptr;

namespace {

constexpr unsigned behemothFirmware = 1100000;
constexpr unsigned milliMultiplierFirmware = 10900;
constexpr int fuelTimerMs = 1000;
constexpr int lambdaPoints = 150;
constexpr int warmFrom = 50;
constexpr int coldBelow = 45;

// Window colour values of the form.
constexpr int navy = 0x800000;
constexpr int chartBack = 10485760;
constexpr int lambdaTrace = 16777088;
constexpr int lightYellow = 8454143;
constexpr int phaseBar = 8421440;
constexpr int orange = 33023;
constexpr int teal = 0x808000;
constexpr int silver = 0xC0C0C0;

void setPixelFont(QWidget* w, int pixels, bool bold = false) {
    QFont f = w->font();
    f.setPixelSize(pixels);
    f.setBold(bold);
    w->setFont(f);
}

// A live connection: a device daemon that is ready. Without one nothing is
// started or written.
bool liveConnection() { return gDevice && gDevDaemon && gDevDaemon->isReady(); }

}  // namespace

TAutoIdleForm::TAutoIdleForm(QWidget* owner) : TForm(owner) {
    setupUi(this);
    setWindowFlag(Qt::Tool, true);
    setKeyPreview(true);
    calib = nullptr;
    engineWarm = false;

    cShape* shapes[idlePhaseCount] = {PhasePetSH,  PhaseGas1SH, PhaseGas2SH, PhaseGas3SH, PhaseGas4SH, PhaseGas5SH,
                                      PhaseGas6SH, PhaseGas7SH, PhaseGas8SH, PhaseGas9SH, PhaseGas10SH};
    QLabel* labels[idlePhaseCount] = {PetTimeLL,   GasTime1LL,  GasTime2LL,  GasTime3LL,  GasTime4LL, GasTime5LL,
                                      GasTime6LL,  GasTime7LL,  GasTime8LL,  GasTime9LL,  GasTime10LL};
    for (int i = 0; i < idlePhaseCount; ++i) {
        phaseShapes[i] = shapes[i];
        phaseTimeLabels[i] = labels[i];
        shapes[i]->setBrushColor(colorFromWindowColor(i == 0 ? idle_colour::red : phaseBar));
        setPixelFont(labels[i], 27);
    }

    setPixelFont(VrLabel1, 32, true);
    setPixelFont(Label_Status_aulocal, 32, true);
    setPixelFont(KED, 24);
    setPixelFont(StartBtn, 24);
    setPixelFont(InfoLL, 27);
    setPixelFont(PetKLL, 27);
    setPixelFont(InfoIdleLL, 20, true);
    setPixelFont(Label_Petrol_idle_Low, 14, true);
    setPixelFont(Label_RPM_Adapt, 14, true);
    setPixelFont(RunEndLL, 16, true);
    StartBtn->setCursor(Qt::PointingHandCursor);
    OkBtn->setCursor(Qt::PointingHandCursor);
    OkBtn->setPenColor(colorFromWindowColor(orange));
    OkBtn->setTextColor(colorFromWindowColor(orange));
    setPixelFont(OkBtn, 32, true);

    Shape1->setBrushColor(colorFromWindowColor(idle_colour::lime));
    Shape15->setBrushColor(colorFromWindowColor(lightYellow));
    Shape3->setBrushColor(colorFromWindowColor(lightYellow));
    PhaseBgndSH->setBrushColor(colorFromWindowColor(teal));
    PetKBgndSH->setBrushColor(colorFromWindowColor(silver));
    DotSH->setKind(cShape::Circle);
    DotSH->setBrushColor(colorFromWindowColor(idle_colour::red));
    ProgressBar->setSmooth(true);
    ProgressBar->setStartColor(colorFromWindowColor(idle_colour::lime));
    ProgressBar->setEndColor(colorFromWindowColor(idle_colour::lime));
    BehemothIdlePB->setSmooth(true);
    BehemothIdlePB->setStartColor(colorFromWindowColor(idle_colour::red));
    BehemothIdlePB->setEndColor(colorFromWindowColor(idle_colour::yellow));
    BehemothIdlePB->setPosition(50);
    BehemothIdlePB->hide();
    Label_Petrol_idle_Low->hide();
    Label24->hide();
    Label_RPM_Adapt->hide();
    DbgOutMM->setPlainText(QString(15, QLatin1Char('\n')));   // sixteen empty lines
    DbgOutMM->hide();
    DbgOutMM->setEnabled(false);
    KED->setEnabled(false);
    KED->setReadOnly(true);

    InjCH->setPanelColor(colorFromWindowColor(navy));
    InjCH->setBackColor(colorFromWindowColor(chartBack));
    InjCH->bottomAxis().setAutomatic(false);
    InjCH->bottomAxis().setMinMax(500, 6500);
    InjCH->setBottomAxisTitle(QStringLiteral("Engine speed [rpm]"));
    InjCH->leftAxis().setAutomatic(false);
    InjCH->leftAxis().setMinMax(0, 10);
    InjCH->setLeftAxisTitle(QStringLiteral("Petrol Injection [ms]"));
    for (cChartAxis* axis : {&InjCH->bottomAxis(), &InjCH->leftAxis()}) {
        axis->setLabelColor(Qt::yellow);
        axis->setTitleColor(Qt::yellow);
    }
    Series = InjCH->addSeries(cChartSeries::Points);
    Series->setPointerStyle(cChartSeries::Square);
    Series->setTitle(QStringLiteral("Series_Twtr_n"));
    Series->setColor(colorFromWindowColor(idle_colour::red));

    LambdaCH->setPanelGradient(QColor(0, 0, 128), Qt::black);
    LambdaCH->setBackColor(Qt::black);
    // Its texts stand on the navy-to-black panel: yellow, as the injection chart's.
    for (cChartAxis* axis : {&LambdaCH->leftAxis(), &LambdaCH->rightAxis()}) {
        axis->setLabelColor(Qt::yellow);
        axis->setTitleColor(Qt::yellow);
    }
    LambdaCH->setLeftAxisTitle(QStringLiteral("Lambda"));
    LambdaCH->leftAxis().setAutomatic(false);
    LambdaCH->leftAxis().setLabelFormat(QStringLiteral("#,##0.### V"));
    LambdaCH->leftAxis().setIncrement(0.2);
    LambdaCH->leftAxis().setMinMax(0, 1);
    LambdaCH->setRightAxisTitle(QStringLiteral("Trim"));
    LambdaCH->rightAxis().setAutomatic(false);
    LambdaCH->rightAxis().setLabelFormat(QStringLiteral("#,##0.### %"));
    LambdaCH->rightAxis().setMinMax(-50, 50);
    LambdaCH->bottomAxis().setLabelsVisible(false);
    LambdaSR = LambdaCH->addSeries(cChartSeries::FastLine);
    LambdaSR->setColor(colorFromWindowColor(lambdaTrace));
    LambdaSR->setPenWidth(2);

    SwitchFuelTM = new QTimer(this);
    SwitchFuelTM->setInterval(fuelTimerMs);
    railRefresh = [] {
        if (ConfigForm) ConfigForm->RailTypeCBChange(ConfigForm->RailTypeCB);
    };
    connectionLive = liveConnection;
    quit_.setLineReady([this] { return connectionLive && connectionLive(); });
    fuelSwitch = [] { requestFuelSwitch(); };
    connectControls();
    // Without a calibration, a read only sets the window's own controls:
    // while the window is closed it may wait.
    setReadReports(eReadReports::whileShown);
    FormCreate();
}

TAutoIdleForm::~TAutoIdleForm() {
    quit_.cutOff().drop();
    delete calib;
    calib = nullptr;
}

void TAutoIdleForm::connectControls() {
    connect(ExitBtn, &QAbstractButton::clicked, this, [this] { ExitBtnClick(); });
    connect(StartBtn, &QAbstractButton::clicked, this, [this] { StartBtnClick(); });
    connect(OkBtn, &QAbstractButton::clicked, this, [this] { OkBtnClick(); });
    connect(SwitchFuelTM, &QTimer::timeout, this, [this] { SwitchFuelTMTimer(); });
}

void TAutoIdleForm::FormCreate() {
    TranslateComponent(this);
    rescaleControls(this);
    // Across the screen, right below the calibration window's tool bar and
    // live strip.
    const int below = CalibForm ? CalibForm->ToolBar1->height() + CalibForm->Panel1->height() + 5 : 5;
    move(0, below);   // a window's position is its frame's: a caption stays below the strip
    resize(screenMetrics().width, height());

    const sIdleBarFrame frame = phaseFrame();
    for (int i = 0; i < idlePhaseCount; ++i) {
        setPhaseShapeBounds(i, frame.top + frame.height, 0);
        phaseTimeLabels[i]->hide();
    }
    PetKLL->hide();
    PetKBgndSH->hide();

    // 150 points of 0 at consecutive X, which RefreshLive scrolls on.
    LambdaSR->fillSampleValues(lambdaPoints);
    for (int i = 0; i < lambdaPoints; ++i) {
        LambdaSR->deletePoint(0);
        LambdaSR->addXY(LambdaSR->count() > 0 ? LambdaSR->lastXValue() + 1 : 0, 0);
    }
}

// ---- showing and closing ----

void TAutoIdleForm::FormShow() {
    StatusLL->setText(_("Press Start to begin."));
    StartBtn->setText(_("Start"));
    Series->clear();
    DotSH->move(static_cast<int>(InjCH->bottomAxis().calcPosValue(500) - DotSH->width() * 0.5),
                static_cast<int>(InjCH->leftAxis().calcPosValue(0) - DotSH->height() * 0.5));

    layOutForController();
}

void TAutoIdleForm::layOutForController() {
    layOutDue_ = false;
    unsigned probeType = 0, firmware = 0;
    if (gDevice && gDevice->lock() == errOk) {
        probeType = *gDevice->config.lambdaSensor.type.value();
        firmware = *gDevice->controller.softwareVer.value();
        gDevice->unlock();
    }
    const sLambdaAxis axis = lambdaAxisFor(probeType);
    // Both at once: one at a time could be refused against the old other bound.
    LambdaCH->leftAxis().setMinMax(static_cast<float>(axis.minimum), static_cast<float>(axis.maximum));
    ViewPC->setCurrentWidget(firmware >= behemothFirmware ? BehemothTS : ObsTS);
    BehemothPhasePC->setCurrentWidget(BehemothCalibTS);
}

void TAutoIdleForm::followSettingsRead() {
    // A run keeps the axis and the page it started with.
    if (IsCalibrating()) {
        layOutDue_ = true;
        return;
    }
    layOutForController();
}

void TAutoIdleForm::FormClose(TCloseAction&) {
    if (calib && keptStopGoes()) {
        endKeptStop();
    } else if (calib) {
        calib->stop();
        deleteCalib();
    }
    if (gDevice && gDevice->lock() == errOk) {
        *gDevice->calib.autoCalib.step.value() = 0;
        gDevice->unlockAndNotify();
    }
    if (!heldInfo.isEmpty()) {
        heldInfo.clear();
        InfoLL->setText(_("Press Start to begin."));
    }
    ProgressBar->setPosition(0);
    Label_Petrol_idle_Low->hide();
    Label24->hide();
    Label_RPM_Adapt->hide();
    KED->show();
    Label9->show();
    StartBtn->show();
    if (gDevice && gDevice->lock() == errOk) {
        const unsigned k = *gDevice->calib.autoCalib.k.value();
        const unsigned firmware = *gDevice->controller.softwareVer.value();
        const double factor = firmware >= milliMultiplierFirmware ? k / 1000.0 : k / 1024.0;
        if (CalibForm) CalibForm->KED->setText(FormatFloat("0.00", factor));
        gDevice->unlock();
    }
}

void TAutoIdleForm::ExitBtnClick() { Close(); }

void TAutoIdleForm::Reset() {
    if (calib) {
        // Another controller may be on the line: no write of the run's.
        if (auto* behemoth = dynamic_cast<cBehemothIdleCalib*>(calib)) {
            behemoth->abandon();
        } else {
            calib->stop();
        }
        deleteCalib();
    }
    resetControls();
}

void TAutoIdleForm::connectionLost() {
    // A write-back on its way when the line went waits for its controller again.
    if (quit_.cutOff().lineLost()) showRunEnd();
    if (calib && keptStopGoes()) {
        // A kept run's stop that went on: its write-back has heard of the
        // loss, and runs the stop again on its controller.
        const std::shared_ptr<sKeptRun> kept = going_;
        kept->run = takeCalib();
    } else if (calib) {
        // Whatever is on the line now may be another controller: nothing of
        // the run goes out, and it is not stepped again.
        if (auto* behemoth = dynamic_cast<cBehemothIdleCalib*>(calib)) behemoth->abandon();
        auto kept = std::make_shared<sKeptRun>();
        quit_.cutOff().runCutOff(gDevice, keepRunForItsStop(kept));
        if (quit_.cutOff().writeBackWaiting()) keptRuns_.push_back(kept);
        showRunEnd();
    }
    resetControls();
}

cRunCutOff::sCutOffRun TAutoIdleForm::keepRunForItsStop(const std::shared_ptr<sKeptRun>& kept) {
    kept->run = takeCalib();
    auto* obsolete = dynamic_cast<cObsoleteIdleCalib*>(kept->run.get());
    cRunCutOff::sCutOffRun cut;
    cut.controller = quit_.runController();
    cut.stopWouldWrite = kept->run->stopPutsBack();
    cut.leftSomething = quit_.judge().leftSomething();
    cut.start = quit_.judge().start();
    // The first generation's controller-side run: its stop tells the
    // controller to stop calibrating and may write a result after that.
    cut.kind = obsolete ? cRunCutOff::eWriteBack::controllersRun : cRunCutOff::eWriteBack::settingsBefore;
    cut.stop = [this, kept] { stopKeptRun(kept); };
    cut.stillWorking = [kept] { return kept->going && !kept->going->isDone(); };
    cut.gaveResult = [kept] { return kept->gaveResult; };
    return cut;
}

void TAutoIdleForm::runRefused(const cElement* refused) {
    if (!calib->stopPutsBack() || !quit_.runController()) {
        // Nothing to put back, or no controller to watch it go to: the
        // user's stop, and the line says why the run ended.
        calib->stop();
        if (calib->isDone()) deleteCalib();
        quit_.cutOff().runRefused(gDevice, {}, refused, quit_.lineReady());
    } else {
        auto kept = std::make_shared<sKeptRun>();
        quit_.cutOff().runRefused(gDevice, keepRunForItsStop(kept), refused, quit_.lineReady());
        if (quit_.cutOff().writeBackWaiting()) keptRuns_.push_back(kept);
    }
    cutOffTextChanged();
    if (!calib) resetControls();
}

bool TAutoIdleForm::hasInterruptedRun() const {
    return std::any_of(keptRuns_.begin(), keptRuns_.end(), [](const std::weak_ptr<sKeptRun>& k) {
        const std::shared_ptr<sKeptRun> kept = k.lock();
        return kept && (kept->run || kept->going);
    });
}

void TAutoIdleForm::resetControls() {
    engineWarm = false;
    ProgressBar->setPosition(0);
    StartBtn->setText(_("Start"));
    Label24->hide();
    Label_Petrol_idle_Low->hide();
    Label_RPM_Adapt->hide();
    StatusLL->setText(_("Press Start to begin."));
}

void TAutoIdleForm::controllerRead() {
    // Held for the quit question: Yes writes it, asked, so that the close
    // judges it; letting go has the window look again.
    if (quit_.held()) return;
    // The check and the write under one hold of the tree's lock: a daemon
    // that is ready then has read the controller whose identity the tree
    // holds, and cannot start reading another one into it meanwhile (it
    // takes the lock for that). A pass that begins after the write clears
    // its requests and reads everything afresh: nothing reaches a controller
    // before its identity was checked. Not ready: a later read reports.
    if (quit_.cutOff().controllerRead(gDevice, quit_.lineReady())) cutOffTextChanged();
}

void TAutoIdleForm::elementWritten(std::intptr_t element) {
    if (quit_.cutOff().elementWritten(gDevice, element)) cutOffTextChanged();
}

void TAutoIdleForm::elementRefused(std::intptr_t element) {
    if (quit_.cutOff().elementRefused(gDevice, element)) cutOffTextChanged();
    const auto* refused = reinterpret_cast<const cElement*>(element);
    // A kept run's stop that goes on as calib is the write-back's: a refusal
    // of its writes drops out there and never ends a run again.
    if (!calib || keptStopGoes() || !gDevice || !isCalibrationNode(*gDevice, refused)) return;
    // An edit of the user's in another window: that window tells of it, and
    // the run goes on with what it wrote itself.
    if (gWriteLedger && gWriteLedger->refusalAskedBy(refused)) return;
    // Its stop would write: not while the quit question is open.
    if (quit_.keepRefusal(refused, false)) return;
    runRefused(refused);
}

void TAutoIdleForm::cutOffTextChanged() {
    // Written, or over: the runs whose write-backs ended are gone with them.
    keptRuns_.erase(std::remove_if(keptRuns_.begin(), keptRuns_.end(),
                                   [](const std::weak_ptr<sKeptRun>& k) { return k.expired(); }),
                    keptRuns_.end());
    showRunEnd();
}

void TAutoIdleForm::stopKeptRun(const std::shared_ptr<sKeptRun>& kept) {
    if (!kept->run) return;
    // Kept until the daemon reports its writes in: a line lost before has it
    // stop again on the same controller.
    kept->run->stop();
    if (kept->run->isDone() || calib) return;
    // The first generation's stop has the controller's drive arrays read
    // first: the run takes the reads again until they are in, as after a
    // user's stop, and the write-back is in only once its result is.
    kept->going = kept->run.get();
    calib = kept->run.release();
    going_ = kept;
    setReadReports(eReadReports::prompt);
}

void TAutoIdleForm::stepCalibration(cElement* element) {
    if (!calib) return;
    if (!going_ || going_->going != calib) {
        calib->onTreeChange(element);
        return;
    }
    const std::shared_ptr<sKeptRun> kept = going_;
    const bool changed = quit_.cutOff().runStepped(gDevice, [this, element, &kept] {
        calib->onTreeChange(element);
        if (!calib->isDone()) return;
        const auto* obsolete = dynamic_cast<const cObsoleteIdleCalib*>(calib);
        kept->gaveResult = obsolete && obsolete->multiplierWritten;
    });
    if (changed) cutOffTextChanged();
}

void TAutoIdleForm::endKeptStop() {
    // Its reads no longer reach it: whatever it still waited for is given
    // up, and the write-back is over once what it wrote so far is in, not at
    // some later report.
    deleteCalib();
    if (quit_.cutOff().runStepped(gDevice, {})) cutOffTextChanged();
}

void TAutoIdleForm::showRunEnd() {
    const QString text = QString::fromStdString(quit_.cutOff().text());
    RunEndLL->setText(text);
    RunEndLL->setVisible(!text.isEmpty());
}

eRunAtQuit TAutoIdleForm::runAtQuit() const {
    if (!calib || keptStopGoes()) return eRunAtQuit::none;
    if (const auto* behemoth = dynamic_cast<const cBehemothIdleCalib*>(calib)) {
        return behemoth->stopRestoresSettings() ? eRunAtQuit::settingsBefore : eRunAtQuit::keepsSettings;
    }
    // The first generation's stop at the end reads nothing back: a run in
    // the controller is only told to stop.
    const auto* obsolete = dynamic_cast<const cObsoleteIdleCalib*>(calib);
    return obsolete && obsolete->way() == cObsoleteIdleCalib::eWay::controllerSide ? eRunAtQuit::controllerStops
                                                                                  : eRunAtQuit::keepsSettings;
}

std::string TAutoIdleForm::runAtQuitText() const {
    switch (runAtQuit()) {
    case eRunAtQuit::settingsBefore:
        return i18n::gettext("An idle calibration is running: Yes stops it and writes the settings from before it back "
                             "to the controller.");
    case eRunAtQuit::result:
    case eRunAtQuit::keepsSettings:
        return i18n::gettext("An idle calibration is running: Yes stops it, and the controller keeps the settings it "
                             "holds now.");
    case eRunAtQuit::controllerStops:
        return i18n::gettext("An idle calibration is running in the controller: Yes tells the controller to stop "
                             "calibrating, and it keeps the settings it holds now.");
    case eRunAtQuit::none: break;
    }
    return {};
}

void TAutoIdleForm::goOnAfterHold() {
    // Held, the run took no read: what it was measuring it measures again.
    calib->goOnAfterHold();
}

bool TAutoIdleForm::endRefusedRun(const cElement* refused) {
    if (calib && !keptStopGoes()) runRefused(refused);
    return true;
}

sRunsAtExit TAutoIdleForm::endAtExit() {
    sRunsAtExit out = quit_.endAtExit(gDevice);
    keptRuns_.clear();
    if (calib) {
        // A kept run's stop that still goes on (its write-back said so):
        // stopped and let go, its result unwritten.
        calib->stop();
        deleteCalib();
    }
    return out;
}

void TAutoIdleForm::deleteCalib() {
    const std::shared_ptr<sKeptRun> kept = going_ && going_->going == calib ? going_ : nullptr;
    std::unique_ptr<cIdleCalib> run = takeCalib();
    // A kept run's stop that is over stays with its write-back, which stops
    // it again should the line go before its writes are in.
    if (kept) kept->run = std::move(run);
}

std::unique_ptr<cIdleCalib> TAutoIdleForm::takeCalib() {
    quit_.forgetRefusal();
    // A kept run's stop that went on no longer does.
    if (going_) {
        if (going_->going == calib) going_->going = nullptr;
        going_.reset();
    }
    // The run left its reason on the instruction line.
    const auto* behemoth = dynamic_cast<const cBehemothIdleCalib*>(calib);
    heldInfo = behemoth && behemoth->endsWithoutResult() ? InfoLL->text() : QString();
    std::unique_ptr<cIdleCalib> run(calib);
    calib = nullptr;
    setReadReports(eReadReports::whileShown);
    // A next calibration starts with its own wish; a run that ended while
    // the controller was changing fuel leaves no switch behind.
    SwitchFuelTM->stop();
    StartBtn->show();
    KED->show();
    Label9->show();
    // Settings read while the run went on.
    if (layOutDue_) layOutForController();
    return run;
}

// ---- the daemons ----

void TAutoIdleForm::OnTreeSignal(int& code, std::intptr_t& value) {
    switch (code) {
    case dcFinished:
    case dcIdentifying:
        connectionLost();
        break;
    case dcInitialReadDone:
        if (value == 0) controllerRead();
        break;
    case dcElementWritten:
        elementWritten(value);
        break;
    case dcElementRefused:
        elementRefused(value);
        break;
    case dcElementRead:
        if (calib) {
            // Held for the quit question: Yes finds the run as the question said it.
            if (quit_.held()) break;
            stepCalibration(reinterpret_cast<cElement*>(value));
            if (calib && calib->isDone()) deleteCalib();
        } else if (gDevice && value != 0 && reinterpret_cast<cElement*>(value) == &gDevice->display) {
            CheckEngineTemp();
        }
        break;
    default:
        break;
    }
}

void TAutoIdleForm::OnVisSignal(int& code, std::intptr_t&) {
    if (code == dcLiveData && visDaemonIsLive()) RefreshLive();
}

void TAutoIdleForm::CheckEngineTemp() {
    if (!gDevice || gDevice->lock() != errOk) return;
    const int t = *gDevice->display.reducerTemp.value();
    gDevice->unlock();
    if (t >= warmFrom) {
        StartBtn->setEnabled(true);
        InfoLL->setText(heldInfo.isEmpty() ? _("Press Start to begin.") : heldInfo);
        engineWarm = true;
        return;
    }
    if (engineWarm && t < coldBelow) engineWarm = false;
    if (engineWarm) return;
    StartBtn->setEnabled(false);
    InfoLL->setText(_("Engine's temperature") + QStringLiteral(" (") + QString::number(t) + QStringLiteral("°C) ") +
                    _("is too low (min.") + QStringLiteral(" 50°C)"));
}

// ---- the user's commands ----

void TAutoIdleForm::StartBtnClick() {
    if (calib) {
        calib->stop();
        if (calib->isDone()) deleteCalib();
        return;
    }
    startCalibration();
}

void TAutoIdleForm::startCalibration() {
    if (!gDevice || !connectionLive || !connectionLive()) return;
    // A run cut off before is settled first, so that this one saves the
    // controller's own settings, not what the other left on it; until its
    // write-back is in, Start is refused and the line says why.
    controllerRead();
    if (calib) return;
    const bool mayStart = quit_.cutOff().mayStart(gDevice);
    showRunEnd();
    if (!mayStart) return;
    quit_.runStarts(gDevice);
    heldInfo.clear();
    unsigned firmware = 0;
    if (gDevice->lock() != errOk) return;
    firmware = *gDevice->controller.softwareVer.value();
    gDevice->unlock();
    if (firmware >= behemothFirmware) {
        sBehemothIdleInputs inputs;
        inputs.refreshRail = [this] {
            if (railRefresh) railRefresh();
        };
        calib = new cBehemothIdleCalib(this, std::move(inputs));
    } else {
        calib = new cObsoleteIdleCalib(this);
    }
    // A calibration steps on the reads, shown or not.
    setReadReports(eReadReports::prompt);
    if (calib) calib->start();
}

void TAutoIdleForm::OkBtnClick() {
    if (auto* behemoth = dynamic_cast<cBehemothIdleCalib*>(calib)) behemoth->confirm();
}

void TAutoIdleForm::SwitchFuelTMTimer() {
    if (calib && !quit_.held() && !calib->isFuelReached() && fuelSwitch) fuelSwitch();
}

void TAutoIdleForm::FormKeyDown(int& key, Qt::KeyboardModifiers shift) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_F7:
        // The gate holds for the keys as for the button; a running
        // calibration can always be stopped (its button may be hidden).
        if (calib || StartBtn->isEnabled()) StartBtnClick();
        break;
    case Qt::Key_F5:
        OkBtnClick();
        break;
    case Qt::Key_Escape:
        Close();
        break;
    case Qt::Key_F12:
        if (!(shift & Qt::ControlModifier) && fuelSwitch) fuelSwitch();
        break;
    default:
        break;
    }
}

// No control sees a key released: Space let go over a focused Start would
// click it a second time.
void TAutoIdleForm::FormKeyUp(int& key, Qt::KeyboardModifiers) { key = 0; }

// ---- the live view ----

void TAutoIdleForm::RefreshLive() {
    if (!gDevice || gDevice->lock() != errOk) return;
    const unsigned lambdaRaw = *gDevice->display.lambda.value();
    const unsigned rpm = *gDevice->display.rpm.value();
    const unsigned petInjTime = *gDevice->display.petInjTime.value();
    gDevice->unlock();

    float lambda = static_cast<float>(lambdaRaw * (1.0 / 51.0));
    const double maximum = LambdaCH->leftAxis().maximum();
    const double minimum = LambdaCH->leftAxis().minimum();
    if (lambda > maximum) lambda = static_cast<float>(maximum);
    if (!(lambda >= minimum)) lambda = static_cast<float>(minimum);

    const double x = InjCH->bottomAxis().calcPosValue(static_cast<double>(rpm));
    const double y = InjCH->leftAxis().calcPosValue(petInjTime * 0.001);
    DotSH->move(static_cast<int>(x - DotSH->width() * 0.5), static_cast<int>(y - DotSH->height() * 0.5));

    const double nextX = LambdaSR->count() > 0 ? LambdaSR->lastXValue() + 1 : 0;
    if (LambdaSR->count() > 0) LambdaSR->deletePoint(0);
    LambdaSR->addXY(nextX, static_cast<double>(lambda));
}

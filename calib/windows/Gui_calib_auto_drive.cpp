// The drive calibration window: creation and layout, opening, the lambda
// axis, the daemons' messages, keys and the start buttons. The view the
// calibrations write through is in Gui_calib_auto_drive_view.cpp.

#include "calib/windows/Gui_calib_auto_drive.h"

#include <QPainter>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTimer>

#include <algorithm>
#include <initializer_list>
#include <iterator>

#include "app/common/Gui_rescale.h"
#include "app/core/App_fuel_switch.h"
#include "app/core/App_globals.h"
#include "app/core/App_live_gate.h"
#include "calib/Calib_drive_layout.h"
#include "calib/Calib_drive_values.h"
#include "device/Dev_tarvos.h"
#include "framework/Bs_result.h"
#include "framework/Ipc_daemon_messages.h"
#include "gui/calib/Gui_calib.h"
#include "platform/Msw_colors.h"
#include "platform/Msw_message_box.h"
#include "platform/Msw_number_format.h"
#include "platform/Msw_translate.h"
#include "widgets/Wg_chart.h"
#include "widgets/Wg_shape.h"

using i18n::_;

TAutoDriveForm* AutoDriveForm = nullptr;

namespace {

constexpr int fuelTimerMs = 2000;
constexpr int maxDeltaItems = 11;   // "0" to "10"
constexpr int maxDeltaDefault = 5;

void setPixelFont(QWidget* w, int pixels, bool bold) {
    QFont f = w->font();
    f.setPixelSize(pixels);
    f.setBold(bold);
    w->setFont(f);
}

void setTextColour(QWidget* w, const QColor& colour) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, colour);
    w->setPalette(p);
}

// config.lambdaSensor.type of the live tree; 0 without one.
unsigned liveProbeType() {
    if (!gDevice || gDevice->lock() != errOk) return 0;
    const unsigned type = *gDevice->config.lambdaSensor.type.value();
    gDevice->unlock();
    return type;
}

}  // namespace

TAutoDriveForm::TAutoDriveForm(QWidget* owner) : TForm(owner), runner_(*this) {
    setupUi(this);
    setWindowFlag(Qt::Tool, true);
    setKeyPreview(true);
    setAutoFillBackground(true);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, Qt::white);
    setPalette(dark);
    setPixelFont(VrLabel1, 36, true);
    setTextColour(VrLabel1, QColor(255, 160, 66));
    setPixelFont(LabelStatus, 24, true);
    setTextColour(LabelStatus, Qt::green);
    setPixelFont(CommandLL, 22, true);
    setTextColour(CommandLL, Qt::yellow);
    CommandLL->setWordWrap(true);
    // The OBD page's line for a run the connection cut off.
    setPixelFont(ObdCommandLL, 16, true);
    setTextColour(ObdCommandLL, Qt::yellow);
    ObdCommandLL->setWordWrap(true);
    // The pages show the window's black: the tab widget's own pane is the
    // style's light face, on which the window's white texts, the status
    // colours and the point map's labels cannot be read.
    PhasePC->setDocumentMode(true);
    for (QWidget* page : {ObdCalibTS, TBmaxCalibTS}) page->setAutoFillBackground(true);
    // The OBD page's navy panel through its palette: a style sheet there
    // would give its labels the system's dark text on the navy.
    QPalette navy = Panel1->palette();
    navy.setColor(QPalette::Window, QColor(0, 0, 128));
    Panel1->setPalette(navy);
    Panel1->setAutoFillBackground(true);

    QLabel* xs[] = {TP0LL, TP1LL, TP2LL, TP3LL, TP4LL, TP5LL, TP6LL};
    QLabel* ys[] = {TL1LL, TL2LL, TL3LL, TL4LL, TL5LL, TL6LL};
    std::copy(std::begin(xs), std::end(xs), xAxisLabels);
    std::copy(std::begin(ys), std::end(ys), yAxisLabels);
    cShape* bars[] = {Inj1SH, Inj2SH,  Inj3SH,  Inj4SH,  Inj5SH,  Inj6SH,  Inj7SH, Inj8SH,
                      Inj9SH, Inj10SH, Inj11SH, Inj12SH, Inj13SH, Inj14SH, Inj15SH};
    std::copy(std::begin(bars), std::end(bars), injBars);
    cShape* idleTop[] = {Shape1, Shape2, Shape3, Shape4, Shape5};
    cShape* driveTop[] = {Shape6, Shape7, Shape8, Shape9, Shape10};
    cShape* idleBottom[] = {Shape16, Shape17, Shape18, Shape19, Shape20};
    cShape* driveBottom[] = {Shape21, Shape22, Shape23, Shape24, Shape25};
    std::copy(std::begin(idleTop), std::end(idleTop), idleTopShapes);
    std::copy(std::begin(driveTop), std::end(driveTop), driveTopShapes);
    std::copy(std::begin(idleBottom), std::end(idleBottom), idleBottomShapes);
    std::copy(std::begin(driveBottom), std::end(driveBottom), driveBottomShapes);
    UBgndSH->setBrushColor(colorFromWindowColor(drive_colour::teal));
    IdlePointsBgndSH->setBrushColor(colorFromWindowColor(drive_colour::blue));
    DrivePointsBgndSH->setBrushColor(colorFromWindowColor(drive_colour::blue));

    MpowStatsPL->hide();
    for (QWidget* debug : std::initializer_list<QWidget*>{Label21, TauLL, TGMaxLL, Label23, Label25, MidTgLL, DbgOutMM,
                                                          Label27, Label28, MaxDeltaCB}) {
        debug->setVisible(debugView_);
    }
    DbgOutMM->setPlainText(QString(15, QLatin1Char('\n')));   // sixteen empty lines
    TrimCH->hide();
    GroupBox1->hide();
    ShowChart(false);

    LambdaCH->setLeftAxisTitle(_("Lambda"));
    LambdaCH->leftAxis().setAutomatic(false);
    LambdaCH->leftAxis().setLabelFormat(QStringLiteral("#,##0.### V"));
    LambdaCH->leftAxis().setIncrement(0.2);
    LambdaSR = LambdaCH->addSeries(cChartSeries::Line);
    TrimCH->setLeftAxisTitle(_("Trim"));
    TrimCH->leftAxis().setAutomatic(false);
    TrimCH->leftAxis().setMinMax(-50, 50);
    TrimCH->leftAxis().setLabelFormat(QStringLiteral("#,##0.### %"));
    ShortTermTrimSR = TrimCH->addSeries(cChartSeries::Line);
    for (cChartSeries* series : {LambdaSR, ShortTermTrimSR}) {
        series->setColor(Qt::white);
        series->setPenWidth(2);
    }
    for (cChart* chart : {LambdaCH, TrimCH}) {
        // The white traces on the window's black, not on the chart's white.
        chart->setBackColor(Qt::black);
        // The strips move on by one x per live tick: the time axis follows
        // their last 150 points, or the trace would leave the chart.
        chart->bottomAxis().setAutomatic(true);
    }
    resetStrip(eDriveStrip::ShortTermTrimSR);
    resetStrip(eDriveStrip::LambdaSR);

    SwitchFuelTM = new QTimer(this);
    SwitchFuelTM->setInterval(fuelTimerMs);
    connectControls();
    SwitchFuelTM->start();
    // It acts on no report of a node read: they need not wake the window thread.
    setReadReports(eReadReports::waitable);
    FormCreate();
}

TAutoDriveForm::~TAutoDriveForm() = default;

void TAutoDriveForm::connectControls() {
    connect(ExitBtn, &QAbstractButton::clicked, this, [this] { ExitBtnClick(); });
    connect(StartCDBtn, &QAbstractButton::clicked, this, [this] { StartCDBtnClick(); });
    connect(TBmaxCalibStartBtn, &QAbstractButton::clicked, this, [this] { TBmaxCalibStartBtnClick(); });
    connect(UseLambdaCB, &QComboBox::activated, this, [this] { UseLambdaCBChange(); });
    connect(SwitchFuelTM, &QTimer::timeout, this, [this] { SwitchFuelTMTimer(); });
    ChartPB->installEventFilter(this);
    CommandLL->installEventFilter(this);
}

void TAutoDriveForm::FormCreate() {
    TranslateComponent(this);
    rescaleControls(this);
    designHeight_ = height();
    designPagesHeight_ = PhasePC->height();
    placedOn_ = screenMetrics();
    placeBelowCalibStrip();
    fitCommandLine();

    MaxDeltaCB->clear();
    for (int i = 0; i < maxDeltaItems; ++i) MaxDeltaCB->addItem(QString::number(i));
    MaxDeltaCB->setCurrentIndex(maxDeltaDefault);
    PhasePC->tabBar()->hide();

    gridBitmap = QImage(ChartPB->size(), QImage::Format_RGB32);
    gridBitmap.fill(Qt::black);
    chartBitmap = gridBitmap.copy();
    layOutAxisLabels();
    resetBars();
    PhasePC->setCurrentWidget(ObdCalibTS);
}

// The labels stand at the six divisions: "4" one division above the bottom
// up to "ms" at the top; "0" at the left edge up to "%" at the right edge.
void TAutoDriveForm::layOutAxisLabels() {
    for (int i = 0; i < 6; ++i) {
        QLabel* l = yAxisLabels[5 - i];
        l->move(ChartPB->x() - l->width() - 1, driveAxisLabelPlace(ChartPB->height(), i, l->height(), ChartPB->y()));
    }
    for (int i = 0; i < 7; ++i) {
        QLabel* l = xAxisLabels[i];
        l->move(driveAxisLabelPlace(ChartPB->width(), i, l->width(), ChartPB->x()), ChartPB->y() + ChartPB->height());
    }
}

void TAutoDriveForm::Open(int newMode) {
    mode = static_cast<unsigned char>(newMode);
    switch (newMode) {
    case 0:
        PhasePC->setCurrentWidget(TBmaxCalibTS);
        ShowChart(false);
        break;
    case 1:
        PhasePC->setCurrentWidget(ObdCalibTS);
        ShowChart(false);
        break;
    case 2:
    case 3:
    case 4:
        // The grid is drawn the first time only: then the map keeps the
        // points of the run going or last run, hidden meanwhile or not,
        // until the next Start draws the grid afresh.
        PhasePC->setCurrentWidget(TBmaxCalibTS);
        ShowChart(true);
        if (!pointMapDrawn_) DrawChartGrid();
        PaintChart();
        break;
    default:
        break;
    }
    Show();
    if (CalibForm) CalibForm->Show();
    Show();
}

void TAutoDriveForm::placeBelowCalibStrip() {
    // Right below the calibration window's tool bar and live strip.
    const int below = CalibForm ? CalibForm->ToolBar1->height() + CalibForm->Panel1->height() + 5 : 5;
    const sScreenMetrics& screen = placedOn_;
    // What a window manager puts around the window, once it has: its caption
    // must not cover the strip, nor its border push the window off screen.
    const QSize frame = frameGeometry().size() - size();
    placedFrameHeight_ = frame.height();
    // The design height ends in empty room under the pages, which a screen
    // of 768 lines no longer has: the window ends at the screen's bottom.
    const int room = screen.height - below - frame.height();
    const int fitted = room > 0 ? std::min(designHeight_, room) : designHeight_;
    move(0, below);   // a window's position is its frame's
    resize(screen.width - frame.width(), fitted);
    PhasePC->resize(PhasePC->width(), std::min(designPagesHeight_, std::max(fitted - PhasePC->y(), 0)));
}

void TAutoDriveForm::moveEvent(QMoveEvent* event) {
    TForm::moveEvent(event);
    // A window manager framed the window after it was placed.
    if (frameGeometry().height() - height() != placedFrameHeight_) placeBelowCalibStrip();
}

void TAutoDriveForm::FormShow() { ResetView(); }

void TAutoDriveForm::ResetView() {
    const sLambdaAxis axis = lambdaAxisFor(liveProbeType());
    LambdaCH->leftAxis().setMinMax(axis.minimum, axis.maximum);
    if (IsCalibrating()) return;
    layOutDue_ = false;

    StartCDBtn->setText(_("  F7  Start"));
    PointCountLL->setText(QStringLiteral("0"));
    CurrentKLL->setText(FormatFloat("0.000", GetK()));
    if (liveProbeType() >= firstUnusableProbeType) {
        // A wide-band or absent probe: the choice stays "Don't use" from now
        // on, since the list is never shown for the user to change it.
        useLambda = false;
        UseLambdaCB->setCurrentIndex(1);
        UseLambdaCB->setEnabled(false);
    } else {
        UseLambdaCB->setEnabled(true);
        UseLambdaCB->setCurrentIndex(useLambda ? 0 : 1);
    }
}

void TAutoDriveForm::followSettingsRead() {
    // A run keeps the axis and the lambda choice it started with.
    if (IsCalibrating()) {
        layOutDue_ = true;
        return;
    }
    ResetView();
}

void TAutoDriveForm::ShowChart(bool visible) {
    ChartPB->setVisible(visible);
    for (QLabel* l : xAxisLabels) l->setVisible(visible);
    for (QLabel* l : yAxisLabels) l->setVisible(visible);
}

bool TAutoDriveForm::chartVisible() { return !ChartPB->isHidden(); }

// ---- daemons, keys, buttons ----

void TAutoDriveForm::OnTreeSignal(int& code, std::intptr_t& value) {
    // The connection was lost, ended, or another controller may be on the
    // line: the run ends, and what its stop would write waits for the
    // controller it began on, which a new daemon's reports announce as well;
    // it is said written once the daemon has reported every node of it
    // written or refused. A refusal of the run's own write ends it too.
    switch (code) {
    case dcIdentifying:
    case dcFinished:
        runner_.interrupt();
        break;
    case dcInitialReadDone:
        if (value == 0) runner_.controllerRead();
        break;
    case dcElementWritten:
        runner_.elementWritten(value);
        break;
    case dcElementRefused:
        runner_.elementRefused(value);
        break;
    default:
        break;
    }
}

void TAutoDriveForm::OnVisSignal(int& code, std::intptr_t&) {
    if (code == dcLiveData && visDaemonIsLive()) StepCalibration();
}

void TAutoDriveForm::StepCalibration() { runner_.step(); }

void TAutoDriveForm::FormKeyDown(int& key, Qt::KeyboardModifiers) {
    if (key == Qt::Key_Escape) {
        ExitBtnClick();
    } else if (key == Qt::Key_F7) {
        if (PhasePC->currentWidget() == ObdCalibTS) StartCDBtnClick();
        if (PhasePC->currentWidget() == TBmaxCalibTS) TBmaxCalibStartBtnClick();
    }
}

void TAutoDriveForm::FormKeyUp(int& key, Qt::KeyboardModifiers) { key = 0; }

void TAutoDriveForm::StartCDBtnClick() { runner_.obdPageButton(); }

void TAutoDriveForm::TBmaxCalibStartBtnClick() { runner_.chartPageButton(mode); }

void TAutoDriveForm::SwitchFuelTMTimer() { runner_.fuelTimer(); }

void TAutoDriveForm::UseLambdaCBChange() { useLambda = UseLambdaCB->currentIndex() == 0; }

void TAutoDriveForm::ExitBtnClick() {
    Close();
    if (!IsCalibrating()) MpowStatsPL->hide();
    reloadCalibWindow();
}

void TAutoDriveForm::setStartButtons(bool running) {
    // The run is over once the runner has let it go, after this: settings
    // read while it ran are laid out then.
    if (!running && layOutDue_) {
        QTimer::singleShot(0, this, [this] {
            if (layOutDue_ && !IsCalibrating()) ResetView();
        });
    }
    StartCDBtn->setText(running ? _("  F7  Finish") : _("  F7  Start"));
    TBmaxCalibStartBtn->setText(running ? _("Finish") : _("Start"));
    const QColor face = colorFromWindowColor(running ? drive_colour::yellow : drive_colour::black);
    for (cShadowButton* b : {StartCDBtn, TBmaxCalibStartBtn}) {
        b->setBrushColor(face);
        b->setTextColor(running ? Qt::black : Qt::white);
    }
}

void TAutoDriveForm::resetBars() {
    const int bottom = DBgndSH->y() + DBgndSH->height();
    for (cShape* bar : injBars) bar->setGeometry(bar->x(), bottom, bar->width(), 0);
}

void TAutoDriveForm::showKInCalibWindow() {
    if (CalibForm) CalibForm->KED->setText(FormatFloat("0.00", GetK()));
}

void TAutoDriveForm::reloadCalibWindow() {
    if (CalibForm) CalibForm->LoadFromDevice();
}

bool TAutoDriveForm::askStopQuestion() {
    return MessageBox(this,
                      _("Stopping calibration now\nwill restore previous settings.\nWould you like to continue "
                        "calibration?"),
                      TMsgIcon::Warning, TMsgButtons::YesNo) == mrNo;
}

bool TAutoDriveForm::showHandOverQuestion(const std::string& text) {
    return MessageBox(nullptr, QString::fromStdString(text), TMsgIcon::Question, TMsgButtons::YesNo) == mrYes;
}

void TAutoDriveForm::sendFuelSwitch() { requestFuelSwitch(); }

// ---- the point map's paint box ----

bool TAutoDriveForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ChartPB && event->type() == QEvent::Paint) {
        ChartPBPaint();
        return true;
    }
    // A change of language sets the line's text behind the window's back:
    // it is fitted again before it is drawn.
    if (watched == CommandLL && event->type() == QEvent::Paint) fitCommandLine();
    return TForm::eventFilter(watched, event);
}

void TAutoDriveForm::ChartPBPaint() {
    if (ChartPB->isHidden() || chartBitmap.isNull()) return;
    QPainter p(ChartPB);
    p.drawImage(0, 0, chartBitmap);
}

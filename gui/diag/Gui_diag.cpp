// The diagnostics window as a whole: its controls and their arrays, creation,
// showing and closing, and the daemons' reports.

#include "gui/diag/Gui_diag.h"

#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include "app/common/Gui_rescale.h"
#include "app/common/Gui_workspace_toolbar.h"
#include "app/core/App_asked_edits.h"
#include "app/core/App_globals.h"
#include "app/core/App_live_gate.h"
#include "framework/Ipc_daemon_messages.h"
#include "gui/diag/core/App_diag_layout.h"
#include "platform/Msw_translate.h"

TDiagForm* DiagForm = nullptr;

namespace {

void setPixelFont(QWidget* w, int pixels, bool bold) {
    QFont f = w->font();
    f.setPixelSize(pixels);
    f.setBold(bold);
    w->setFont(f);
}

// An injector as the pictures show it: the body between the plug at the top
// and the nozzle at the bottom; an active injector glows orange. Drawn here
// so that no picture file is looked for at run time.
QPixmap injectorPicture(bool active) {
    QPixmap pixmap(36, 47);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor body = active ? QColor(255, 140, 0) : QColor(150, 150, 160);
    const QColor dark = active ? QColor(170, 70, 0) : QColor(80, 80, 90);
    p.setPen(QPen(dark, 1));
    p.setBrush(dark);
    p.drawRect(13, 1, 10, 7);                  // plug
    p.setBrush(body);
    p.drawRoundedRect(8, 8, 20, 26, 4, 4);     // body
    p.setBrush(dark);
    p.drawRect(14, 34, 8, 7);                  // neck
    p.drawPolygon(QPolygon({QPoint(14, 41), QPoint(22, 41), QPoint(18, 46)}));   // nozzle
    return pixmap;
}

}  // namespace

TDiagForm::TDiagForm(QWidget* owner) : TForm(owner) {
    setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint, true);
    setKeyPreview(true);
    fillControlArrays();
    setUpLooks();
    createTimers();
    connectControls();
    SaveDlg.FileName = QStringLiteral("Errors.txt");
    SaveDlg.Filter = QStringLiteral("Text file (*.txt)|*.txt");
    SaveDlg.OverwritePrompt = true;
    SaveRegDlg.FileName = QStringLiteral("control.dat");
    SaveRegDlg.Filter = QStringLiteral("Data file|*.dat");
    SaveRegDlg.OverwritePrompt = true;
    LoadErrorDescriptions();
    noteReadReportsNeed();
    FormCreate();
}

TDiagForm::~TDiagForm() {
    if (gWriteLedger) {
        gWriteLedger->forget(this);
        gWriteLedger->forget(&tickAsker_);
    }
    if (DiagForm == this) DiagForm = nullptr;
}

void TDiagForm::fillControlArrays() {
    QLabel* const images[8] = {Inj1IM, Inj2IM, Inj3IM, Inj4IM, Inj5IM, Inj6IM, Inj7IM, Inj8IM};
    cShape* const cycles[8] = {CycleSH0, CycleSH1, CycleSH2, CycleSH3, CycleSH4, CycleSH5, CycleSH6, CycleSH7};
    QLabel* const petrol[8] = {PetInj0LL, PetInj1LL, PetInj2LL, PetInj3LL, PetInj4LL, PetInj5LL, PetInj6LL, PetInj7LL};
    QLabel* const gas[8] = {GasInj0LL, GasInj1LL, GasInj2LL, GasInj3LL, GasInj4LL, GasInj5LL, GasInj6LL, GasInj7LL};
    QComboBox* const combos[8] = {Coeff1CB, Coeff2CB, Coeff3CB, Coeff4CB, Coeff5CB, Coeff6CB, Coeff7CB, Coeff8CB};
    QCheckBox* const links[8] = {CoeffLink1CK, CoeffLink2CK, CoeffLink3CK, CoeffLink4CK,
                                 CoeffLink5CK, CoeffLink6CK, CoeffLink7CK, CoeffLink8CK};
    for (int c = 0; c < 8; ++c) {
        InjImages[c] = images[c];
        CycleMarkers[c] = cycles[c];
        PetInjLabels[c] = petrol[c];
        GasInjLabels[c] = gas[c];
        CoeffCombos[c] = combos[c];
        CoeffLinks[c] = links[c];
        for (int l = 0; l < 5; ++l) {
            InjMarkers[c][l] = findChild<cShape*>(QStringLiteral("Inj%1L%2SH").arg(c).arg(l));
        }
    }
}

void TDiagForm::setUpLooks() {
    // A rail section under test wears a thick dark frame: on a running engine
    // its red caption sits among the gas captions, and a slightly darker
    // face alone is not told from theirs at a glance.
    setStyleSheet(QStringLiteral("QFrame#Panel1 { background-color: #101820; }"
                                 " QFrame#Panel1 QLabel { color: #f0f0f0; }"
                                 " QFrame#ToolBar1 { background: #d4d0c8; }"
                                 " QToolButton[railSection=\"true\"]:checked { background-color: #ffffff;"
                                 " border: 3px solid #000000; border-radius: 3px; }"));
    QFont font = this->font();
    font.setFamily(QStringLiteral("Arial Unicode MS"));   // the system's font where it is missing
    font.setPixelSize(13);
    setFont(font);
    for (QWidget* w : std::initializer_list<QWidget*>{VrHyperButton1, ConfigBtn, CalibBtn, DisplayBtn, ExitBtn}) {
        setPixelFont(w, 16, false);
    }
    setPixelFont(DiagnBtn, 16, true);
    for (QLabel* l : {PreviewRpmLL, PreviewPetInjLL, PreviewGasInjLL, PreviewPressLL, PreviewLambdaLL}) {
        setPixelFont(l, 34, true);
    }
    for (QLabel* l : {Label24, Label22, Label21, Label47, Label20}) setPixelFont(l, 13, true);
    // Texts from the controller or from files are shown as they are.
    for (QLabel* l : findChildren<QLabel*>()) l->setTextFormat(Qt::PlainText);

    const QPixmap rest = injectorPicture(false);
    const QPixmap active = injectorPicture(true);
    for (int k = 0; k < 8; ++k) {
        InjImages[k]->setPixmap(rest);
        findChild<QLabel*>(QStringLiteral("BInj%1IM").arg(k + 1))->setPixmap(active);
    }

    for (cShape* frame : {shPetrol, shGas}) {
        frame->setKind(cShape::RoundRect);
        frame->setBrushStyle(Qt::NoBrush);
        frame->setPenWidth(3);
    }
    shPetrol->setPenColor(QColor(255, 0, 0));
    shGas->setPenColor(QColor(0, 255, 0));
    for (cShape* led : {ConsGasLedSH, ConsPetLedSH}) led->setKind(cShape::Circle);
    showConsoleLightsOff();
    labGas->setStyleSheet(QStringLiteral("color: #00ff00;"));
    // A touch lighter than pure red, which falls just short of reading on
    // the panel's near-black.
    Label3->setStyleSheet(QStringLiteral("color: #ff3030;"));

    PetRailSH->setBrushColor(QColor(255, 128, 0));
    PetRailSH->setPenStyle(Qt::NoPen);
    InjBgndSH->setBrushColor(QColor(0, 0, 128));
    for (int i = 0; i < 8; ++i) {
        CycleMarkers[i]->setBrushColor(i % 2 ? QColor(0, 0, 255) : QColor(0, 0, 128));
        CycleMarkers[i]->setPenStyle(Qt::NoPen);
        for (int l = 0; l < 5; ++l) {
            InjMarkers[i][l]->setKind(cShape::Circle);
            InjMarkers[i][l]->setBrushColor(QColor(255, 255, 192));
        }
    }
    GasInjCorrectionSH->setBrushStyle(Qt::NoBrush);
    // A rail section button is shown pressed in while its section is under
    // test: on a running engine the other captions show the gas, and the
    // test's must not be taken for one of them.
    for (int p = 1; p <= 8; ++p) {
        railButton(p)->setCheckable(true);
        railButton(p)->setProperty("railSection", true);
    }

    // The error grid: the header is its fixed first row.
    EcuErrorsSG->verticalHeader()->hide();
    EcuErrorsSG->verticalHeader()->setMinimumSectionSize(1);
    EcuErrorsSG->verticalHeader()->setDefaultSectionSize(20);
    EcuErrorsSG->horizontalHeader()->setFixedHeight(20);
    EcuErrorsSG->horizontalHeader()->setHighlightSections(false);
    EcuErrorsSG->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    EcuErrorsSG->setColumnWidth(0, 140);
    EcuErrorsSG->setColumnWidth(1, 844);
    for (int c = 0; c < 2; ++c) EcuErrorsSG->setHorizontalHeaderItem(c, new QTableWidgetItem);

    RegProgressCG->setForeColor(QColor(0, 0, 128));
}

void TDiagForm::createTimers() {
    auto timer = [this](int ms, void (TDiagForm::*handler)()) {
        auto* t = new QTimer(this);
        t->setInterval(ms);
        QObject::connect(t, &QTimer::timeout, this, [this, handler] { (this->*handler)(); });
        return t;
    };
    TestTM = timer(500, &TDiagForm::TestTMTimer);
    GetInjTM = timer(1000, &TDiagForm::GetInjTMTimer);
    CaptInjTM = timer(1000, &TDiagForm::CaptInjTMTimer);
    AnimTM = timer(700, &TDiagForm::AnimTMTimer);
    InjCtrlTM = timer(300, &TDiagForm::InjCtrlTMTimer);
    RegTM = timer(100, &TDiagForm::RegTMTimer);
    TestTM->start();
    RegTM->start();
}

void TDiagForm::connectControls() {
    QObject::connect(VrHyperButton1, &QAbstractButton::clicked, this, [this] { VrHyperButton1Click(); });
    QObject::connect(ConfigBtn, &QAbstractButton::clicked, this, [this] { ConfigBtnClick(); });
    QObject::connect(CalibBtn, &QAbstractButton::clicked, this, [this] { CalibBtnClick(); });
    QObject::connect(DisplayBtn, &QAbstractButton::clicked, this, [this] { DisplayBtnClick(); });
    QObject::connect(ExitBtn, &QAbstractButton::clicked, this, [this] { ExitBtnClick(); });
    QObject::connect(ConsoleBtn, &QAbstractButton::clicked, this, [this] { ConsoleBtnClick(ConsoleBtn); });
    QObject::connect(ResetEcuBtn, &QAbstractButton::clicked, this, [this] { ResetEcuBtnClick(); });
    QObject::connect(TerminalBtn, &QAbstractButton::clicked, this, [this] { TerminalBtnClick(); });
    for (int p = 1; p <= 8; ++p) {
        QToolButton* b = railButton(p);
        QObject::connect(b, &QAbstractButton::clicked, this, [this, b] {
            Lpg1BtnClick(b);
            // The click toggled the button itself: it shows what the window
            // knows of the controller again, whatever the press did.
            showRailCaptions();
        });
    }
    for (int k = 0; k < 8; ++k) {
        QComboBox* box = CoeffCombos[k];
        QObject::connect(box, &QComboBox::activated, this, [this, box] { Coeff1CBChange(box); });
        CoeffLinks[k]->installEventFilter(this);
    }
    QObject::connect(EraseErrorCodesBtn, &QAbstractButton::clicked, this, [this] { EraseErrorCodesBtnClick(); });
    QObject::connect(GetErrorCodesBtn, &QAbstractButton::clicked, this, [this] { GetErrorCodesBtnClick(); });
    QObject::connect(SaveEcuErrorsBtn, &QAbstractButton::clicked, this, [this] { SaveEcuErrorsBtnClick(); });
    QObject::connect(RegGetDataBtn, &QAbstractButton::clicked, this, [this] { RegGetDataBtnClick(); });
    QObject::connect(RegSaveBtn, &QAbstractButton::clicked, this, [this] { RegSaveBtnClick(); });
}

bool TDiagForm::eventFilter(QObject* watched, QEvent* event) {
    // A link box's handler runs when a mouse button is released over it,
    // whichever button; a change by keyboard runs nothing.
    if (event->type() == QEvent::MouseButtonRelease) {
        for (QCheckBox* link : CoeffLinks) {
            if (watched == link) {
                QTimer::singleShot(0, this, [this, link] { CoeffLink1CKMouseUp(link); });
                break;
            }
        }
    }
    return TForm::eventFilter(watched, event);
}

void TDiagForm::FormCreate() {
    TranslateComponent(this);
    rescaleForm(this);
    fitWorkspaceToolBarToWindow(workspaceToolBarOf(*this));
    const int size = markerSize(InjBgndSH->height());
    for (int c = 0; c < 8; ++c) {
        const QLabel* picture = InjImages[c];
        for (cShape* marker : InjMarkers[c]) {
            marker->resize(size, size);
            marker->move(picture->x() + picture->width() / 2 - marker->width() / 2, marker->y());
            marker->hide();
        }
    }
    InjBgndHeight = static_cast<float>(InjBgndSH->height());
    InjBgndTop = static_cast<float>(InjBgndSH->y());
}

QToolButton* TDiagForm::railButton(int position) const {
    QToolButton* const buttons[8] = {Lpg1Btn, Lpg2Btn, Lpg3Btn, Lpg4Btn, Lpg5Btn, Lpg6Btn, Lpg7Btn, Lpg8Btn};
    return position >= 1 && position <= 8 ? buttons[position - 1] : nullptr;
}

QColor TDiagForm::railButtonCaptionColour(int position) const {
    const QToolButton* b = railButton(position);
    return b ? b->palette().color(QPalette::ButtonText) : QColor();
}

void TDiagForm::setRailButtonCaptionColour(int position, const QColor& colour) {
    QToolButton* b = railButton(position);
    if (!b) return;
    QPalette palette = b->palette();
    palette.setColor(QPalette::ButtonText, colour);
    b->setPalette(palette);
}

void TDiagForm::FormShow() {
    // Shown anew, the window may try a capture the controller refused
    // before, and the end of a test it refused to end.
    if (gDevice) {
        refused_.erase(&gDevice->controller.control);
        refused_.erase(&gDevice->diagn.tests);
    }
    testEndWaitTicks_ = 0;
    ConfigureForEcu();
    CaptInjTM->start();
    StartInjectorControl();
    // Which test the controller runs, if any: its button shows it.
    requestTestRead();
    FormShown = true;
    noteReadReportsNeed();
    RequestErrorCodes();
    SelectTest(255);
}

void TDiagForm::FormClose(TCloseAction&) {
    SelectTest(255);
    // The masks go back to their defaults once; a hidden window writes no more.
    if (InjCtrlTM->isActive()) StopInjectorControl();
    FormShown = false;
    noteReadReportsNeed();
}

void TDiagForm::FormResize() { fitWorkspaceToolBarToWindow(workspaceToolBarOf(*this)); }

void TDiagForm::OnVisSignal(int& code, std::intptr_t&) {
    if (code == dcLiveData && visDaemonIsLive()) RefreshLive();
}

void TDiagForm::OnObdSignal(int&, std::intptr_t&) {}

void TDiagForm::OnTreeSignal(int& code, std::intptr_t& value) {
    if (!gDevice) return;
    // Nodes are compared by identity with those of the live tree, never used.
    auto is = [value](const cElement& node) { return value == reinterpret_cast<std::intptr_t>(&node); };
    cDiagn2& diagn2 = gDevice->diagn2;
    switch (code) {
    case dcFinished:
        // The next controller (perhaps another) gets the ticks' writes anew.
        refused_.clear();
        InitialReadUnderway = false;
        ConnectionRead = false;
        ClearLive();
        ShowNoConnection();
        // The controller is no longer on the line: none of its errors stay.
        ClearErrorList();
        break;
    case dcIdentifying:
        refused_.clear();
        InitialReadUnderway = false;
        ConnectionRead = false;
        ClearLive();
        ShowNoConnection();
        // Perhaps another controller, perhaps none: none of the earlier
        // one's errors stay, and nothing is checked until one answers.
        ClearErrorList();
        break;
    case dcConnectFailed:
        InitialReadUnderway = false;
        ClearErrorList();
        break;
    case dcInitialReadStarted:
        // A controller answers: its initial read takes the error list.
        InitialReadUnderway = true;
        ShowCheckingForErrors();
        break;
    case dcInitialReadDone:
        InitialReadUnderway = false;
        ConnectionRead = value == 0;
        // The read took the error list: it tells what became of an erase
        // whose answer was lost.
        if (value == 0) sayEraseReadBack();
        break;
    case dcIdentified:
        EnableRecorderControls();
        break;
    case dcElementWritten:
        if (TerminalMode && is(gDevice->controller.command)) OnTerminalCommandWritten();
        RecorderNodeWritten(value);
        // With a ledger the erase's outcome says it (takeWriteOutcomes).
        if (!gWriteLedger && is(gDevice->diagn.logEraseRequest)) ErrorEraseWritten();
        break;
    case dcWriteOutcome:
        takeWriteOutcomes();
        break;
    case dcElementRead:
        if (EventRecorderState == 5) ContinueRecorderDownload(value);
        if (is(diagn2.injStack) || is(diagn2)) {
            gDevice->lock();
            const unsigned short cycle = *diagn2.cycle.value();
            gDevice->unlock();
            if (cycle != 0) ShowInjectionTiming();
            ShowStatistics();
        }
        if (is(diagn2.minBatteryVoltage) || is(diagn2.maxBatteryVoltage) || is(diagn2.minEcuTemp) ||
            is(diagn2.maxEcuTemp)) {
            ShowStatistics();
        }
        if (is(gDevice->diagn.events) || is(gDevice->diagn.obsEvents)) ShowErrorCodes();
        if (is(gDevice->diagn.tests)) takeControllersTest();
        if (is(gDevice->display)) {
            if (!FreshLiveValues && ConnectionRead && deviceIsConnected()) {
                // This connection's first live values: the engine's state is
                // known from the next tick on, and a window that controls the
                // injectors learns which test the controller runs.
                FreshLiveValues = true;
                if (InjCtrlTM->isActive()) requestTestRead();
            }
            if (FormShown) requestDiagnosticReads();
        }
        break;
    default:
        break;
    }
}

void TDiagForm::requestDiagnosticReads() {
    gDevice->lock();
    // Child by child, so that the event recorder's requests stay as its
    // download left them.
    cElementList children;
    gDevice->diagn2.getChildren(children);
    for (cElement* child : children) {
        if (child != &gDevice->diagn2.events) child->setReadRequest(1);
    }
    gDevice->unlockAndNotify();
}

// The main window as a whole: its controls, construction and preparation,
// the settings file, the workshop texts, the sensor tables and the quit
// question. Connection, identity, language and navigation have files of
// their own (Gui_main_*.cpp).

#include "app/Gui_main.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QEvent>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QtDebug>

#include <algorithm>

#include "app/Gui_calendar_look.h"
#include "app/Gui_main_windows.h"
#include "app/common/Gui_rescale.h"
#include "app/common/Gui_workspace_toolbar.h"
#include "app/core/App_globals.h"
#include "app/core/App_sensor_tables.h"
#include "device/Dd_dev_daemon.h"
#include "framework/Bs_result.h"
#include "platform/Msw_application.h"
#include "platform/Msw_message_box.h"
#include "platform/Msw_translate.h"
#include "platform/base/Msw_ini_file.h"
#include "platform/base/Msw_user_store.h"

using i18n::_;

TMainForm* MainForm = nullptr;

namespace {

// The maker's logo, drawn: a white word mark on the maker's blue.
QPixmap makerLogo(const QSize& size) {
    QPixmap pixmap(size);
    pixmap.fill(QColor(0x10, 0x40, 0x90));
    QPainter p(&pixmap);
    QFont f(QStringLiteral("Arial Unicode MS"));
    f.setBold(true);
    // A third of the height, but at least 8 pixels: a height of 60 gives 20, and a height of 15
    // gives 8 instead of 5.
    f.setPixelSize(std::max(8, size.height() / 3));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("HALVERN"));
    return pixmap;
}

// Without the third argument a bold font turns normal, as the weight is set on each call.
void setPixelFont(QWidget* w, int pixels, bool bold = false) {
    QFont f = w->font();
    f.setPixelSize(pixels);
    f.setBold(bold);
    w->setFont(f);
}

// The store keeps line ends as CR LF, the memo as LF. Existing pairs are reduced to LF first;
// otherwise the second step would turn "\r\n" into "\r\r\n".
QString memoToStored(const QString& text) {
    QString stored = text;
    stored.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    stored.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return stored;
}

QString storedToMemo(const std::string& stored) {
    QString text = QString::fromStdString(stored);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

}  // namespace

void TMainForm::setProgramFolder(const std::string& folder) { setProgramDataFolder(folder); }

std::string TMainForm::dataFolder() { return programDataFolder(); }

// The order matters: setupUi makes the controls, then come the timers, the connections and the
// event filters. FormCreate runs last because it fills and translates these controls and calls
// handlers that use them.
TMainForm::TMainForm(QWidget* owner) : TForm(owner) {
    setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint, true);
    setKeyPreview(true);
    // The TMainForm selector keeps the dark background to the window. Without a selector the
    // controls inside it would take the colour too.
    setStyleSheet(QStringLiteral("TMainForm { background-color: #1f2f4f; }"
                                 " QLabel, QGroupBox, QCheckBox { color: white; }"));

    QFont font = this->font();
    font.setFamily(QStringLiteral("Arial Unicode MS"));
    font.setPixelSize(15);
    // Set before the setPixelFont calls below, which copy each control's present font and change
    // only its size and weight.
    setFont(font);
    setPixelFont(Label5, 44, true);
    setPixelFont(StatusLL, 16, true);
    setPixelFont(ConnStatusLL, 15, true);
    setPixelFont(HelpDescLL, 15, true);
    for (QWidget* w : std::initializer_list<QWidget*>{VrHyperButton1, ConfigBtn, CalibBtn, DisplayBtn, DiagnBtn, ExitBtn}) {
        setPixelFont(w, 16, true);
    }
    for (QLabel* link : {labMailTo, labWebLink}) link->setCursor(Qt::PointingHandCursor);
    logoQuessa->setCursor(Qt::PointingHandCursor);
    logoQuessa->setPixmap(makerLogo(logoQuessa->size()));
    ConnectBtn->setBrushColor(Qt::black);
    ConnectBtn->setPenColor(QColor(255, 128, 0));
    ConnectBtn->setTextColor(Qt::white);
    for (cShadowButton* b : {TesterBtn, TestBtn, SimulatorBtn, DebugBtn, TesterOBDBtn}) b->setBrushColor(Qt::black);
    for (QDateEdit* picker : {InitDateDP, GasInitDateDP}) {
        picker->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
        giveCalendarReadableWeekends(picker->calendarWidget());
    }

    // Only BringToFrontTM is started here; the other three just get their intervals and handlers.
    CheatTM = new QTimer(this);
    CheatTM->setInterval(50);
    ReconnectTM = new QTimer(this);
    ReconnectTM->setInterval(500);
    ObdReconnectTM = new QTimer(this);
    ObdReconnectTM->setInterval(500);
    BringToFrontTM = new QTimer(this);
    BringToFrontTM->setInterval(300);
    // Written with QObject:: because this class has a connect(bool) of its own, which hides the
    // inherited function.
    QObject::connect(CheatTM, &QTimer::timeout, this, [this] { CheatTMTimer(); });
    QObject::connect(ReconnectTM, &QTimer::timeout, this, [this] { ReconnectTMTimer(); });
    QObject::connect(ObdReconnectTM, &QTimer::timeout, this, [this] { ObdReconnectTMTimer(); });
    QObject::connect(BringToFrontTM, &QTimer::timeout, this, [this] { BringToFrontTMTimer(); });
    BringToFrontTM->start();

    QObject::connect(ExitBtn, &QAbstractButton::clicked, this, [this] { ExitBtnClick(); });
    QObject::connect(ConfigBtn, &QAbstractButton::clicked, this, [this] { ConfigBtnClick(ConfigBtn); });
    QObject::connect(CalibBtn, &QAbstractButton::clicked, this, [this] { CalibBtnClick(CalibBtn); });
    QObject::connect(DisplayBtn, &QAbstractButton::clicked, this, [this] { DisplayBtnClick(DisplayBtn); });
    QObject::connect(DiagnBtn, &QAbstractButton::clicked, this, [this] { DiagnBtnClick(DiagnBtn); });
    QObject::connect(FlashBtn, &QAbstractButton::clicked, this, [this] { FlashBtnClick(); });
    QObject::connect(ConnectBtn, &QAbstractButton::clicked, this, [this] { ConnectBtnClick(ConnectBtn); });
    QObject::connect(TesterBtn, &QAbstractButton::clicked, this, [this] { TesterBtnClick(); });
    QObject::connect(TestBtn, &QAbstractButton::clicked, this, [this] { TestBtnClick(); });
    QObject::connect(SimulatorBtn, &QAbstractButton::clicked, this, [this] { SimulatorBtnClick(); });
    QObject::connect(DebugBtn, &QAbstractButton::clicked, this, [this] { DebugBtnClick(); });
    QObject::connect(TesterOBDBtn, &QAbstractButton::clicked, this, [this] { TesterOBDBtnClick(); });
    // The activated signal comes only from a choice by the user. Filling the boxes or setting
    // their index in code, as FormCreate does, therefore does not call these handlers.
    QObject::connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    QObject::connect(EcuIFaceCB, &QComboBox::activated, this, [this] { EcuIFaceCBChange(EcuIFaceCB); });
    QObject::connect(LangCB, &QComboBox::activated, this, [this] { LangCBChange(LangCB); });
    for (cShadowButton* b : {TesterBtn, TestBtn, SimulatorBtn, DebugBtn, TesterOBDBtn}) {
        QObject::connect(b, &cShadowButton::mouseMoved, this, [this, b] { ExitBtn2MouseMove(b); });
    }
    // The list is refilled whenever it opens.
    EcuIFaceCB->installEventFilter(this);
    // Labels have no clicked signal, so eventFilter makes the link clicks out of their mouse
    // releases.
    for (QWidget* w : std::initializer_list<QWidget*>{labMailTo, labWebLink}) w->installEventFilter(this);
    // Mouse-over colouring: the window, the status and identity labels and the logo.
    for (QWidget* w : std::initializer_list<QWidget*>{this, StatusLL, EcuVersionDescLL, EcuVersionLL, EcuDateDescLL,
                                                     EcuDateLL, EcuTypeDescLL, EcuTypeLL, EcuSerialNoLL,
                                                     EcuSerialNoDescLL, ConnStatusDescLL, ConnStatusLL, logoQuessa}) {
        // Without tracking, a widget reports mouse moves only while a button is held down.
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }

    connectVehicleDataControls();
    // It acts on no report of a node read: they need not wake the window thread.
    setReadReports(eReadReports::waitable);
    FormCreate();
}

TMainForm::~TMainForm() {
    // Comes first, while the edits that hold the workshop texts still exist.
    FormDestroy();
    if (flasher_ && flasher_->state() != QProcess::NotRunning) {
        // Never cut a firmware update short: the program ends once the
        // flashing program has ended.
        flasher_->disconnect(this);
        // -1 waits without a time limit. The process is disconnected from the window beforehand,
        // so its end cannot call a handler of a window that is being destroyed.
        flasher_->waitForFinished(-1);
    }
    // The ledger knows each kind of command by the address of a member of this window. The
    // addresses are withdrawn before the memory goes, so that no later outcome is kept for an
    // owner that no longer exists.
    if (gWriteLedger) {
        for (const void* asker : {static_cast<const void*>(&passportAsker_), static_cast<const void*>(&vehicleFileAsker_),
                                  static_cast<const void*>(&storeAsker_), static_cast<const void*>(&factoryAsker_)}) {
            gWriteLedger->forget(asker);
        }
    }
    // The pointer may already name another window, which must keep it.
    if (MainForm == this) MainForm = nullptr;
}

void TMainForm::FormCreate() {
    BuildLL->setText(QStringLiteral("build: ") + QCoreApplication::applicationVersion());
    TranslateComponent(this);
    rescaleForm(this);
    // The tool bar runs along the whole top edge, at any width of the screen.
    ToolBar1->resize(width(), ToolBar1->height());
    layOutToolBar();
    HelpDescLL->setVisible(QFileInfo::exists(QString::fromStdString(dataFolder() + "/Velmora.hlp")));
    readWorkshopTexts();
    loadSensorTablesReportingFailures();
    startLanguageList();
    EcuIFaceCBDropDown(nullptr);
    fillBaudrateChooser();
    completeLanguageList();
    const std::string saved = gIniFile ? gIniFile->readString(settingsSection, "EcuInterface", "") : std::string();
    // The interface list has to be filled by then, which the EcuIFaceCBDropDown call above sees
    // to. Without a settings file the saved text is empty.
    selectInterface(QString::fromStdString(saved));
    LangCBChange(nullptr);
    // If the saved choice left no entry current, the first one is taken. An empty list keeps index
    // -1.
    if (EcuIFaceCB->currentIndex() < 0 && EcuIFaceCB->count() > 0) EcuIFaceCB->setCurrentIndex(0);
}

void TMainForm::FormClose(TCloseAction&) {
    // Text still being typed, in the passport or a workspace, is the user's,
    // as a focus change would have committed it; the shutdown's flush writes
    // it, and what it cannot write the end says (quitRecord). What the quit
    // question named as not written was dropped when it was answered.
    cTypedFields::commitInEveryWindow();
    runExitActions();
    QCoreApplication::quit();
}

void TMainForm::FormResize() {
    ToolBar1->resize(width(), ToolBar1->height());
    layOutToolBar();
}

void TMainForm::layOutToolBar() { layOutWorkspaceToolBar(workspaceToolBarOf(*this)); }

// FormDestroy writes the texts back under the same key and the same three names, so a change to
// one of them has to be made in both places. A text that was never stored reads as empty.
void TMainForm::readWorkshopTexts() {
    cUserStore store(cUserStore::fileFor("karsolin"));
    store.createKey(workshopKey);
    CompanyMM->setPlainText(storedToMemo(store.readString(workshopKey, "Company", "")));
    MechanicED->setText(QString::fromStdString(store.readString(workshopKey, "Name", "")));
    ContactED->setText(QString::fromStdString(store.readString(workshopKey, "Contact", "")));
}

void TMainForm::FormDestroy() {
    cUserStore store(cUserStore::fileFor("karsolin"));
    // The list runs all three writes before any result is looked at, so a failed one does not keep
    // the others from being tried.
    const int results[] = {
        store.writeString(workshopKey, "Company", memoToStored(CompanyMM->toPlainText()).toStdString()),
        store.writeString(workshopKey, "Name", MechanicED->text().toStdString()),
        store.writeString(workshopKey, "Contact", ContactED->text().toStdString()),
    };
    for (int r : results) {
        if (r != errOk) {
            // Shown, so that the user knows the texts are not kept.
            qWarning("The workshop texts could not be written to %s", store.fileName().c_str());
            showException(_("The workshop texts could not be saved to") + QStringLiteral("\n") +
                          QString::fromStdString(store.fileName()));
            // One message is enough, as the texts share one store file.
            break;
        }
    }
}

void TMainForm::loadSensorTablesReportingFailures() {
    // Every bad table in one message, and the rest of the window is still set up.
    const auto failures = loadSensorTables(dataFolder());
    if (failures.empty()) return;
    showException(QString::fromStdString(sensorTableFailuresMessage(
        failures, [](const std::string& s) { return _(QString::fromStdString(s)).toStdString(); })));
}

void TMainForm::fillBaudrateChooser() {
    BaudrateCB->clear();
    BaudrateCB->addItems({QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400")});
    const int baudrate = gIniFile ? gIniFile->readInteger(settingsSection, "Baudrate", 9600) : 9600;
    // A rate that is not in the list, such as 4800, is not found (-1) and falls back to the first
    // entry.
    const int match = BaudrateCB->findText(QString::number(baudrate), Qt::MatchExactly);
    BaudrateCB->setCurrentIndex(match >= 0 ? match : 0);
    // The connection always starts at 9600 baud.
    BaudrateCB->setCurrentIndex(0);
    BaudrateCB->setVisible(false);
    Label10->setVisible(false);
}

void TMainForm::selectItemByText(QComboBox* list, const QString& text) {
    // A text that is not in the list gives -1, which leaves the box with no current entry.
    list->setCurrentIndex(list->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void TMainForm::ExitBtnClick() {
    // The question is asked here, before the close begins; closeWithoutAsking then keeps
    // closeEvent from asking it a second time.
    if (askQuitQuestion(this)) closeWithoutAsking();
}

void TMainForm::closeWithoutAsking() {
    // Has to be set before Close(), because the close event that follows reads it.
    quitAnswered_ = true;
    Close();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (!quitAnswered_) {
        // A signal to end that came while the question was open ends the
        // program all the same: its own close found this one under way.
        if (!askQuitQuestion(this) && !quitAnswered_) {
            // An ignored close event leaves the window open and the program running. quitAnswered_
            // stays false, so the next attempt asks again.
            event->ignore();
            return;
        }
        quitAnswered_ = true;
    }
    TForm::closeEvent(event);
}

void TMainForm::flushSettings() {
    // Without a settings file there is nothing to write, and that is no failure.
    if (!gIniFile) return;
    if (gIniFile->updateFile() == errOk) return;
    qWarning("The settings file %s could not be written", gIniFile->fileName().c_str());
    // Each failure is logged, but the box appears once in the window's life. The flag is set
    // before the box is queued, so a second failure in the meantime does not queue another.
    if (settingsFailureShown_) return;
    settingsFailureShown_ = true;
    // Shown once the current handler has finished, so that no attempt or
    // language change waits on the box.
    const QString file = QString::fromStdString(gIniFile->fileName());
    // The file name is captured as a copy, so the box does not depend on gIniFile still being
    // there when it opens. With this window as the timer's context, the box is dropped if the
    // window goes first.
    QTimer::singleShot(0, this, [file] {
        MessageBox(nullptr, _("The settings could not be saved to") + QStringLiteral("\n") + file, TMsgIcon::Warning,
                   TMsgButtons::Ok);
    });
}

// Reacts to events but takes none away: each one goes on to the base class, whose answer is
// returned, so the controls still handle their own clicks and keys.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove:
        // The interface list and the two links are watched for other events, so moves over them do
        // not count as moves over the window.
        if (watched != EcuIFaceCB && watched != labMailTo && watched != labWebLink) {
            FormMouseMove();
        }
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            if (watched == labMailTo) labMailToClick();
            if (watched == labWebLink) labWebLinkClick();
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
        // Opening the interface list refills it first.
        if (watched == EcuIFaceCB) {
            // A press of any mouse button counts as opening. Of the keys, only Space, F4 and
            // Alt+Down do; the plain arrow keys change the entry without opening the list.
            bool opens = event->type() == QEvent::MouseButtonPress;
            if (!opens) {
                const auto* key = static_cast<QKeyEvent*>(event);
                opens = key->key() == Qt::Key_Space || key->key() == Qt::Key_F4 ||
                        ((key->modifiers() & Qt::AltModifier) && key->key() == Qt::Key_Down);
            }
            // The filter sees the event before the box does, so the new entries are in place when
            // the list drops down. A list already open is left alone, as a refill would change the
            // entries while the user is choosing.
            if (opens && !EcuIFaceCB->view()->isVisible()) EcuIFaceCBDropDown(EcuIFaceCB);
        }
        break;
    default:
        break;
    }
    return TForm::eventFilter(watched, event);
}

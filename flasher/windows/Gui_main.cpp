// Pyrelle's main window: its controls, its preparation at creation, its
// keys and its closing.

#include "flasher/windows/Gui_main.h"

#include <QActionGroup>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QVBoxLayout>

#include "flasher/Fl_command_line.h"
#include "flasher/Fl_version.h"
#include "flasher/Io_comport.h"
#include "flasher/windows/Gui_get_passwd.h"
#include "flasher/windows/Gui_logo.h"
#include "platform/Msw_application.h"
#include "platform/Msw_message_box.h"
#include "platform/Msw_shutdown_watch.h"
#include "platform/Msw_translate.h"
#include "platform/base/Msw_ini_file.h"
#include "platform/base/Msw_translation.h"

namespace pyrelle {

using i18n::_;

namespace {

// Pixel sizes fit the fixed pixel geometry of the controls; a point size would grow with the
// screen's DPI and could outgrow its label.
QFont arial(int pixels, bool bold = false) {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// Returns the object with its own type, so a control can be created, named and stored in its
// member in one statement.
template <typename T>
T* named(T* object, const char* name) {
    object->setObjectName(QLatin1String(name));
    return object;
}

}  // namespace

TMainForm::TMainForm(sMainFormSetup setup, QWidget* parent) : TForm(parent), setup_(std::move(setup)) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Pyrelle"));
    // A tool window with only its close button; it keeps its size.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setPosition(TFormPosition::poScreenCenter);
    setKeyPreview(true);
    // The caller may leave this function and the clock below unset. The defaults must be in place
    // before FormCreate, which calls listPorts.
    if (!setup_.listPorts) {
        setup_.listPorts = [] {
            std::vector<std::string> ports;
            // The result value is not passed on: when the system's list cannot be read, the caller
            // just gets the list as it stands, possibly empty.
            cComPort::enumeratePorts(ports);
            return ports;
        };
    }
    if (!setup_.now) {
        // Days since 30 December 1899, as date-times count.
        setup_.now = [] { return QDateTime::currentMSecsSinceEpoch() / 86400000.0 + 25569.0; };
    }
    // The order matters: buildMenus adds to the MainMenu that buildControls creates, and
    // FormCreate fills and checks items of both.
    buildControls();
    buildMenus();
    registration_ = std::make_unique<cFormRegistration>(Handle());
    FormCreate();
}

TMainForm::~TMainForm() {
    // Never leave a thread behind: the run is asked to stop and joined, then
    // its port and text go.
    run_.stopAndWait();
    std::fill(password.begin(), password.end(), '\0');
}

void TMainForm::buildControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    MainMenu = named(new QMenuBar(this), "MainMenu");
    layout->setMenuBar(MainMenu);
    auto* client = named(new QWidget(this), "ClientArea");
    client->setFixedSize(627, 281);
    layout->addWidget(client);
    // The window takes its size from the menu bar plus the fixed client area and cannot be dragged
    // larger, which the absolute positions below rely on.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    LogoIM = named(new QLabel(client), "LogoIM");
    LogoIM->setGeometry(0, 6, 111, 268);
    LogoIM->setPixmap(logoPicture(QSize(111, 268)));
    LogoIM->setScaledContents(true);

    VersionLL = named(new QLabel(QStringLiteral("Pyrelle v. 0.0"), client), "VersionLL");
    VersionLL->setGeometry(146, 12, 300, 30);
    VersionLL->setFont(arial(22, true));
    BuildLL = named(new QLabel(QStringLiteral("build 0.0.0.0"), client), "BuildLL");
    BuildLL->setGeometry(146, 42, 300, 16);
    BuildLL->hide();

    ExitBtn = named(new QPushButton(QStringLiteral(" X "), client), "ExitBtn");
    ExitBtn->setGeometry(593, 6, 28, 24);

    PortCB = named(new cPortComboBox(client), "PortCB");
    PortCB->setGeometry(146, 72, 200, 28);
    ChooseFileBtn = named(new QPushButton(QStringLiteral("&Choose File"), client), "ChooseFileBtn");
    ChooseFileBtn->setGeometry(356, 72, 125, 28);
    ProgramBtn = named(new QPushButton(QStringLiteral("&Program"), client), "ProgramBtn");
    ProgramBtn->setGeometry(489, 72, 125, 28);

    FileDesc = named(new QLabel(QStringLiteral("Chosen file:"), client), "FileDesc");
    FileDesc->setGeometry(146, 105, 200, 18);
    PathED = named(new QLineEdit(client), "PathED");
    PathED->setGeometry(144, 125, 470, 28);

    ProgressCG = named(new cGauge(client), "ProgressCG");
    ProgressCG->setGeometry(146, 163, 467, 36);
    ProgressCG->setMinValue(0);
    ProgressCG->setMaxValue(sProgressState::kGaugeMax);
    ProgressCG->setForeColor(Qt::yellow);
    ProgressCG->setBackColor(Qt::black);
    ProgressCG->setTextColor(QColor(0, 255, 0));
    ProgressCG->setFont(arial(28, true));
    ProgressCG->hide();

    MsgLL = named(new QLabel(client), "MsgLL");
    MsgLL->setGeometry(135, 163, 489, 57);
    MsgLL->setAlignment(Qt::AlignCenter);
    MsgLL->setFont(arial(21, true));
    MsgLL->hide();

    Label1 = named(new QLabel(QStringLiteral("Status:"), client), "Label1");
    Label1->setGeometry(145, 203, 57, 24);
    Label1->setFont(arial(16));
    Label1->hide();
    StatusLL = named(new QLabel(client), "StatusLL");
    StatusLL->setGeometry(202, 203, 300, 24);
    StatusLL->setFont(arial(16));
    // A long status (a translation, a port's name) goes on over more lines;
    // fitStatusLine gives the label the room.
    StatusLL->setWordWrap(true);
    StatusLL->hide();
    EtaLL = named(new QLabel(client), "EtaLL");
    EtaLL->setGeometry(463, 203, 150, 24);
    EtaLL->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    EtaLL->setFont(arial(16));
    EtaLL->hide();
    // The message covers y 163 to 220, the same area as the gauge (163 to 199) and the top of the
    // status line (from 203). It has to be the topmost sibling, or the labels created after it
    // would be drawn over it.
    MsgLL->raise();

    for (QPushButton* b : {ExitBtn, ChooseFileBtn, ProgramBtn}) {
        b->setCursor(Qt::PointingHandCursor);
        b->setAutoDefault(false);
    }

    // Only the interval is set here, the timer stays still. BlinkTM is started at the end of
    // FormCreate, and FormClose stops both.
    RetryTM = named(new QTimer(this), "RetryTM");
    RetryTM->setInterval(500);
    BlinkTM = named(new QTimer(this), "BlinkTM");
    BlinkTM->setInterval(700);

    connect(ExitBtn, &QPushButton::clicked, this, [this] { Exit(); });
    connect(ChooseFileBtn, &QPushButton::clicked, this, [this] { ChooseFileBtnClick(); });
    connect(ProgramBtn, &QPushButton::clicked, this, [this] { ProgramBtnClick(ProgramBtn); });
    connect(PortCB, &cPortComboBox::dropDown, this, [this] { PortCBDropDown(); });
    // Qt sends activated only for a choice made by the user, so filling the box and setting its
    // index in FormCreate does not run PortCBChange.
    connect(PortCB, &QComboBox::activated, this, [this] { PortCBChange(); });
    connect(RetryTM, &QTimer::timeout, this, [this] { RetryTMTimer(); });
    connect(BlinkTM, &QTimer::timeout, this, [this] { BlinkTMTimer(); });
    OpenDlg.OnTypeChange = [this] { OpenDlgTypeChange(); };
}

void TMainForm::buildMenus() {
    ExitMN = named(MainMenu->addAction(QStringLiteral("&Exit")), "ExitMN");
    LangMN = named(MainMenu->addMenu(QStringLiteral("&Language")), "LangMN");
    OptionsMN = named(MainMenu->addMenu(QStringLiteral("&Options")), "OptionsMN");
    BaudRate = named(OptionsMN->addMenu(QStringLiteral("Programming Speed")), "BaudRate");

    // One radio group: a click on the checked item leaves it checked.
    auto* speeds = new QActionGroup(this);
    speeds->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    auto speedItem = [&](const char* caption, const char* name) {
        QAction* item = named(BaudRate->addAction(QString::fromUtf8(caption)), name);
        item->setCheckable(true);
        speeds->addAction(item);
        // Qt sends triggered for a click or shortcut but not for setChecked, so checking an item
        // from code does not run SpeedClick.
        connect(item, &QAction::triggered, this, [this, item] { SpeedClick(item); });
        return item;
    };
    N9600 = speedItem("x1    (9600)   Default", "N9600");
    N19200 = speedItem("x2    (19200)", "N19200");
    N38400 = speedItem("x4    (38400)", "N38400");
    N57600 = speedItem("x6    (57600)", "N57600");
    N115200 = speedItem("x12 (115200)", "N115200");
    N9600->setChecked(true);

    ExitAfterProgrammingMN = named(OptionsMN->addAction(QStringLiteral("Exit after programming")), "ExitAfterProgrammingMN");
    ExitAfterProgrammingMN->setCheckable(true);
    // A starting value only; FormCreate replaces it with the one from the start state.
    ExitAfterProgrammingMN->setChecked(true);
    SimpleMetodeMN = named(OptionsMN->addAction(QStringLiteral("Simple Metode")), "SimpleMetodeMN");
    SimpleMetodeMN->setCheckable(true);
    for (QAction* option : {ExitAfterProgrammingMN, SimpleMetodeMN}) {
        // Both options share one handler, which is not told which of them was clicked.
        connect(option, &QAction::triggered, this, [this] { OptionsMNClick(); });
    }
    connect(ExitMN, &QAction::triggered, this, [this] { Exit(); });
}

// Gathers settings, arguments, ports and languages into one input, lets startStateFor derive the
// whole start state from it, and then copies that state into the controls and members. A change to
// a start rule belongs in startStateFor, a change to how it is shown belongs here.
void TMainForm::FormCreate() {
    // 1. The window in the library's current language.
    TranslateComponent(this);
    // 2-3. The languages with a catalogue and their names.
    const std::string current = shortLanguage(i18n::GetCurrentLanguage());
    // Has to come before the language loop below, which looks each code up in this catalogue.
    i18n::bindtextdomainToFile("isotolanguagenames", setup_.programFolder + "/locale/isotolanguagenames.mo");

    // 4-24, as plain rules.
    cIniFile ini(setup_.settingsPath);
    // The driver is optional; a null one counts as not loaded.
    const bool moduleLoaded = setup_.moduleDriver && setup_.moduleDriver->isLoaded();
    sStartInput in;
    in.args = setup_.args;
    in.settings = readFlasherSettings(ini, current);
    in.languages = i18n::GetListOfLanguages(i18n::defaultDomain);
    in.currentLanguage = current;
    in.ports = setup_.listPorts();
    in.moduleLoaded = moduleLoaded;
    in.programFolder = setup_.programFolder;
    in.dataFolder = setup_.dataFolder;
    in.ecuFileText = _(texts::ecuFile).toStdString();
    // True only for an existing file: a folder or a missing path gives false. The next function is
    // its counterpart for folders.
    in.fileExists = [](const std::string& p) { return QFileInfo(QString::fromStdString(p)).isFile(); };
    in.folderExists = [](const std::string& p) { return QFileInfo(QString::fromStdString(p)).isDir(); };
    const sStartState s = startStateFor(in);

    languages_ = s.languages;
    for (std::size_t i = 0; i < languages_.size(); ++i) {
        const QString code = QString::fromStdString(languages_[i]);
        const QString name = QString::fromStdString(i18n::dgettext("isotolanguagenames", languages_[i]));
        // The ampersand makes the name's first letter its menu shortcut, so "Deutsch" answers to
        // D. Names that begin alike share a letter.
        QAction* item = LangMN->addAction(QStringLiteral("&") + name);
        item->setObjectName(QStringLiteral("Lang_") + code);
        item->setData(static_cast<int>(i));   // its Tag: the position in the list
        // Capturing the raw pointer is sound because the connection ends with the item that sends
        // the signal.
        connect(item, &QAction::triggered, this, [this, item] { DefaultLangMNClick(item); });
    }
    languageIndex = s.languageIndex;

    ExitAfterProgrammingMN->setChecked(s.exitAfterProgramming);
    SimpleMetodeMN->setChecked(s.metode);
    PathED->setText(QString::fromStdString(s.pathText));
    OpenDlg.InitialDir = QString::fromStdString(s.initialDir);
    GetSpeedFromFile(s.speedItem);

    keySeed = setup_.seeds.keySeed;
    ivSeed = setup_.seeds.ivSeed;
    idle = true;
    flasherMode = s.commandLine.flasherMode;
    ecuFamily = s.commandLine.ecuFamily;
    writeVersionTexts();

    PortCB->clear();
    for (const std::string& item : s.portItems) PortCB->addItem(QString::fromStdString(item));
    // Set after the filling, because Qt makes the first item added to an empty box the current
    // one. An index of -1 selects nothing.
    PortCB->setCurrentIndex(s.portIndex);

    OpenDlg.Filter = QString::fromStdString(s.filter);
    OpenDlg.FilterIndex = s.filterIndex;

    BlinkTM->start();

    // The auto start runs once the event loop runs, after the start
    // language is applied and the password dialog exists.
    automaticStart_ = s.commandLine.autoStart;
    portNotOffered_ = s.portNotOffered;
    // A zero delay queues the call until control returns to the event loop. With this form as the
    // context, the call is dropped if the form is destroyed first.
    if (automaticStart_) QTimer::singleShot(0, this, [this] { startAutomatically(); });
}

// Replaces the placeholder zeros that buildControls wrote; both labels draw on the same version
// value, so they cannot disagree.
void TMainForm::writeVersionTexts() {
    const sVersion v = programVersion();
    VersionLL->setText(QStringLiteral("Pyrelle ") + QString::fromStdString(versionText('v', v)));
    BuildLL->setText(QStringLiteral("build ") + QString::fromStdString(versionText('b', v)));
}

// The unit is days, so differences are fractions of a day: one second is 1/86400, about 0.0000116.
double TMainForm::now() const { return setup_.now(); }

void TMainForm::FormKeyDown(int& key, Qt::KeyboardModifiers) {
    if (key == Qt::Key_F10 || key == Qt::Key_Escape) {
        // The zero goes back to the caller through the reference, marking the key as used, and is
        // set before Close because closing may open a question.
        key = 0;
        Close();
    }
}

// Takes the ordinary closing way, so leaving by button or menu during a run still brings up
// FormClose's question.
void TMainForm::Exit() { Close(); }

void TMainForm::closeWindow() {
    // Makes FormClose skip its question even if a run is active, so a caller has to see to the
    // run's end first, as closeNow does.
    closeAllowed_ = true;
    Close();
}

void TMainForm::closeNow() {
    // Every modal window ends unanswered: the code that opened it goes on
    // once this handler returns and finds the window closed (a pending
    // password question starts nothing more). Left open, a box's own event
    // loop would keep the program waiting for a click.
    rejectModalWindows(this);
    // Blocks until the worker's thread is joined. A done message of that worker handled later
    // matches no current run, and finished returns nothing for it.
    run_.stopAndWait();
    closeWindow();
}

// Decides whether a close goes through. Without a run, or once closing is allowed, it falls to the
// end and hides the window. During a run the first close asks: No changes nothing, Yes asks the
// worker to stop and leaves the window open, and further closes are ignored while the run is
// stopping.
void TMainForm::FormClose(TCloseAction& action) {
    if (isRunning() && !closeAllowed_) {
        // Set first, so that each early return below leaves the window open.
        action = TCloseAction::caNone;
        // Asked once; the window closes when the stopped run has ended.
        if (stopRequested_) return;
        // The box runs its own event loop, so the worker's messages are still handled while it is
        // shown; hence the second isRunning test below. An answer other than Yes, including a box
        // dismissed without one, keeps the run going.
        if (MessageBox(this, _(texts::closeQuestion), TMsgIcon::Warning, TMsgButtons::YesNo) != mrYes) return;
        if (!isRunning()) {
            // The run ended while the question was open.
            closeAllowed_ = true;
            action = TCloseAction::caHide;
        } else {
            stopRequested_ = true;
            RetryTM->stop();
            // Only asks and returns at once. Waiting here would freeze the window until the
            // worker's thread ended.
            run_.requestStop();
            return;
        }
    }
    RetryTM->stop();
    BlinkTM->stop();
    action = TCloseAction::caHide;
    // Reached only when the window really closes, as the refusals above return earlier. Directly
    // connected receivers run before the caller acts on caHide.
    Q_EMIT closed();
}

}  // namespace pyrelle

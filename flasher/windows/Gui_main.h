#pragma once

#include <QAction>
#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/Blowfish.h"
#include "files/Misc_stream.h"
#include "flasher/Fl_forms.h"
#include "flasher/Fl_settings.h"
#include "flasher/Fl_status.h"
#include "flasher/Fl_worker_factories.h"
#include "flasher/Fw_cipher_seeds.h"
#include "flasher/Fw_firmware_file.h"
#include "flasher/Mt_worker.h"
#include "flasher/Mt_worker_run.h"
#include "flasher/windows/Gui_port_combo.h"
#include "platform/Msw_file_dialog.h"
#include "platform/Msw_form.h"
#include "widgets/Wg_gauge.h"

namespace pyrelle {

class TGetPasswdForm;

// The red of errors and of the blinking message: dark enough to read on the
// window's light grey (5.6:1), where pure red does not (3.5:1).
inline const QColor errorRed{0xC0, 0x00, 0x00};

// What the main window works with; the program entry fills it, tests give
// their own.
struct sMainFormSetup {
    std::vector<std::string> args;   // the command line after the program's name
    std::string programFolder;
    std::string settingsPath;        // Pyrelle.ini
    // The user's data folder: the Open dialog's first folder when no folder
    // of firmware is known (made when the dialog opens there).
    std::string dataFolder;
    sCipherSeeds seeds = defaultCipherSeeds();
    sWorkerFactories workers;
    cModuleDriver* moduleDriver = nullptr;   // none: the driver is absent
    // The machine's serial ports (default: cComPort::enumeratePorts).
    std::function<std::vector<std::string>()> listPorts;
    // The current date-time in days (default: the clock).
    std::function<double()> now;
};

// Pyrelle's only window: pick a port and a firmware file, press Program;
// the window checks and deciphers the file, asks, opens the port and lets
// the family's worker program the controller, shows its progress and
// result, asks for the controller's password and tries again, or restarts
// the controller.
//
// An automatic start (a mode above 0 with four arguments) programs at once
// the port it was given, never another, and reports in the status line
// rather than in a box that waits for a click; in mode 3 every failure
// closes the window. The program then ends with the final status as the
// result of that start (finalStatus, exitStatus).
//
// Waiting (idle) or Running: while a worker runs, the port box, the path,
// Choose File and Program are disabled, and closing asks first; after Yes
// the worker is stopped and waited for before the window closes.
class TMainForm : public TForm {
    Q_OBJECT
public:
    explicit TMainForm(sMainFormSetup setup, QWidget* parent = nullptr);
    ~TMainForm() override;

    void setPasswordDialog(TGetPasswdForm* dialog) { passwordDialog_ = dialog; }

    // ---- components ----
    TBlowfish Blowfish{TCipherMode::CBC, TStringMode::smEncode};
    TOpenDialog OpenDlg{this};
    QMenuBar* MainMenu;
    QAction* ExitMN;
    QMenu* LangMN;
    QMenu* OptionsMN;
    QMenu* BaudRate;
    QAction* ExitAfterProgrammingMN;
    QAction* N9600;
    QAction* N38400;
    QAction* N57600;
    QAction* N19200;
    QAction* N115200;
    QAction* SimpleMetodeMN;
    QTimer* RetryTM;
    QTimer* BlinkTM;
    cGauge* ProgressCG;
    QLabel* LogoIM;
    QLabel* BuildLL;
    QLabel* VersionLL;
    QLabel* StatusLL;
    QLabel* FileDesc;
    QLabel* Label1;
    QLabel* EtaLL;
    QLabel* MsgLL;
    QLineEdit* PathED;
    cPortComboBox* PortCB;
    QPushButton* ChooseFileBtn;
    QPushButton* ExitBtn;
    QPushButton* ProgramBtn;

    // ---- members ----
    std::string keySeed;
    std::string ivSeed;
    int flasherMode = 0;
    int ecuFamily = 0;
    bool idle = true;
    int languageIndex = 0;
    std::string password;

    // ---- commands ----
    int Set_Speed() const;
    void GetSpeedFromFile(const std::string& name);
    void ChooseFileBtnClick();
    // sender: the button itself; nullptr for the program's own calls
    // (auto start, Simple Metode, the retry), which ask nothing. The file
    // is checked before the question.
    void ProgramBtnClick(QObject* sender);
    void PortCBDropDown();
    void PortCBChange();
    void OpenDlgTypeChange();
    void Exit();
    void ExitBtnClick() { Exit(); }
    // Programs the firmware of a file read and checked.
    void programFile(sFirmwareReading firmware, const std::string& password);
    void updateModule();
    void restartController();
    void onWorkerDone(std::intptr_t workerId);
    void showResult(int result, int mode);
    void showStatus(const QString& text, int value);
    void showError(const QString& text);
    void showProgress(int value);
    void switchLanguage(int index);
    void applyStartLanguage();
    void DefaultLangMNClick(QAction* sender);
    void SpeedClick(QAction* sender);
    void OptionsMNClick();
    void RetryTMTimer();
    void BlinkTMTimer();

    // ---- state, for the program and its tests ----
    bool isRunning() const { return run_.running(); }
    bool isClosing() const { return stopRequested_ || closeAfterRun_; }
    const sProgressState& progress() const { return progress_; }
    const std::vector<std::string>& languages() const { return languages_; }
    // The worker of the running run (nullptr while Waiting).
    cWorker* runningWorker() const { return run_.worker(); }
    // Ends the program at once (a signal to end): every question, message
    // and dialog open ends unanswered, and a running worker is asked to stop
    // and waited for, without a question.
    void closeNow();
    // Whether the command line asked to program at once.
    bool startedAutomatically() const { return automaticStart_; }
    // The status line's text as the program ends.
    QString finalStatus() const { return StatusLL->text(); }
    // The program's exit status: 1 after an automatic start whose last run
    // did not program the controller (or could not begin), else 0.
    int exitStatus() const { return automaticStart_ && !programmed_ ? 1 : 0; }

Q_SIGNALS:
    // The window has closed: the program ends.
    void closed();

protected:
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void FormClose(TCloseAction& action) override;
    void OnWindowMessage(const sPostedMessage& message) override;

private:
    void buildControls();
    void buildMenus();
    void FormCreate();
    void fillPortBox(const std::string& select);
    void writeVersionTexts();
    void setControlsEnabled(bool enabled);
    void startAutomatically();
    // Shows the status line for a run about to begin, without a result.
    void prepareStatusLine();
    // The chosen file checked and read; nullopt after its problem is
    // reported. A module file (.enc) is the module worker's to read.
    struct sChosenFile {
        bool module = false;
        sFirmwareReading firmware;
    };
    std::optional<sChosenFile> checkChosenFile();
    // A run that cannot begin: the status line says why (a box for a user
    // when boxForUser), and in mode 3 the window closes as after a worker's
    // failure.
    void refuseRun(const QString& text, bool boxForUser = false);
    // A failure's details for a user at the window; an automatic start
    // leaves them to its status line.
    void showDetails(const QString& text);
    void enterRunning();
    void startWorker(std::unique_ptr<cWorker> worker, std::unique_ptr<TMemoryStream> text);
    void workerStatus(int code, int percent);
    // Sizes the status line to show its whole text.
    void fitStatusLine();
    // Closes the window as the program's own decision (a result, a mode).
    void closeWindow();
    void writeSettings(const std::vector<std::pair<std::string, std::string>>& values);
    std::string selectedPortName() const;
    double now() const;

    sMainFormSetup setup_;
    TGetPasswdForm* passwordDialog_ = nullptr;
    std::unique_ptr<cFormRegistration> registration_;
    cWorkerRun run_;   // the running worker and the firmware text it reads
    sProgressState progress_;
    std::vector<std::string> languages_;           // sorted, with catalogues
    bool closeAllowed_ = false;    // the window closes without asking
    bool stopRequested_ = false;   // the user chose to stop the run and leave
    bool closeAfterRun_ = false;   // the result asked for the close; a restart run ends first
    bool automaticStart_ = false;  // the command line asked to program at once
    std::optional<std::string> portNotOffered_;   // the automatic start's port, not in the list
    bool programmed_ = false;      // the last run programmed the controller
};

}  // namespace pyrelle

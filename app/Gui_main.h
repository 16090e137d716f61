#pragma once

#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/App_quit.h"
#include "app/Gui_main_windows.h"
#include "app/common/App_program_files.h"
#include "app/common/Gui_typed_fields.h"
#include "app/core/App_asked_edits.h"
#include "files/Blowfish.h"
#include "platform/Msw_form.h"
#include "ui_Gui_main.h"

class QProcess;
class TStream;
class cElement;
class cMemAccessLayer;
class cTreeMap;

// Karsolin's main window: the serial interface and the connection to the
// controller, the controller's identity, the language of every window, the
// workshop texts, the sensor tables, the way to the workspaces and the launch
// of the flashing program. It is the program's main form: closing it ends the
// program.
//
// Before it is created the program sets up gIniFile (Karsolin.ini), gDevice
// (the live tree), gVelmora and gObdModule, and the application's version
// (QCoreApplication::applicationVersion, shown as the build). Once every
// window exists it sets formsCreated, calls LangCBChange(nullptr) (which
// applies the saved language) and EcuIFaceCBChange(nullptr) (the first
// connection attempt). At shutdown it stops and deletes gDevDaemon before the
// globals go; deleting the window writes the workshop texts back.
class TMainForm : public TForm, public Ui::TMainForm {
    Q_OBJECT
public:
    struct sLanguage {
        std::string code;          // lower case; "en" for English
        std::string displayName;   // the name LangCB shows; empty until looked up
    };

    explicit TMainForm(QWidget* owner = nullptr);
    ~TMainForm() override;

    // The folder the window takes its read-only files from (sensor tables,
    // help file, flashing program): the program's folder unless set, for
    // instance by tests, before the window is created.
    static void setProgramFolder(const std::string& folder);
    static std::string dataFolder();

    // The key of the per-user store that holds the workshop texts.
    static constexpr const char* workshopKey = "Software\\Halvern System\\Brindlecote\\Settings";
    static constexpr const char* settingsSection = programSettingsSection;

    // ---- construction, settings, workshop texts ----
    void FormCreate();
    void FormDestroy();
    void ExitBtnClick();
    // Closes the window, which ends the program, without the quit question:
    // the user has answered it, or a signal asked the program to end. Text
    // typed and not committed is committed (the question dropped what it
    // named).
    void closeWithoutAsking();
    // What becomes of the user's edits from the quit question on, said at
    // the program's end after Yes.
    cQuitRecord quitRecord;

    bool formsCreated = false;
    std::vector<sLanguage> languages;

    // ---- language ----
    void LangCBChange(QObject* sender = nullptr);
    void applyLanguage(const std::string& code);

    // ---- connection ----
    void EcuIFaceCBDropDown(QObject* sender = nullptr);
    void EcuIFaceCBChange(QObject* sender = nullptr);
    void ConnectBtnClick(QObject* sender = nullptr);
    void connect(bool retry);
    void openCommStack(cTreeMap*& map, cMemAccessLayer*& protocol);
    void showConnecting();
    void showPortStatus(const int& result);
    std::string portName() const { return comPortName; }
    static std::string fieldText(const unsigned char* field, int n);

    void ReconnectTMTimer();
    void CheatTMTimer();
    void BringToFrontTMTimer();
    void ObdReconnectTMTimer();
    void ObdIFaceCBChange() {}
    void ObdIFaceCBDropDown() {}
    void ObdModeCBChange() {}
    void ObdLogCBChange() {}

    QTimer* CheatTM;
    QTimer* ReconnectTM;
    QTimer* ObdReconnectTM;
    QTimer* BringToFrontTM;

    std::string comPortName;
    std::vector<std::string> comPorts;
    unsigned portIndex = 0;
    bool useV0Next = false;
    int refusalCount = 0;
    int ifaceIndex = 0;
    int loadProgress = 0;
    int dotCount = 0;
    int flasherRunning = 0;

    // Asked every 300 ms whether a second start of the program woke this
    // one (the application object consumes the signal); a woken window comes
    // to the front. Unset: nobody asks.
    std::function<bool()> wakeUpPoll;

    // ---- identity ----
    void showEcuIdentity();
    void showPassport();
    void CheckVersion();

    // ---- navigation, keys, links, flashing program ----
    void ConfigBtnClick(QObject* sender = nullptr);
    void CalibBtnClick(QObject* sender = nullptr);
    void DisplayBtnClick(QObject* sender = nullptr);
    void DiagnBtnClick(QObject* sender = nullptr);
    void OptionsBtnClick() {}
    void labMailToClick();
    void labWebLinkClick();
    void LogoClick();
    void FlashBtnClick();
    void FormMouseMove();
    void ExitBtn2MouseMove(QObject* sender);
    void TesterBtnClick() {}
    void TestBtnClick() {}
    void SimulatorBtnClick() {}
    void DebugBtnClick() {}
    void TesterOBDBtnClick() {}
    void ComboBox1Change() {}

    // ---- vehicle data files, passport, settings commands (Gui_main_files.cpp, Gui_main_passport.cpp) ----
    void LoadBtnClick(QObject* sender = nullptr);
    void SaveBtnClick(QObject* sender = nullptr);
    void StoreBtnClick(QObject* sender = nullptr);
    void RestoreBtnClick(QObject* sender = nullptr);
    void MakeEDExit(QObject* sender = nullptr);
    void ModelEDExit(QObject* sender = nullptr);
    void VinEDExit(QObject* sender = nullptr);
    void CommentsEDExit(QObject* sender = nullptr);
    void MileageEDExit(QObject* sender = nullptr);
    void MileageEDKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift);
    void InitDateDPChange(QObject* sender = nullptr);
    void GasInitDateDPChange(QObject* sender = nullptr);
    // Commits whichever passport edit this is now, as leaving it would.
    void passportEditExit(QObject* edit);
    // The whole enciphered vehicle data file of the live tree's present state.
    std::vector<unsigned char> writeVehicleData();
    // Loads a vehicle data file from a stream, or says why it does not.
    void readVehicleData(TStream& stream);
    static void copyToField(unsigned char* field, int n, const QString& text);
    // Takes what became of the writes this window asked for (Gui_main_writes.cpp):
    // a passport field the controller refused or never got is named on
    // WriteOutcomeLL and the passport shows the controller's values again; a
    // vehicle data file's load, "Store in ECU " and "Factory settings" say at
    // their end whether the controller took them.
    void takeWriteOutcomes();
    // A controller has been read: passport edits made while none answered
    // are said to have given way to its values.
    void passportControllerRead();
    // The vehicle data files' cipher.
    TBlowfish Blow{TCipherMode::ECB, TStringMode::smEncode};

    // The flashing program's process while it runs.
    QProcess* flasherProcess() const { return flasher_; }

protected:
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    // The main window's closing ends the program's message loop.
    void FormClose(TCloseAction& action) override;
    // Any other close (the window manager's, from its button or Alt+F4)
    // asks the quit question first, as Esc does.
    void closeEvent(QCloseEvent* event) override;
    // The tool bar keeps the window's width.
    void FormResize() override;
    void OnTreeSignal(int& code, std::intptr_t& value) override;
    void OnVisSignal(int& code, std::intptr_t& value) override { (void)code, (void)value; }
    void OnObdSignal(int& code, std::intptr_t& value) override { (void)code, (void)value; }
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    // Places the tool bar's buttons side by side and the quit button at its
    // right end.
    void layOutToolBar();
    // After "Factory settings" the tree may hold settings the controller no
    // longer has until they are read again: then a command that would save
    // them in a file (a vehicle data file, a capture's header) says it waits
    // in a box over owner, and this returns true.
    bool holdsSaveForSettingsRead(QWidget* owner);

private:
    void readWorkshopTexts();
    void loadSensorTablesReportingFailures();
    void startLanguageList();
    void completeLanguageList();
    void fillBaudrateChooser();
    void selectItemByText(QComboBox* list, const QString& text);
    // The chosen interface as the settings keep it: a port's path, or the
    // text of "Auto"; and the item that such a text names.
    QString chosenInterface() const;
    void selectInterface(const QString& chosen);
    void passwordRequest();
    // dcBaudRateChanged: the status and the Connect button.
    void showSpeedChanged();
    void hideIdentityLabels();
    void flasherEnded();
    // Writes Karsolin.ini; a failure is logged and, the first time, shown.
    void flushSettings();

    void connectVehicleDataControls();
    void connectPassportControls();
    // Commits a passport text the user changed, named as label names it;
    // a text with characters the controller cannot store is said in a box
    // and nothing is written.
    void commitPassportText(const QLabel* label, QLineEdit* edit, cElement& node, unsigned char* field, int n);
    // A passport edit left for another control (or Enter, or the window
    // closing): a typed text is committed.
    void passportEditLeft(QLineEdit* edit, bool typed);
    const QLabel* passportLabelOf(const QLineEdit* edit) const;
    // A text typed for another controller: said on WriteOutcomeLL, and the
    // passport shows the tree's values.
    void passportTextDropped(QLineEdit* edit, const QString& typedText, bool typedWithoutController);

    // ---- what became of the writes asked for (Gui_main_writes.cpp) ----
    // A passport field's change, named as its label shows it.
    cAskedEdit passportChange(const QLabel* label, const QString& value);
    static QString passportSettingName(const QLabel* label);
    // The window's own line about input a field did not take (the field a
    // label names), in place of an older one; it stays until the field
    // takes a value.
    void showPassportLine(const QLabel* label, const QString& text);
    void dropPassportLine(const QLabel* label);
    void showPassportLines();
    void takePassportOutcomes();
    void takeVehicleFileOutcomes();
    void takeStoreOutcomes();
    void takeFactoryOutcomes();
    // After "Factory settings" the controller's settings are read again
    // (dcSettingsRead, or the initial read of a new pass); until then the
    // tree holds settings the controller may no longer have, and no file is
    // saved from them or compared with them.
    void settingsReadAgain();
    void sayWaitForSettingsReadAgain(QWidget* owner);
    bool settingsReadAgainPending_ = false;
    // The device daemon was asked to read them (not so after a lost answer,
    // which waits for the next connection's read).
    bool settingsReadAsked_ = false;
    // Each kind of command asks under an owner of its own.
    const char passportAsker_ = 0;
    const char vehicleFileAsker_ = 0;
    // A file loaded with no controller: what its rail change asks is the
    // load's, and the next controller read replaces it; nobody names it. The
    // load is said on a line of its own, until a controller is read.
    const char offlineLoadAsker_ = 0;
    static constexpr const char* offlineLoadLine = "vehicle data file loaded with no controller";
    const char storeAsker_ = 0;
    const char factoryAsker_ = 0;
    // The passport's lines on WriteOutcomeLL (it has room for about three):
    // what became of its writes, and what its fields did not take.
    cWriteOutcomeLines passportLines_{3};
    // A load's settled asks until the last of them is in.
    std::vector<sAskedWrite> vehicleFileOutcomes_;
    std::vector<sAskedWrite> storeOutcomes_;
    // What a store's failure says once its progress window has closed.
    QString storeFailure_;
    bool storeProgressShown_ = false;

    QProcess* flasher_ = nullptr;
    // Watches the passport edits' keys; goes before they do.
    std::unique_ptr<QObject> passportEditWatcher_;
    // The passport edits the user is typing into: showPassport leaves them,
    // and leaving them commits them.
    cTypedFields* passportTyped_ = nullptr;
    bool commitAlways_ = false;   // Enter commits even an unchanged text
    bool settingsFailureShown_ = false;
    bool quitAnswered_ = false;   // the program is ending: no more question
    // The status line tells of a changed serial speed until the next attempt.
    bool speedChangeShown_ = false;
};

extern TMainForm* MainForm;

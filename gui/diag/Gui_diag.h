#pragma once

#include <QColor>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "device/Dev_tarvos.h"
#include "gui/diag/core/App_diag_commands.h"
#include "gui/diag/core/App_diag_injectors.h"
#include "platform/Msw_file_dialog.h"
#include "platform/Msw_form.h"
#include "ui_Gui_diag.h"

class QTimer;

// The diagnostics workspace: a full-screen, borderless, maximised window
// created at start-up. It shows the controller's live diagnostic values, the
// injection times of the eight injector positions and the recorded minimum
// and maximum values, resets the controller, switches the fuel, and carries
// the controller's error log and event recorder. The main window lays it out
// after every initial read, shows it from its tool bar and F6, and asks it
// before every connection attempt whether the controller has been switched to
// its terminal mode.
//
// The operations are spread over files by topic: Gui_diag.cpp (the window,
// daemon reports), Gui_diag_live.cpp (live values and statistics),
// Gui_diag_layout.cpp (layout for the connected controller),
// Gui_diag_commands.cpp, Gui_diag_navigation.cpp, Gui_diag_timing.cpp
// (injection timing), Gui_diag_injectors.cpp (rail section tests, gas masks,
// corrections, the exit actions), Gui_diag_errors.cpp,
// Gui_diag_recorder.cpp and Gui_diag_outcomes.cpp (what became of the
// writes).
//
// Everything runs on the window thread. The live tree is read through the
// window's own copy of it, or under the tree's lock for a few nodes, and
// reached only by storing values and requests for the device daemon.
//
// Every write the user asks for (a rail section's gas or test, "Delete",
// Reset, Terminal, "Gas / Petrol", the corrections) is asked through the
// write ledger under the window; WriteOutcomeLL says what the controller
// refused or did not get. The writes the window repeats on its own ticks
// (the masks, the test code, the capture request) are asked under a private
// owner: a node the controller refused is left alone by the ticks until a
// new value is due or the user asks again.
class TDiagForm : public TForm, public Ui::TDiagForm {
    Q_OBJECT
public:
    explicit TDiagForm(QWidget* owner = nullptr);
    ~TDiagForm() override;

    void FormCreate();

    // ---- live values and statistics ----
    // The live read-outs from a copy of the live tree; only while shown.
    void RefreshLive();
    // Back to zero texts when a connection ends or a new identification
    // begins; the event recorder stops, a selected test ends and the masks
    // go back to their defaults.
    void ClearLive();
    // The recorded minimum and maximum battery voltage and controller
    // temperature; "--" where the firmware has no such node.
    void ShowStatistics();
    // The connection has ended or a new identification begins: the live
    // tree keeps the last controller's values until live data flow again, so
    // every indication of live values (lights, temperatures and voltage,
    // firing injectors, timing markers, statistics, the rail sections' gas)
    // goes back to how the window shows no connection, and stays so. The
    // start count and run time, read once a connection, stay.
    void ShowNoConnection();

    // ---- layout for the connected controller ----
    void ConfigureForEcu();
    // The copy of the live tree that the last layout or refresh read.
    const cDevTarvos& treeSnapshot() const { return device_; }

    // ---- injection timing (Gui_diag_timing.cpp) ----
    void RequestInjCapture();
    void CaptInjTMTimer();
    void GetInjTMTimer();
    void ShowInjectionTiming();
    void AnimTMTimer();

    // ---- rail section tests, gas masks, corrections (Gui_diag_injectors.cpp) ----
    // test: 255 none, 5 lambda, 11 to 18 gas rail section 1 to 8.
    void SelectTest(int test);
    // The one handler of Lpg1Btn .. Lpg8Btn; the sender's Tag is the section.
    void Lpg1BtnClick(QObject* sender);
    void TestTMTimer();
    // Not bound to a control: the window offers no lambda test.
    void LambdaIMClick();
    // The gas enable masks follow the engine while the window is shown;
    // Start on showing, Stop on closing and at the program's end.
    void StartInjectorControl();
    void StopInjectorControl();
    void InjCtrlTMTimer();
    void InjectorControlTick();
    void ReadEngineState();
    void ResetInjectorMasks();
    void WriteInjectorMasks();
    // bit: the rail section - 1. The user's command: the gas mask is asked
    // for through the ledger.
    void ToggleGasSection(int bit);
    // The one handler of the correction boxes and of their link boxes.
    void Coeff1CBChange(QObject* sender);
    void CoeffLink1CKMouseUp(QObject* sender);
    // What leaving the program asks of this window while the tree and the
    // device daemon still exist (a selected test ends, the masks go back).
    void PrepareForExit();
    // Once the device daemon has stopped at the program's end: the test the
    // controller goes on running after the program, as last known (its end
    // refused, or never sent), or whose end may have reached it unanswered;
    // noTest when it runs none.
    sTestAtEnd testAtClose() const;

    // ---- controller commands ----
    void ResetEcuBtnClick();
    // Asks whether to enter the terminal mode; on Yes sets the flag and has
    // the device daemon write command 3.
    void TerminalBtnClick();
    // True once the user has switched the controller to its terminal mode;
    // never false again in this run of the program.
    bool IsTerminalMode() const { return TerminalMode; }
    // Called when the terminal command has been written; nothing to do.
    void OnTerminalCommandWritten();
    // The fuel switch ("Gas / Petrol" and F12).
    void ConsoleBtnClick(QObject* sender);

    // ---- navigation ----
    void VrHyperButton1Click();
    void ConfigBtnClick();
    void CalibBtnClick();
    void DisplayBtnClick();
    void ExitBtnClick();

    // ---- error log (Gui_diag_errors.cpp) ----
    // Asks the device daemon to read the error list. With a controller on the
    // line the status shows the check; without one the list is cleared.
    void RequestErrorCodes();
    // The list from a copy of the live tree, one code a row.
    void ShowErrorCodes();
    void GetErrorCodesBtnClick();
    // Asks, then has the device daemon write the erase; the list is read
    // again once the controller has taken it (ErrorEraseWritten); a refused
    // or lost erase shows the list the controller keeps, and says so.
    void EraseErrorCodesBtnClick();
    void ErrorEraseWritten();
    // Writes the list of the live tree into a file the user names.
    void SaveEcuErrorsBtnClick();
    // No controller on the line (the connection ended or failed, a new
    // identification begins, or a request found none): the rows of the
    // controller before are gone and the status is empty, claiming no check.
    void ClearErrorList();
    // The status while a read of the list is on its way.
    void ShowCheckingForErrors();
    // True while a controller answers: its initial read is under way or the
    // device daemon is ready.
    bool controllerOnLine() const;
    // Fills EcuErrorMap: the built-in texts, then the override file beside
    // the program.
    void LoadErrorDescriptions();
    // The description of an error code in the user's language.
    QString ErrorCodeText(int code) const;
    // The error grid, its fixed first row included (row 0 is the header).
    QString ErrorGridCell(int column, int row) const;
    void SetErrorGridCell(int column, int row, const QString& text);
    static constexpr int errorGridRows = 201;

    // ---- event recorder (Gui_diag_recorder.cpp) ----
    void RegTMTimer();
    void RegGetDataBtnClick();
    void RegSaveBtnClick();
    void EnableRecorderControls();
    // The recorder's steps on the device daemon's reports of a node written
    // and of a node read (the latter while downloading).
    void RecorderNodeWritten(std::intptr_t node);
    void ContinueRecorderDownload(std::intptr_t node);
    // Writes the downloaded banks into the dump file and starts the
    // conversion program.
    void WriteEventDump();
    // True while a controller is connected whose firmware has a recorder.
    bool RecorderAvailable() const;
    // The dump file's full path: the dialog's name, a bare name resolved
    // against DumpFolder().
    QString DumpFilePath() const;
    // Where "control.dat" goes: the vehicle data folder when it can be
    // written, else the user's home folder.
    static QString DumpFolder();
    // The conversion program's absolute path (setting ConversionProgram,
    // default my_macro in the program's folder).
    static QString ConversionProgram();

    // ---- what became of the writes (Gui_diag_outcomes.cpp) ----
    // Takes the window's settled asks from the ledger: the user's are said
    // on WriteOutcomeLL and acted on, the ticks' refused nodes are held.
    void takeWriteOutcomes();

    // ---- the rail section buttons ----
    QToolButton* railButton(int position) const;   // 1..8
    // The caption colour of a rail section on gas (or under test): a red dark
    // enough to read on the button's face.
    static inline const QColor gasOnCaptionRed{0xC0, 0x00, 0x00};
    // Caption colours of the rail section buttons, kept in their palettes.
    QColor railButtonCaptionColour(int position) const;
    void setRailButtonCaptionColour(int position, const QColor& colour);

    // ---- control arrays, filled by the constructor ----
    cShape* InjMarkers[8][5] = {};   // [position index][level]
    QLabel* InjImages[8] = {};       // a visible picture marks a position in use
    cShape* CycleMarkers[8] = {};
    QLabel* PetInjLabels[8] = {};
    QLabel* GasInjLabels[8] = {};
    QComboBox* CoeffCombos[8] = {};
    QCheckBox* CoeffLinks[8] = {};
    float InjBgndHeight = 0;          // the marker band after rescaling
    float InjBgndTop = 0;

    // ---- state ----
    bool FormShown = false;
    // From ShowNoConnection (and from the start) until the connection's
    // first live values are in: the engine's state is not known. The engine
    // counts as stopped, whatever the tree still holds, and a rail section
    // button sends nothing, since a test on a running engine must never be
    // taken for a gas toggle.
    bool LiveValuesStale = true;
    // A read of display has been reported since the connection's initial
    // read (whose own read of display may be seconds old by its end).
    bool FreshLiveValues = false;
    // The window has heard that this connection's initial read is done.
    bool ConnectionRead = false;
    bool TerminalMode = false;
    // From the device daemon's report that a controller's initial read has
    // begun to the report of its end (or of the connection lost): the read
    // takes the error list too, though the daemon is not yet ready.
    bool InitialReadUnderway = false;
    int SelectedTest = 255;
    // The code last requested of the connected controller (255: none): a
    // test is ended only where one was asked for.
    unsigned char RequestedTest = 255;
    // A rail section test the controller keeps though the window no longer
    // asks for it (an end or a repeat it refused, or one found running when
    // the connection began), as read back from it; 255: none. Its button is
    // marked, the engine standing or running, and a press ends it.
    int HeldTest = 255;
    // The code the tree held for the controller's test when the program's
    // end began, before the window wrote the end of it; none before.
    std::optional<int> testBeforeExit_;
    // A held test the controller refused to end on a running engine is
    // asked to end again after this many ticks of InjCtrlTM (about four
    // seconds): at once once the controller takes writes, never a loop.
    static constexpr int testEndRetryTicks = 14;
    QWidget* BlinkTarget = nullptr;
    unsigned CurrentFuel = 0;
    unsigned RpmThreshold = 200;
    unsigned CurrentRpm = 0;
    int EngineRunning = 0;
    struct sInjectorMasks {
        int onGas = 0;
        int onPet = 0;
    } InjectorMasks;
    std::map<unsigned char, std::string> EcuErrorMap;
    // Live refresh state that lasts the whole run: the last three rpm
    // samples and the ticks counted while waiting on petrol.
    int RpmHistory[3] = {};
    int RpmHistoryIndex = 0;
    int GasLedBlinkCount = 0;
    // The event recorder: 0 stopped, 1 stopping, 2 resetting, 3 starting,
    // 4 running, 5 downloading; a download asked for and not yet taken up.
    unsigned char EventRecorderState = 0;
    unsigned char EventRecorderRequest = 0;
    unsigned DownloadStep = 0;      // banks received by the running download
    unsigned IdleTicks = 0;         // stopping: ticks the recorder read idle
    bool AutoSaveDownload = false;  // the download ends an Auto Save cycle

    // ---- timers ----
    QTimer* TestTM = nullptr;      // 500 ms, from creation
    QTimer* GetInjTM = nullptr;    // 1000 ms
    QTimer* CaptInjTM = nullptr;   // 1000 ms
    QTimer* AnimTM = nullptr;      // 700 ms
    QTimer* InjCtrlTM = nullptr;   // 300 ms
    QTimer* RegTM = nullptr;       // 100 ms, from creation

    // The error list file and the event recorder's dump file.
    TSaveDialog SaveDlg{this};
    TSaveDialog SaveRegDlg{this};

protected:
    void FormShow() override;
    // A selected test ends, the masks are written back to their defaults
    // once; the window no longer counts as shown.
    void FormClose(TCloseAction& action) override;
    // The tool bar follows the window's width, as the main window's does.
    void FormResize() override;
    // F2, F3, F4 and F6: the main window's navigation handlers; F4 is
    // consumed. F12: the fuel switch.
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    // The device daemon's reports for the live values, the statistics, the
    // injection timing, the error log, the recorder and the terminal mode.
    void OnTreeSignal(int& code, std::intptr_t& value) override;
    void OnVisSignal(int& code, std::intptr_t& value) override;
    void OnObdSignal(int& code, std::intptr_t& value) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillControlArrays();
    void connectControls();
    void createTimers();
    void setUpLooks();
    // Has the device daemon read diagn2 (its event recorder excepted) after
    // each live read of display while the window is shown.
    void requestDiagnosticReads();
    // The reports of nodes read it acts on at once: every one while it is
    // shown (the read-back of diagn2) or downloads the event recorder; else
    // it only draws what they say, and they may wait for the window thread.
    void noteReadReportsNeed();

    // ---- writes and their outcomes (Gui_diag_outcomes.cpp); tree locked ----
    // Asks the ledger for the user's command that changed node.
    void askForUser(cElement& node, const sDiagCommand& command);
    // Asks for a write of the window's own ticks, under its private owner;
    // value: the code written, where its refusal is to be named.
    void askForTick(cElement& node, const std::string& value = {});
    // A tick may write node: not refused since the last new value, and no
    // ask of the user's for it waits (the tick's would take it over).
    bool tickMayWrite(const cElement& node) const;
    // Window thread, tree not locked:
    void actOn(const sDiagSettled& settled);
    void tickWriteRefused(const sAskedWrite& ask);
    // The tick's write of the test code asked (a repeat, or 255 for an end)
    // was refused.
    void testTickRefused(const std::string& asked);
    void noteEraseAnswerLost();
    // The buttons show the masks the tree holds again: the controller's.
    void takeControllersMasks();
    // After a write of the test code the controller refused or never got:
    // no test is kept going, and the buttons show the test the controller
    // holds, read back from it.
    void followControllersTest();
    // The controller's test code has been read (or restored by a refusal):
    // HeldTest and the captions follow it.
    void takeControllersTest();
    void requestTestRead();
    // The captions while the engine stands: the chosen test, else the one
    // the controller holds, red and pressed in; the others black.
    void showTestCaptions();
    // One rail section button: its caption red or black, pressed in while
    // its section is under test.
    void showRailButton(int section, bool red, bool underTest);
    // The engine runs: a chosen or held test is ended, and said. One the
    // controller refused to end is asked again every testEndRetryTicks ticks
    // of the injector control.
    void endTestOnRunningEngine();
    // Ticks of the injector control since the last end of a refused test.
    int testEndWaitTicks_ = 0;
    // A press of the button of the test the controller keeps: its end.
    void endHeldTest(int section);
    // The rail section captions: while the engine runs, the gas mask, the
    // button of a test the controller keeps pressed in as its test; else the
    // chosen or held test.
    void showRailCaptions();
    // A press before the engine's state is known: nothing is sent, and said.
    void sayPressWaits(int section);
    // The erase's answer was lost: the list the next initial read took
    // says what became of it.
    void sayEraseReadBack();
    // The masks into the tree: the window's own writes, and the user's
    // command for the gas mask when given. overUsersAsk: also while an ask
    // of the user's waits (the defaults written on showing and closing).
    void writeInjectorMasks(const std::optional<sDiagCommand>& userGas, bool overUsersAsk);
    // One step of the test code; atExit: whatever was refused or waits.
    void writeTestStep(bool atExit);
    // Reset or the terminal mode into controller.command, asked as command.
    void sendControllerCommand(unsigned char code, const sDiagCommand& command);
    // The correction boxes from the live tree.
    void showCorrections();

    // The window's asks, and the owner of its ticks' writes.
    cDiagCommandOutcomes outcomes_{3};
    const char tickAsker_ = 0;
    // Nodes the controller refused: the ticks leave them alone.
    std::set<const cElement*> refused_;
    // The user's choice of a test, asked with the tick's writes until its
    // code has gone out.
    std::optional<sDiagCommand> userTest_;
    // The answer to "Delete errors" was lost on this controller: the list
    // read next tells whether it deleted them.
    std::optional<unsigned> eraseAnswerLostOn_;
    // The gas level and fuel lights as without data: level 1 dark green, the
    // others and the gas light dark red, the petrol light dark green.
    void showConsoleLightsOff();
    void clearErrorRows();

    cDevTarvos device_;
};

extern TDiagForm* DiagForm;

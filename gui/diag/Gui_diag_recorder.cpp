// The controller's event recorder in the diagnostics window: one cycle waits
// until the recorder is idle, resets its index, starts it and watches it
// fill; the download then fetches its ten banks one after the other into the
// dump file, which the conversion program may take over.

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/common/App_program_files.h"
#include "app/common/Gui_choose_data_folder.h"
#include "app/common/Gui_main_window_link.h"
#include "app/core/App_globals.h"
#include "app/core/App_live_gate.h"
#include "app/core/App_tree_snapshot.h"
#include "files/Misc_atomic_file.h"
#include "framework/Bs_result.h"
#include "gui/diag/Gui_diag.h"
#include "gui/diag/core/App_diag_files.h"
#include "platform/Msw_message_box.h"
#include "platform/Msw_translate.h"
#include "platform/base/Msw_ini_file.h"

namespace {

// Runs the controller's event recorder as a state machine and saves what it recorded. RegTMTimer
// makes one step per tick, but two moves come from elsewhere: RecorderNodeWritten leads from
// resetting to starting, and ContinueRecorderDownload carries the download from bank to bank as
// each arrives. WriteEventDump then ends the download, writes the file and may start the
// conversion program. EventRecorderState, EventRecorderRequest and DownloadStep hold the progress
// between these calls, and the controller's tree is touched under its lock.
enum : unsigned char { stopped = 0, stopping = 1, resetting = 2, starting = 3, running = 4, downloading = 5 };

// Banks are numbered from 1; any other number gives null, so a caller that dereferences the result
// must stay within 1 to 10.
cArray<unsigned char[100][3], unsigned char>* bank(cDevTarvos& tree, unsigned number) {
    cEvents& e = tree.diagn2.events;
    cArray<unsigned char[100][3], unsigned char>* const banks[10] = {
        &e.events1, &e.events2, &e.events3, &e.events4, &e.events5,
        &e.events6, &e.events7, &e.events8, &e.events9, &e.events10,
    };
    return number >= 1 && number <= 10 ? banks[number - 1] : nullptr;
}

const char* const conversionProgramKey = "ConversionProgram";

}  // namespace

bool TDiagForm::RecorderAvailable() const {
    if (!gDevice || !deviceIsConnected()) return false;
    gDevice->lock();
    const bool present = gDevice->diagn2.events.mode.isPresent();
    gDevice->unlock();
    return present;
}

// A running download counts as much as a visible window, so this has to be called again after
// either of them changes.
void TDiagForm::noteReadReportsNeed() {
    setReadReports(FormShown || EventRecorderState == downloading ? eReadReports::prompt : eReadReports::waitable);
}

void TDiagForm::RegTMTimer() {
    // After this tick's step: the download's reports are wanted at once.
    struct sNoteNeed {
        TDiagForm* form;
        // Runs when RegTMTimer returns, whichever case was taken, and so sees the state this tick
        // has set.
        ~sNoteNeed() { form->noteReadReportsNeed(); }
    } noteNeed{this};
    // The automatic cycle sets the same request as the button; the switch below takes it up within
    // this very tick.
    if (RegAutoGetCB->isChecked() && EventRecorderState == stopped && RecorderAvailable()) {
        CaptInjTM->stop();
        EventRecorderRequest = 1;
    }
    auto setControls = [this](bool enabled) {
        RegGetDataBtn->setEnabled(enabled);
        RegSaveBtn->setEnabled(enabled);
        RegMaskED->setEnabled(enabled);
    };
    // Without a device this is null, and the cases that need the tree then leave their state as it
    // is.
    cEvents* events = gDevice ? &gDevice->diagn2.events : nullptr;
    switch (EventRecorderState) {
    case stopped:
        if (EventRecorderRequest) {
            EventRecorderRequest = 0;
            EventRecorderState = stopping;
            RegProgressCG->setProgress(0);
            RegProgressCG->setBackColor(Qt::red);
            IdleTicks = 0;
            setControls(false);
            if (!events) break;
            gDevice->lock();
            // Mode and index are asked for together because the next state judges idleness from
            // both.
            events->mode.setReadRequest(1);
            events->index.setReadRequest(1);
            gDevice->unlockAndNotify();
        } else {
            // Started only when stopped: a restart would keep it from ever firing.
            if (!CaptInjTM->isActive()) CaptInjTM->start();
            setControls(true);
        }
        break;
    case stopping: {
        if (!events) break;
        gDevice->lock();
        const unsigned mode = *events->mode.value();
        const unsigned index = *events->index.value();
        if (recorderIdle(mode, index)) {
            // Ten idle ticks in a row are needed: a busy reading after nine sets the count back to
            // 0. Only then is the index reset.
            if (++IdleTicks >= 10) {
                *events->index.value() = 0;
                events->index.setWriteRequest(1);
                EventRecorderState = resetting;
            }
        } else {
            // The index with the mode: a recorder that filled up meanwhile
            // reads idle.
            events->mode.setReadRequest(1);
            events->index.setReadRequest(1);
            IdleTicks = 0;
        }
        gDevice->unlockAndNotify();
        break;
    }
    // Nothing to do per tick: RecorderNodeWritten moves on once the index has been written, so the
    // recorder is not started before its reset went through.
    case resetting:
        break;
    case starting:
        if (!events) break;
        gDevice->lock();
        *events->mode.value() = 1;
        events->mode.setWriteRequest(1);
        gDevice->unlockAndNotify();
        // Moves on without waiting for the write of the mode; the running state watches mode and
        // index from the next tick.
        EventRecorderState = running;
        RegProgressCG->setBackColor(Qt::white);
        break;
    case running: {
        if (!events) break;
        gDevice->lock();
        const unsigned mode = *events->mode.value();
        const unsigned index = *events->index.value();
        // A full recorder has its mode set to 0. With Auto Save the cycle goes on into the
        // download from step 0, otherwise it ends here and the data stays for the Save button.
        if (recorderFull(mode, index)) {
            events->mode.setReadRequest(1);
            *events->mode.value() = 0;
            events->mode.setWriteRequest(1);
            if (RegAutoSaveCB->isChecked()) {
                DownloadStep = 0;
                AutoSaveDownload = true;
                EventRecorderState = downloading;
            } else {
                EventRecorderState = stopped;
            }
        } else {
            events->index.setReadRequest(1);
            events->mode.setReadRequest(1);
        }
        gDevice->unlockAndNotify();
        RegProgressCG->setProgress(static_cast<int>(recordingProgress(index)));
        break;
    }
    case downloading:
        setControls(false);
        if (!events) break;
        gDevice->lock();
        // Each tick asks for bank 1 again, which gets the chain going even if an earlier request
        // came to nothing. Once DownloadStep is past 0, ContinueRecorderDownload no longer reacts
        // to bank 1, so the repeats do not disturb the later banks.
        events->events1.setReadRequest(1);
        gDevice->unlockAndNotify();
        break;
    default:
        break;
    }
}

void TDiagForm::RegGetDataBtnClick() {
    // A cycle under way is not restarted. The request itself is taken up by the next tick of
    // RegTMTimer.
    if (EventRecorderState != stopped || !RecorderAvailable()) return;
    CaptInjTM->stop();
    EventRecorderRequest = 1;
}

void TDiagForm::RegSaveBtnClick() {
    if (!RecorderAvailable()) return;
    const iMainWindow* main = mainWindowLink();
    const std::string make = main ? main->vehicleMake().toStdString() : std::string();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    SaveRegDlg.FileName = QString::fromStdString(eventDumpProposal(make, local));
    // Cancelling the dialog leaves the recorder's state and any earlier download step untouched.
    if (!SaveRegDlg.Execute()) return;
    DownloadStep = 0;
    AutoSaveDownload = false;
    EventRecorderState = downloading;
    // Must follow the change of state, which it reads; waiting for the next tick would delay the
    // download's reports.
    noteReadReportsNeed();
}

void TDiagForm::EnableRecorderControls() {
    RegGetDataBtn->setEnabled(true);
    RegSaveBtn->setEnabled(true);
    RegMaskED->setEnabled(true);
}

// The node comes as the address of a tree element. Only the index counts, and only while
// resetting, so other writes of it do not start the recorder.
void TDiagForm::RecorderNodeWritten(std::intptr_t node) {
    if (EventRecorderState == resetting && gDevice &&
        node == reinterpret_cast<std::intptr_t>(&gDevice->diagn2.events.index)) {
        EventRecorderState = starting;
    }
}

// DownloadStep counts the banks received, and only the next one expected moves it on. At step 3,
// bank 4 makes it 4 and asks for bank 5; at step 8, bank 9 makes it 9 and asks for bank 10; at
// step 9, bank 10 completes the dump.
void TDiagForm::ContinueRecorderDownload(std::intptr_t node) {
    if (gDevice) {
        auto is = [node](const cElement* e) { return node == reinterpret_cast<std::intptr_t>(e); };
        const unsigned s = DownloadStep;
        if (s == 0 && is(bank(*gDevice, 1))) {
            // An Auto Save cycle's download has its fixed name; a name the
            // user chose stays. The old file stays until the new one is whole.
            if (AutoSaveDownload) SaveRegDlg.FileName = QStringLiteral("control.dat");
            DownloadStep = 1;
            gDevice->lock();
            bank(*gDevice, 2)->setReadRequest(1);
            gDevice->unlockAndNotify();
        } else if (s >= 1 && s <= 8 && is(bank(*gDevice, s + 1))) {
            DownloadStep = s + 1;
            gDevice->lock();
            bank(*gDevice, s + 2)->setReadRequest(1);
            gDevice->unlockAndNotify();
        } else if (s == 9 && is(bank(*gDevice, 10))) {
            WriteEventDump();
        }
    }
    RegProgressCG->setProgress(downloadProgress(DownloadStep));
}

// The configured data folder serves only if it exists and can be written to; otherwise the dump
// goes to the home folder.
QString TDiagForm::DumpFolder() {
    const QFileInfo data(QString::fromStdString(readDataFolder()));
    if (!data.filePath().isEmpty() && data.isDir() && data.isWritable()) return data.absoluteFilePath();
    return QDir::homePath();
}

// A full path chosen in the dialog is kept; a bare name such as control.dat lands in DumpFolder.
QString TDiagForm::DumpFilePath() const {
    const QString name = SaveRegDlg.FileName;
    if (QFileInfo(name).isAbsolute()) return name;
    return QDir(DumpFolder()).filePath(name);
}

QString TDiagForm::ConversionProgram() {
    const std::string fallback = programDataFolder() + "/my_macro";
    const std::string setting =
        gIniFile ? gIniFile->readString(programSettingsSection, conversionProgramKey, fallback) : fallback;
    // An empty setting counts as none. A relative one is resolved against the program's data
    // folder, not the current directory.
    const QString program = QString::fromStdString(setting.empty() ? fallback : setting);
    if (QFileInfo(program).isAbsolute()) return program;
    return QDir(QString::fromStdString(programDataFolder())).filePath(program);
}

void TDiagForm::WriteEventDump() {
    // The records are drawn from a private copy, so the live tree is not held while the dump is
    // formatted and written.
    auto copy = std::make_unique<cDevTarvos>();
    const bool copied = snapshotLiveTree(*copy);
    const std::vector<unsigned char> records = copied ? eventRecordsOf(*copy) : std::vector<unsigned char>();
    copy.reset();
    // Stopped before any message: a message box runs the events meanwhile,
    // and nothing may take this download up again.
    EventRecorderState = stopped;
    const QString path = DumpFilePath();
    const std::string text = eventDumpText(records);
    // Without a copy nothing is written: the test stops before the save, an existing dump stays,
    // and the user gets the same message as for a failed save.
    if (!copied || saveFileAtomically(path.toStdString(), {reinterpret_cast<const unsigned char*>(text.data()),
                                                           text.size()}) != errOk) {
        MessageBox(this, i18n::_("The event dump could not be saved to") + QStringLiteral("\n") + path,
                   TMsgIcon::Warning, TMsgButtons::Ok);
        return;
    }
    if (!RegConvertCB->isChecked()) return;
    // No shell and no search: the program named by the setting, the two
    // names as separate arguments, run in the dump file's folder.
    const QString name = SaveRegDlg.FileName;
    const QString folder = QFileInfo(path).absolutePath();
    const QString program = ConversionProgram();
    const QFileInfo programInfo(program);
    // A missing file, one that cannot be executed and a failed start all end in the same message.
    // Once started, the program runs detached and its result is not awaited.
    if (!programInfo.isFile() || !programInfo.isExecutable() ||
        !QProcess::startDetached(program, {name, QStringLiteral("OUT") + name}, folder)) {
        MessageBox(nullptr, i18n::_("macro.exe not found."), TMsgIcon::Information, TMsgButtons::Ok);
    }
}

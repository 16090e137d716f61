// Pyrelle's main window: the commands that start a run, and the run's end.

#include <QFileInfo>

#include <exception>
#include <optional>

#include "flasher/Fw_firmware_file.h"
#include "flasher/Io_comport.h"
#include "flasher/Mt_worker_messages.h"
#include "flasher/windows/Gui_main.h"
#include "platform/Msw_application.h"
#include "platform/Msw_message_box.h"
#include "platform/Msw_translate.h"
#include "platform/base/Msw_user_folders.h"

namespace pyrelle {

using i18n::_;

namespace {

QString fromStd(const std::string& s) { return QString::fromStdString(s); }

// The message of a firmware file that cannot be read, saying why.
QString unreadableFileText(const QString& path, const std::string& problem) {
    return QStringLiteral("Cannot read the file \"%1\": %2").arg(path, fromStd(problem));
}

bool isModuleFile(const QString& path) {
    const int dot = static_cast<int>(path.lastIndexOf(QLatin1Char('.')));
    return dot >= 0 && path.mid(dot) == QLatin1String(".enc");
}

// A port opened for a run, or nothing after the window's message.
std::unique_ptr<cComPort> openRunPort(const std::string& name, const sLineSettings& line) {
    auto port = std::make_unique<cComPort>();
    port->setName(name);
    port->setBaudRate(line.baudRate);
    port->setTimeouts(line.interval, line.constant, line.multiplier);
    port->setAbortOnError(false);
    if (port->open() != cComPort::rOk) return nullptr;
    return port;
}

}  // namespace

std::string TMainForm::selectedPortName() const {
    const int index = PortCB->currentIndex();
    return index < 0 ? std::string() : PortCB->itemText(index).toStdString();
}

void TMainForm::ChooseFileBtnClick() {
    Label1->hide();
    StatusLL->hide();
    // The user's data folder is made when the dialog first starts there.
    if (!setup_.dataFolder.empty() && OpenDlg.InitialDir == fromStd(setup_.dataFolder)) makeFolders(setup_.dataFolder);
    if (!OpenDlg.Execute()) return;   // a cancelled choice starts nothing
    PathED->setText(OpenDlg.FileName);
    PathED->end(false);
    // The next start of the program opens the dialog where this file was
    // (this run's next dialog offers the file itself).
    writeSettings({{settingsKeys::lastDir, QFileInfo(OpenDlg.FileName).absolutePath().toStdString()}});
    if (SimpleMetodeMN->isChecked()) ProgramBtnClick(nullptr);
}

void TMainForm::ProgramBtnClick(QObject* sender) {
    // One run at a time; the retry of a password waits for nothing else.
    if (!idle) return;
    // A file that cannot be programmed is said before anything is asked.
    std::optional<sChosenFile> file = checkChosenFile();
    if (!file) return;
    if (!SimpleMetodeMN->isChecked() && sender) {
        // Erasing the controller's settings cannot be undone: a warning.
        if (MessageBox(this, _(texts::programQuestion), TMsgIcon::Warning, TMsgButtons::YesNo) != mrYes) return;
        if (!idle) return;
    }
    prepareStatusLine();
    if (file->module) {
        updateModule();
    } else {
        programFile(std::move(file->firmware), password);
    }
}

void TMainForm::startAutomatically() {
    if (!portNotOffered_) {
        ProgramBtnClick(nullptr);
        return;
    }
    QString text = _(texts::portNotFound);
    if (!portNotOffered_->empty()) text += QLatin1Char(' ') + fromStd(*portNotOffered_);
    refuseRun(text);
}

void TMainForm::prepareStatusLine() {
    Label1->show();
    StatusLL->show();
    QPalette p = StatusLL->palette();
    p.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
    StatusLL->setPalette(p);
    progress_ = sProgressState();
    ProgressCG->hide();
    ProgressCG->setProgress(0);
}

std::optional<TMainForm::sChosenFile> TMainForm::checkChosenFile() {
    const QString path = PathED->text();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        refuseRun(_(texts::fileNotFound));
        return std::nullopt;
    }
    // A folder is there but is no file: said as of any file that cannot be read.
    if (info.isDir()) {
        refuseRun(unreadableFileText(path, unreadableFileProblem(eDataFileRead::directory)), true);
        return std::nullopt;
    }
    sChosenFile file;
    if (isModuleFile(path)) {
        file.module = true;
        return file;
    }
    const sCipherSeeds seeds{keySeed, ivSeed};
    file.firmware = readFirmwareFile(path.toStdString(), seeds, Blowfish);
    switch (file.firmware.outcome) {
    case sFirmwareReading::eOutcome::accepted:
        return file;
    case sFirmwareReading::eOutcome::unreadable:
        refuseRun(unreadableFileText(path, file.firmware.problem), true);
        break;
    case sFirmwareReading::eOutcome::invalidFormat:
        refuseRun(_(texts::invalidFileFormat));
        break;
    case sFirmwareReading::eOutcome::unsupportedFormat:
        refuseRun(_(texts::unsupportedFileFormat));
        break;
    }
    return std::nullopt;
}

void TMainForm::refuseRun(const QString& text, bool boxForUser) {
    programmed_ = false;
    prepareStatusLine();
    if (boxForUser && !automaticStart_) {
        showException(text);
        // A signal to end came while the box was open.
        if (closeAllowed_) return;
    } else {
        showError(text);
    }
    if (flasherMode >= fmCloseAlways) closeWindow();
}

void TMainForm::showDetails(const QString& text) {
    if (!automaticStart_) showException(text);
}

void TMainForm::programFile(sFirmwareReading firmware, const std::string& runPassword) {
    if (!idle || firmware.outcome != sFirmwareReading::eOutcome::accepted) return;
    ecuFamily = firmware.controllerType;

    const std::string portName = selectedPortName();
    std::unique_ptr<cComPort> port = openRunPort(portName, lineSettingsFor(firmware.controllerType));
    if (!port) {
        refuseRun(_(texts::cannotOpenPort) + QLatin1Char(' ') + fromStd(portName));
        return;
    }

    enterRunning();
    std::unique_ptr<TMemoryStream> text = std::move(firmware.plain);
    sControllerRun run;
    run.port = std::move(port);
    run.text = text.get();
    run.window = Handle();
    run.speed = Set_Speed();
    run.password = runPassword;
    run.controllerType = firmware.controllerType;
    run.mode = wmProgram;
    const ControllerWorkerFactory& make = setup_.workers.forControllerType(firmware.controllerType);
    std::unique_ptr<cWorker> worker;
    try {
        if (make) worker = make(run);
    } catch (const std::exception& e) {
        showResult(wrProgrammingError, wmProgram);
        showDetails(QString::fromUtf8(e.what()));
        return;
    }
    startWorker(std::move(worker), std::move(text));
}

void TMainForm::updateModule() {
    if (!idle) return;
    enterRunning();
    const sModuleRun run{PortCB->currentText().toStdString(), PathED->text().toStdString(), Handle()};
    std::unique_ptr<cWorker> worker;
    try {
        if (setup_.workers.zentro) worker = setup_.workers.zentro(run);
    } catch (const std::exception& e) {
        showResult(wrProgrammingError, wmProgram);
        showDetails(QString::fromUtf8(e.what()));
        return;
    }
    startWorker(std::move(worker), nullptr);
}

void TMainForm::restartController() {
    if (!idle) return;
    const std::string portName = selectedPortName();
    std::unique_ptr<cComPort> port = openRunPort(portName, lineSettingsFor(0));
    if (!port) {
        showError(_(texts::cannotOpenPort) + QLatin1Char(' ') + fromStd(portName));
        return;
    }
    enterRunning();
    // The restart run reads no firmware: an empty text of its own.
    auto text = std::make_unique<TMemoryStream>();
    sControllerRun run;
    run.port = std::move(port);
    run.text = text.get();
    run.window = Handle();
    run.speed = Set_Speed();
    run.controllerType = 0;
    run.mode = wmRestart;
    std::unique_ptr<cWorker> worker;
    try {
        if (setup_.workers.tarvo) worker = setup_.workers.tarvo(run);
    } catch (const std::exception& e) {
        showResult(wrProgrammingError, wmRestart);
        showDetails(QString::fromUtf8(e.what()));
        return;
    }
    startWorker(std::move(worker), std::move(text));
}

void TMainForm::enterRunning() {
    programmed_ = false;
    RetryTM->stop();
    setControlsEnabled(false);
    idle = false;
}

void TMainForm::setControlsEnabled(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{PortCB, PathED, ChooseFileBtn, ProgramBtn}) w->setEnabled(enabled);
}

void TMainForm::startWorker(std::unique_ptr<cWorker> worker, std::unique_ptr<TMemoryStream> text) {
    // No worker for this family (or no thread): the run fails at once.
    if (!run_.start(std::move(worker), std::move(text))) showResult(wrProgrammingError, wmProgram);
}

void TMainForm::OnWindowMessage(const sPostedMessage& message) {
    if (message.message == WM_WORKER_STATUS) {
        workerStatus(message.code, static_cast<int>(message.value));
    } else if (message.message == WM_WORKER_DONE) {
        onWorkerDone(message.value);
    }
}

void TMainForm::onWorkerDone(std::intptr_t workerId) {
    const std::optional<cWorkerRun::sOutcome> outcome = run_.finished(workerId);
    if (!outcome) return;
    if (stopRequested_) {
        // The user stopped the run to leave: no result, no retry.
        idle = true;
        closeWindow();
        return;
    }
    showResult(outcome->result, outcome->mode);
}

}  // namespace pyrelle

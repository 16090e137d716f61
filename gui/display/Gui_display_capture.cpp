// The visualisation window's recordings: the capture file (started by
// "Capture", F7 and the player's record, one record per interval while live
// samples come) and the feed file of the external charting tool.

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringEncoder>

#include "app/common/App_calibration_runs.h"
#include "app/common/Gui_choose_data_folder.h"
#include "app/common/Gui_log_options.h"
#include "app/common/Gui_main_window_link.h"
#include "app/common/Gui_vehicle_file_key.h"
#include "app/core/App_charting_tool.h"
#include "app/core/App_file_names.h"
#include "app/core/App_globals.h"
#include "app/core/App_instance_event.h"
#include "app/core/App_tree_snapshot.h"
#include "calib/windows/Gui_calib_factor.h"
#include "device/Dev_velmora.h"
#include "framework/Bs_result.h"
#include "framework/Bs_tick.h"
#include "gui/display/Gui_display.h"
#include "obd/Obd_daemon.h"
#include "obd/Obd_petrol_ecu.h"
#include "platform/Msw_message_box.h"
#include "platform/Msw_translate.h"

using i18n::_;

namespace {

// Header texts travel as the passport's do: windows-1250, '?' for a
// character it lacks.
std::string windows1250(const QString& text) {
    std::string bytes;
    const QList<uint> characters = text.toUcs4();
    bytes.reserve(static_cast<std::size_t>(characters.size()));
    for (const uint c : characters) {
        QStringEncoder encoder("windows-1250");
        QByteArray one;
        if (encoder.isValid()) {
            one = encoder.encode(QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1));
            if (encoder.hasError()) one.clear();
        } else if (c <= 0xFF) {
            one = QByteArray(1, static_cast<char>(c));
        }
        bytes.push_back(one.size() == 1 ? one[0] : '?');
    }
    return bytes;
}

// A memo's text with CR LF after each of its lines, the last included.
QString memoText(const QString& plain) {
    if (plain.isEmpty()) return {};
    QStringList lines = plain.split(QLatin1Char('\n'));
    if (plain.endsWith(QLatin1Char('\n'))) lines.removeLast();
    QString text;
    for (const QString& line : lines) text += line + QStringLiteral("\r\n");
    return text;
}

// The file name offered for a new capture: the make and the moment, an
// empty make left out with its "-" (proposedFileName).
QString proposedCaptureName(const QString& make, const QDateTime& now) {
    const std::string moment = now.toString(QStringLiteral("yyyy-MM-dd-HHmmss")).toStdString();
    return QString::fromStdString(proposedFileName(make.toStdString(), moment));
}

// Days since 30 December 1899, local time.
double dateTimeNow() {
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    return static_cast<double>(epoch.msecsTo(QDateTime(now.date(), now.time()))) / 86400000.0;
}

void setPhaseLabel(QLabel* label) {
    label->setText(_("Phase") + QStringLiteral(": ") + QString::number(phaseCounter));
}

}  // namespace

TDisplayForm::sControllerIdentity TDisplayForm::identityOf(const cDevTarvos& s) {
    return {*s.controller.softwareVer.constValue(), *s.controller.id.constValue(),
            *s.controller.hardwareVer.constValue(), *s.controller.serialNo.constValue()};
}

bool TDisplayForm::IsPassportComplete() const {
    cDevTarvos snapshot;
    if (!snapshotLiveTree(snapshot)) return true;
    return isPassportComplete(snapshot);
}

std::string TDisplayForm::WriteConfigImage() const {
    std::string line;
    iMainWindow* main = mainWindowLink();
    const std::vector<unsigned char> image = main ? main->writeVehicleData() : std::vector<unsigned char>{};
    appendImageLine(line, image);
    return line;
}

std::string TDisplayForm::WriteCommentText(const QString& text) {
    std::string out;
    appendCommentText(out, windows1250(text));
    return out;
}

std::string TDisplayForm::WriteCaptureComments(const QString& comment) const {
    sCaptureTexts texts;
    if (const iMainWindow* main = mainWindowLink()) {
        const sWorkshopTexts workshop = main->workshopTexts();
        texts.company = windows1250(memoText(workshop.company));
        texts.mechanic = windows1250(workshop.mechanic);
        texts.contact = windows1250(workshop.contact);
    }
    texts.comment = windows1250(comment);
    std::string out;
    appendCaptureComments(out, texts);
    return out;
}

void TDisplayForm::btnCaptureClick(QObject*) { startCapture(); }

void TDisplayForm::startCapture() {
    if (captureState != csLive || !LogOptionsForm) return;
    // The header carries the vehicle data enciphered: no file without a key,
    // and a key that cannot be used is said before a name is asked for.
    if (!vehicleFileKeyUsable(this)) return;
    // So do the settings it holds, which "Factory settings" may have replaced.
    iMainWindow* main = mainWindowLink();
    if (main && main->holdsSaveForSettingsRead(this)) return;

    const QString make = main ? main->vehicleMake() : QString();
    QString folder = lastCaptureFolder;
    // The first capture goes to the user's data folder, as the vehicle files do.
    if (folder.isEmpty() && main) folder = QString::fromStdString(readDataFolder());
    const QString name = proposedCaptureName(make, QDateTime::currentDateTime());
    SaveDlg.FileName = folder.isEmpty() ? name : QDir(folder).filePath(name);
    if (!SaveDlg.Execute()) return;
    QString fileName = SaveDlg.FileName;
    lastCaptureFolder = QFileInfo(fileName).absolutePath();

    LogOptionsForm->setInterval(static_cast<float>(logInterval * 0.001));
    LogOptionsForm->setShowWarning(!IsPassportComplete());
    if (!LogOptionsForm->execute()) return;

    // The whole header first: the file takes the chosen name only with it.
    std::string header = WriteConfigImage();
    header += WriteCaptureComments(LogOptionsForm->getComments());
    appendCaptureColumnLine(header);
    captureStream.close();
    if (captureStream.create(fileName.toStdString(), header) != errOk) {
        MessageBox(this, _("The capture file could not be created:") + QStringLiteral("\n") + fileName,
                   TMsgIcon::Warning, TMsgButtons::Ok);
        return;
    }
    captureState = csRecording;
    logInterval = static_cast<std::uint32_t>(intervalMilliseconds(LogOptionsForm->getInterval()));
    lastLogTick = tickCount();
    cDevTarvos snapshot;
    captureIdentity_ = {};
    if (snapshotLiveTree(snapshot)) captureIdentity_ = identityOf(snapshot);
    // A feed running already keeps its time base and phases for both files.
    if (!scopeStream.is_open()) {
        startTime = dateTimeNow();
        startTick = tickCount();
        phaseCounter = 0;
    }
}

sCaptureContext TDisplayForm::captureContext(std::uint32_t elapsedMs) const {
    sCaptureContext c;
    c.elapsedMs = elapsedMs;
    c.phase = phaseCounter;
    c.lambda = lastLambda;
    if (gPetEcu) {
        if (gObdDaemon && gVelmora && gVelmora->feature2(VELMORA_OBD_FEATURE_TRIMS)) {
            if (gPetEcu->hasShortTrim()) c.shortTrim = gPetEcu->getShortTrim();
            if (gPetEcu->hasLongTrim()) c.longTrim = gPetEcu->getLongTrim();
        }
        gPetEcu->lock();
        c.obdMap = gPetEcu->getObdMap();
        gPetEcu->unlock();
        gPetEcu->lock();
        c.mpow = gPetEcu->getMpow();
        gPetEcu->unlock();
    }
    c.driveCalibrating = driveCalibrationRuns();   // its K column is then 0
    c.idleFactor = idleCalibrationFactor();
    c.ratio = static_cast<float>(recordedCalibrationRatio());
    c.firmware = captureIdentity_.softwareVer;
    return c;
}

void TDisplayForm::showPhaseAndDuration(std::uint32_t elapsedMs) {
    setPhaseLabel(PhaseLL);
    std::string clock;
    appendCaptureClock(clock, elapsedMs);
    DurationLL->setText(QString::fromStdString(clock));
}

void TDisplayForm::LogSample(const cDevTarvos& snapshot) {
    const std::uint32_t now = tickCount();
    const std::uint32_t elapsed = now - startTick;
    if (captureStream.is_open()) {
        const sControllerIdentity identity = identityOf(snapshot);
        // Started before the controller was known: the first sample settles it.
        if (captureIdentity_.softwareVer == 0) captureIdentity_ = identity;
        if (identity != captureIdentity_) {
            // Another controller on the line: its values do not belong here.
            captureControllerChanged();
        } else {
            if (now - lastLogTick >= logInterval) {
                lastLogTick = now;
                line_.clear();
                appendCaptureRecord(line_, snapshot, captureContext(elapsed));
                if (!captureStream.write(line_)) {
                    captureWriteFailed();
                    return;
                }
            }
            showPhaseAndDuration(elapsed);
        }
    }
    if (scopeStream.is_open()) {
        line_.clear();
        sCaptureContext context = captureContext(elapsed);
        context.firmware = identityOf(snapshot).softwareVer;
        appendScopeRecord(line_, snapshot, context);
        if (!scopeStream.write(line_)) {
            scopeStream.close();
            GrapherBtn->setStyleSheet(QStringLiteral("background-color: black; color: white;"));
        }
        showPhaseAndDuration(elapsed);
    }
}

void TDisplayForm::captureWriteFailed() {
    const QString fileName = QString::fromStdString(captureStream.fileName());
    btnStopClick(nullptr);
    MessageBox(this,
               _("The capture file could not be written:") + QStringLiteral("\n") + fileName + QStringLiteral("\n") +
                   _("The recording has stopped."),
               TMsgIcon::Warning, TMsgButtons::Ok);
}

void TDisplayForm::captureControllerChanged() {
    const QString fileName = QString::fromStdString(captureStream.fileName());
    btnStopClick(nullptr);
    MessageBox(this,
               _("Another controller was connected. The recording keeps only the first one's values:") +
                   QStringLiteral("\n") + fileName + QStringLiteral("\n") + _("The recording has stopped."),
               TMsgIcon::Warning, TMsgButtons::Ok);
}

std::vector<std::string> TDisplayForm::scopeLabelTexts() const {
    const QString texts[] = {status1LL->text(),    status2LL->text(),    LabelTPS->text(),   angmPress->text(),
                             LabelTgas->text(),    angmReducerTemp->text(), LabelTECU->text(), LabelAccu->text(),
                             LabelLambda->text(),  RpmAM->text(),        LabelPetrol->text(), LabelGas->text(),
                             LabelShTrim->text(),  LabelLnTrim->text()};
    std::vector<std::string> out;
    for (const QString& t : texts) out.push_back(windows1250(t));
    return out;
}

void TDisplayForm::GrapherBtnClick(QObject*) {
    const QString off = QStringLiteral("background-color: black; color: white;");
    if (scopeStream.is_open()) {
        scopeStream.close();
        GrapherBtn->setStyleSheet(off);
        return;
    }
    // A fresh private file each time; the previous one goes.
    if (!scopeFileName_.empty()) std::remove(scopeFileName_.c_str());
    scopeFileName_.clear();
    const std::vector<std::string> labels = scopeLabelTexts();
    if (scopeStream.createPrivate(cInstanceEvent::defaultFolder() + "/karsolin", "scope-", ".dat",
                                  scopeHeader(labels)) != errOk) {
        return;
    }
    scopeFileName_ = scopeStream.fileName();
    if (!captureStream.is_open()) {
        startTime = dateTimeNow();
        startTick = tickCount();
        phaseCounter = 0;
    }
    GrapherBtn->setStyleSheet(QStringLiteral("background-color: yellow; color: black;"));

    // The tool by its absolute path, with an argument list: no shell, and
    // not watched once started.
    const std::string tool = chartingToolPath();
    const QStringList arguments = {QStringLiteral("-f"), QString::fromStdString(scopeFileName_),
                                   QStringLiteral("--play")};
    if (tool.empty() || !QProcess::startDetached(QString::fromStdString(tool), arguments)) {
        MessageBox(this, _("Plotvane.exe not found."), TMsgIcon::Information, TMsgButtons::Ok);
        scopeStream.close();
        GrapherBtn->setStyleSheet(off);
    }
}

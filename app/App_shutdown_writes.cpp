#include "app/App_shutdown_writes.h"

#include <QStringList>

#include <algorithm>

#include "app/App_quit.h"
#include "app/core/App_shutdown_flush.h"
#include "calib/windows/Gui_calib_auto_drive.h"
#include "calib/windows/Gui_calib_auto_idle.h"
#include "gui/diag/Gui_diag.h"
#include "platform/Msw_message_box.h"
#include "platform/Msw_translate.h"

void finishWritesBeforeShutdown() {
    if (AutoDriveForm) AutoDriveForm->stopCalibrationAtExit();
    if (AutoIdleForm) AutoIdleForm->stopCalibrationAtExit();
    flushPendingWrites();
}

void endWrites(cQuitRecord* record, const std::function<void()>& stopThreads) {
    finishWritesBeforeShutdown();
    if (record) record->deviceDaemonStops();
    if (stopThreads) stopThreads();
    if (!record) return;
    std::vector<cQuitRecord::sLeftRunning> leftRunning;
    if (DiagForm) {
        if (auto test = DiagForm->testLeftRunningAtClose()) leftRunning.push_back(std::move(*test));
    }
    const QString notTaken = record->notTakenText(leftRunning);
    if (!notTaken.isEmpty()) MessageBox(nullptr, notTaken, TMsgIcon::Warning, TMsgButtons::Ok);
}

std::vector<sControllerIdentity> controllersKeepingCalibrationSettings() {
    std::vector<sControllerIdentity> all;
    if (AutoDriveForm) all = AutoDriveForm->controllersWaiting();
    if (AutoIdleForm) {
        for (const sControllerIdentity& c : AutoIdleForm->controllersWaiting()) all.push_back(c);
    }
    std::vector<sControllerIdentity> once;
    for (const sControllerIdentity& c : all) {
        if (std::find(once.begin(), once.end(), c) == once.end()) once.push_back(c);
    }
    return once;
}

namespace {

QString driveRunText(eRunAtQuit run) {
    switch (run) {
    case eRunAtQuit::settingsBefore:
        return i18n::_("A drive calibration is running: Yes stops it and writes the settings from before it back to "
                       "the controller.");
    case eRunAtQuit::result:
        return i18n::_("A drive calibration is running: Yes stops it and writes the result of the points found so far "
                       "to the controller.");
    case eRunAtQuit::keepsSettings:
    case eRunAtQuit::controllerStops:
        return i18n::_("A drive calibration is running: Yes stops it, and the controller keeps the settings it holds "
                       "now.");
    case eRunAtQuit::none: break;
    }
    return {};
}

QString idleRunText(eRunAtQuit run) {
    switch (run) {
    case eRunAtQuit::settingsBefore:
        return i18n::_("An idle calibration is running: Yes stops it and writes the settings from before it back to "
                       "the controller.");
    case eRunAtQuit::result:
    case eRunAtQuit::keepsSettings:
        return i18n::_("An idle calibration is running: Yes stops it, and the controller keeps the settings it holds "
                       "now.");
    case eRunAtQuit::controllerStops:
        return i18n::_("An idle calibration is running in the controller: Yes tells the controller to stop "
                       "calibrating, and it keeps the settings it holds now.");
    case eRunAtQuit::none: break;
    }
    return {};
}

}  // namespace

QString runningCalibrationsText() {
    QStringList runs;
    if (AutoDriveForm) runs << driveRunText(AutoDriveForm->runAtQuit());
    if (AutoIdleForm) runs << idleRunText(AutoIdleForm->runAtQuit());
    runs.removeAll(QString());
    return runs.join(QStringLiteral("\n\n"));
}

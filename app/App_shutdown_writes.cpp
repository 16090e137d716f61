#include "app/App_shutdown_writes.h"

#include <algorithm>

#include "app/App_quit.h"
#include "app/core/App_shutdown_flush.h"
#include "calib/windows/Gui_calib_auto_drive.h"
#include "calib/windows/Gui_calib_auto_idle.h"
#include "gui/diag/Gui_diag.h"
#include "platform/Msw_message_box.h"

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

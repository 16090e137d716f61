// The visualisation window's replay controls: a capture file played into
// the live tree in place of the live data, and the way back to live data.

#include "app/common/App_device_daemon_stop.h"
#include "app/common/App_vis_windows.h"
#include "app/common/Gui_main_window_link.h"
#include "app/core/App_sim_vis_daemon.h"
#include "app/core/App_vis_daemon.h"
#include "calib/windows/Gui_calib_auto_drive.h"
#include "calib/windows/Gui_calib_auto_idle.h"
#include "gui/display/Gui_display.h"
#include "platform/Msw_translate.h"

using i18n::_;

void TDisplayForm::VrNavigator1oldButtonClick(QObject*, cNavigator::ButtonType button) {
    switch (button) {
    case cNavigator::btPlay:
        playRecording();
        break;
    case cNavigator::btStop:
        btnStopClick(nullptr);
        break;
    case cNavigator::btRecord:
        btnCaptureClick(nullptr);
        break;
    default:
        break;
    }
}

void TDisplayForm::playRecording() {
    if (captureState != csLive) return;
    stopVisDaemon();
    // As any stop: a write it cut short is said now.
    stopDeviceDaemon();
    // The recording may come from another car: a running drive calibration
    // must not carry its points or its saved values into it, and a running
    // idle calibration ends as when the connection ends (the old daemon's
    // dcFinished is dropped with it).
    if (AutoDriveForm) AutoDriveForm->abandonCalibration();
    if (AutoIdleForm) AutoIdleForm->Reset();
    // A reconnection the main window has pending would bring a device daemon
    // back beside the replay.
    if (iMainWindow* main = mainWindowLink()) main->stopReconnecting();

    if (!OpenDlg.Execute()) {
        // Nothing to replay: back to the live data rather than none at all.
        resumeLive();
        return;
    }
    captureState = csReplaying;
    startVisDaemon(new cSimVisDaemon(OpenDlg.FileName.toStdString()), replayVisDaemonWindows());
}

void TDisplayForm::btnStopClick(QObject*) {
    captureStream.close();
    phaseCounter = 0;
    PhaseLL->setText(_("Phase") + QStringLiteral(": ") + QString::number(phaseCounter));
    DurationLL->setText(QStringLiteral("00:00:00"));
    switch (captureState) {
    case csReplaying:
        stopVisDaemon();
        resumeLive();
        captureState = csLive;
        break;
    case csRecording:
        captureState = csLive;
        break;
    case csLive:
        break;
    }
}

void TDisplayForm::resumeLive() {
    if (iMainWindow* main = mainWindowLink()) main->EcuIFaceCBDropDown();
    startLiveVisDaemon();
    if (iMainWindow* main = mainWindowLink()) main->EcuIFaceCBChange();
}

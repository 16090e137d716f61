/*
 * Ends the device daemon and then tells its windows to fetch the write outcomes; without a daemon
 * it does nothing.
 */
#include "app/common/App_device_daemon_stop.h"

#include "app/common/App_shell_hooks_registry.h"
#include "app/core/App_globals.h"
#include "device/Dd_dev_daemon.h"
#include "framework/Bs_result.h"
#include "framework/Ipc_daemon_messages.h"
#include "framework/Ipc_window_handle.h"
#include "platform/Msw_form.h"

void stopDeviceDaemon() {
    if (!gDevDaemon) return;
    gDevDaemon->stop(deviceDaemonStopGraceMs, threadAbortedExitCode);
    delete gDevDaemon;
    gDevDaemon = nullptr;
    // Comes after the pointer is cleared, so a window handling the message finds no daemon in
    // gDevDaemon.
    for (TForm* window : shellHooksFor("deviceDaemonWindows").deviceDaemonWindows()) {
        if (window) postWindowMessage(window->Handle(), {WM_DEV_DAEMON, dcWriteOutcome, 0, 0});
    }
}

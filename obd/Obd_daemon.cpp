#include "obd/Obd_daemon.h"

#include "obd/Obd_notify_target.h"

cObdDaemon* gObdDaemon = nullptr;

cObdDaemon::~cObdDaemon() {
    // Owners delete the daemon without asking whether the library still
    // reports to it; no report may reach it once it is gone.
    gObdNotifyTarget.clearIf(this);
    // The thread may still use the log file and the owned object.
    finish();
    try {
        if (logFile) {
            std::fclose(logFile);
            logFile = nullptr;
        }
        delete owned;
        owned = nullptr;
        cleanup();
    } catch (...) {
    }
}

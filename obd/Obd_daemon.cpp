#include "obd/Obd_daemon.h"

cObdDaemon* gObdDaemon = nullptr;

cObdDaemon::~cObdDaemon() {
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

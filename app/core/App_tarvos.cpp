/*
 * Holds the program's start and end. init builds the global objects, and shutdown stops the
 * threads before it frees what they could use, then saves the settings. Each pointer is cleared as
 * its object goes, so these steps can be repeated in any combination.
 */
#include "app/core/App_tarvos.h"

#include "app/core/App_asked_edits.h"
#include "app/core/App_direct_vis_daemon.h"
#include "app/core/App_globals.h"
#include "app/core/App_tree_defaults.h"
#include "device/Dd_dev_daemon.h"
#include "device/Dev_tarvos.h"
#include "device/Dev_velmora.h"
#include "framework/Bs_result.h"
#include "obd/Obd_daemon.h"
#include "obd/Obd_notify_target.h"
#include "obd/Obd_petrol_ecu.h"
#include "obd/Obd_zentro_module.h"
#include "platform/base/Msw_ini_file.h"
#include "platform/base/Msw_user_folders.h"

cTarvosApp* gApp = nullptr;

// Covers an owner that never called shutdown; after an explicit call all the pointers are null and
// nothing is left to do.
cTarvosApp::~cTarvosApp() { shutdown(); }

std::string cTarvosApp::settingsFileName() { return userConfigFolder("karsolin") + "/Karsolin.ini"; }

int cTarvosApp::init() {
    gIniFile = new cIniFile(settingsFileName());
    gObdModule = new cObdModule;
    gDevice = new cDevTarvos;
    gWriteLedger = makeLiveWriteLedger().release();   // shutdown deletes it
    setTreeDefaults(*gDevice);
    gVelmora = new cVelmora;
    gPetEcu = new cPetEcu;
    gVisDaemon = new cDirectVisDaemon;
    return errOk;
}

void stopObdDaemon() {
    if (!gObdDaemon) return;
    // A target set to some other object keeps its registration.
    if (gObdNotifyTarget.get() == gObdDaemon) gObdNotifyTarget.set(nullptr);
    gObdDaemon->stop(cTarvosApp::stopGraceMs, threadAbortedExitCode);
    delete gObdDaemon;
    gObdDaemon = nullptr;
}

void cTarvosApp::stopThreads() {
    stopObdDaemon();
    stopVisDaemon();
    if (gDevDaemon) {
        gDevDaemon->stop(stopGraceMs, threadAbortedExitCode);
        delete gDevDaemon;
        gDevDaemon = nullptr;
    }
}

int cTarvosApp::shutdown() {
    // Finds only null pointers when stopThreads was already called on its own.
    stopThreads();

    delete gVelmora;
    gVelmora = nullptr;
    delete gWriteLedger;
    gWriteLedger = nullptr;
    delete gDevice;
    gDevice = nullptr;
    delete gPetEcu;
    gPetEcu = nullptr;
    delete gObdModule;   // releases the module's library
    gObdModule = nullptr;

    // Without an ini file, as on a second call, the answer is errOk, even if an earlier write
    // failed.
    int result = errOk;
    if (gIniFile) {
        result = gIniFile->updateFile();
        delete gIniFile;
        gIniFile = nullptr;
    }
    return result;
}

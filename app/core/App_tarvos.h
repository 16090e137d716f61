#pragma once

#include <string>

#include "app/core/App_app.h"

// Karsolin's application object: it creates the program's global objects at
// start-up and takes them down at shutdown.
//
// init creates, in this order: gIniFile (Karsolin.ini in the per-user config
// folder), gObdModule (library not loaded yet), gDevice with its offline
// defaults, gVelmora, gPetEcu and gVisDaemon, a live daemon still suspended.
//
// shutdown stops and deletes the threads first, each with 200 ms of grace,
// in the order gObdDaemon, gVisDaemon, gDevDaemon, so nothing runs that
// could touch what follows; then deletes gVelmora, gDevice, gPetEcu and
// gObdModule; last writes Karsolin.ini back and deletes it, answering the
// result of that write. It clears every pointer it frees, so a second call
// does nothing. Window thread only.
class cTarvosApp : public cApp {
public:
    cTarvosApp() = default;
    ~cTarvosApp() override;

    int init() override;
    int shutdown() override;
    // The first part of shutdown: stops and deletes the threads, so that
    // what the device daemon's stop settled is final. Window thread.
    void stopThreads();

    // The settings file's place.
    static std::string settingsFileName();
    // The name of the single-instance event.
    static constexpr const char* instanceName = "VELMORATARVOS_SINGLE_INSTANCE_TEST_OBJECT";
    // Grace of every thread stopped at shutdown.
    static constexpr int stopGraceMs = 200;
};

extern cTarvosApp* gApp;

// Stops gObdDaemon when there is one (200 ms of grace), deletes it and clears
// the pointer; the module library's reports are turned away from it first,
// so none reaches it once it is gone. Window thread.
void stopObdDaemon();

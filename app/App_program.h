#pragma once

#include <functional>

// Karsolin's program entry and the steps it is made of, which tests run
// in-process.
//
// startProgram: names the log file, creates gObdEvent, creates gApp and asks
// whether this is the first instance (a later one wakes the first, says why
// it ends, App_later_instance.h, and goes no further), from then on reports
// every settings file found unreadable (once, when the window thread is
// free), shows the splash window, lets gApp create the global objects,
// creates every window with the splash window's progress, starts the first
// connection attempt, applies the saved language, starts the live daemon
// with its ten windows and makes every combo box a drop-down list.
// runMessageLoop: shows the main window and runs until it closes; while a
// cShutdownSignals object catches them, SIGTERM, SIGHUP and SIGINT close the
// main window as the quit button does.
// endProgram: makes the last writes while the device daemon still runs
// (endWrites, App_quit.h), closes gObdEvent, lets gApp stop the threads, delete the
// global objects and write the settings back (a failed write is shown and
// answered), deletes gApp and stops reporting unreadable settings files.
// destroyForms (App_forms.h) then deletes the windows.

enum class eStartup {
    running,        // start-up done: run the message loop
    laterInstance,  // another instance runs: it was signalled and the user told why
    failed,         // start-up ended early (the reason was shown)
};

// beforeFirstWindow runs once before anything is shown, so the program can
// create its application object only when it needs one.
eStartup startProgram(const std::function<void()>& beforeFirstWindow = {});
int runMessageLoop();
int endProgram();

// All of it, as main() runs it, with the shutdown signals caught from the
// start to the end.
int KarsolinMain(int argc, char** argv);

#pragma once

#include "framework/Ipc_daemon_messages.h"

// Pyrelle's window messages and the codes its workers report. Pyrelle's
// numbers lie apart from Karsolin's daemon messages (WM_USER + 0..2), so a
// form never takes a worker's report for a daemon's.
namespace pyrelle {

constexpr unsigned WM_PYRELLE = WM_USER + 0x100;
// A worker's progress: code a WorkerStatus, value the percentage.
constexpr unsigned WM_WORKER_STATUS = WM_PYRELLE + 1;
// A worker's thread body has returned (posted last): value the worker's id.
constexpr unsigned WM_WORKER_DONE = WM_PYRELLE + 2;
// The module driver's news to every form: code 1 with the protocol index,
// or code 2 with 1 for a new module version. No form acts on it.
constexpr unsigned WM_MODULE_BROADCAST = WM_PYRELLE + 10;

// What a worker is doing, as the main window shows it.
enum WorkerStatus : int {
    wsIgnition = 0,        // the prompt to switch the ignition off and on
    wsResetting = 1,
    wsCheckingType = 2,
    wsErasing = 3,
    wsProgramming = 4,     // with the write pass's percentage
    wsVerifying = 5,       // with the verify pass's percentage
    wsDone = 6,
    wsClear = 7,
};

// The outcome of a run.
enum WorkerResult : int {
    wrOk = 0,
    wrRequestLimit = 1,            // a request's address or length beyond the protocol
    wrInvalidFile = 2,             // the firmware text does not suit the controller
    wrPortError = 3,               // a write to the port failed
    wrCommunication = 4,           // no answer, a wrong answer, a short transfer, a stopped run
    wrUnsupportedBootloader = 5,
    wrVerification = 6,            // a byte read back differs
    wrFirmwareMismatch = 7,        // the firmware is for another controller
    wrPasswordRequired = 8,
    wrErrorStatus = 9,             // the bootloader reported an error
    wrProgrammingError = -1,       // the worker failed unexpectedly (an exception)
};

// What a run does: program the controller, or only restart it from its
// bootloader (the Tarvo worker after a cancelled password question).
enum WorkerMode : unsigned char {
    wmProgram = 0,
    wmRestart = 1,
};

}  // namespace pyrelle

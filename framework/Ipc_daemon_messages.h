#pragma once

// Window messages of the daemons: WM_USER plus the daemon's message id.
constexpr unsigned WM_USER = 0x400;
constexpr unsigned WM_DEV_DAEMON = WM_USER + 0;   // device daemon
constexpr unsigned WM_VIS_DAEMON = WM_USER + 1;   // live visualisation or replay daemon
constexpr unsigned WM_OBD_DAEMON = WM_USER + 2;   // reserved for an OBD daemon, never posted

constexpr int devDaemonMessageId = 0;
constexpr int visDaemonMessageId = 1;
constexpr int obdDaemonMessageId = 2;

// The first message parameter of a daemon report. The same number can mean
// different things under different messages.
enum DaemonCode : int {
    dcStarted = 0,
    dcFinished = 1,
    dcIdentifying = 2,          // WM_DEV_DAEMON
    dcLiveData = 2,             // WM_VIS_DAEMON
    dcConnectFailed = 3,
    dcIdentified = 4,
    dcBaudRateChanged = 5,
    dcInitialReadStarted = 6,
    dcInitialReadDone = 7,
    dcRandomPasswordDone = 8,
    dcElementWritten = 9,       // value: the cElement written, 0 at the end of a phase
    dcElementRead = 10,         // value: the cElement read, 0 at the end of a phase
    dcElementRefused = 11,      // value: the cElement whose write the controller refused; the phase goes on
    dcWriteOutcome = 12,        // asks of the write ledger have settled: their askers take them
    dcObdProtocol = 13,         // WM_OBD_DAEMON, never sent
    dcObdModuleVersion = 14,    // WM_OBD_DAEMON, never sent
    dcSettingsRead = 15,        // WM_DEV_DAEMON: the settings asked to be read again are in the tree
};

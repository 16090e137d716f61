#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/Mt_daemon.h"
#include "framework/Mt_event.h"

// The worker thread that would talk to the car's petrol controller over OBD.
// The program has no concrete OBD daemon; it is written against this base
// so that one can be added: whoever holds it in gObdDaemon stops it with
// stop(200, -1), deletes it and clears the pointer, and it may be made the
// target of the module library's reports (gObdNotifyTarget).
class cObdDaemon : public cDaemon {
public:
    // Fault-code records of the OBD daemon, filled by a concrete daemon.
    struct sDtcDesc {
        std::string source;
        std::string text;
    };
    struct sDtcFrameParam {
        std::string pid;
        std::string name;
        std::string value;
        std::string unit;
        std::string description;
    };
    struct sDtcFrame {
        std::int32_t number = 0;
        std::string dtc;
        std::vector<sDtcFrameParam> params;
    };
    struct sDtc {
        std::int32_t status = 0;
        std::string code;
        std::string name;
        std::int32_t system = 0;
        std::vector<sDtcDesc> descriptions;
        std::string frameText;
        std::vector<sDtcFrameParam> frameParams;
    };

    cObdDaemon() = default;
    // Stops being the module library's report target, closes the log file,
    // deletes the owned object and cleans up; nothing it raises leaves the
    // destructor.
    ~cObdDaemon() override;

    int work() override = 0;
    // Reads the petrol controller's values into gPetEcu.
    virtual int readPetrolValues() = 0;
    // Reads the petrol controller's fault codes.
    virtual int readFaultCodes(std::vector<sDtc>& faultCodes) = 0;

protected:
    cEvent event1;
    cEvent event2;
    cObject* owned = nullptr;     // deleted with the daemon
    std::int32_t reserved = 0;    // kept for a concrete daemon; unused here
    std::FILE* logFile = nullptr; // closed with the daemon
};

// Nothing in the program creates an OBD daemon, so it stays null.
extern cObdDaemon* gObdDaemon;

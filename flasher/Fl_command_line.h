#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pyrelle {

// What the flashing program's mode (-m0 .. -m3) decides.
enum FlasherMode : int {
    fmInteractive = 0,   // waits for the user
    fmAutoStart = 1,     // programs at once (with exactly four arguments)
    fmCloseOnSuccess = 2,
    fmCloseAlways = 3,   // closes after a failure or a password request too
};

// The controller family the command line names; the codes of the firmware
// header's controller type, -1 for the OBD module.
enum EcuFamily : int { efNone = 0, efPemra2 = 2, efPemra3 = 3, efPemra4 = 4, efZentro = -1 };

struct sCommandLine {
    int flasherMode = fmInteractive;
    int ecuFamily = efNone;
    std::optional<std::string> language;       // the two characters of "--lang=XX"
    std::optional<std::string> firmwareFile;   // after "-s", or the only argument when it names a file
    std::optional<std::string> port;           // after "--port="
    bool autoStart = false;                    // a mode above 0 with exactly four arguments
    bool autoStartRefused = false;             // a mode above 0 with any other number of them
    bool usageAsked = false;                   // "--help" or "-h" (not as the file after "-s")
};

// The arguments after the program's name, each compared exactly (case
// counts); a later argument overrides an earlier one of its kind, anything
// else is ignored.
sCommandLine parseCommandLine(const std::vector<std::string>& args,
                              const std::function<bool(const std::string&)>& fileExists);

// What the standard error output says of a refused automatic start: one line
// (with its line break) naming the arguments it takes and how many came; ""
// when the arguments start programming or do not ask to.
std::string autoStartRefusedLine(const std::vector<std::string>& args);

// What "--help" prints: the command line above, as a user types it.
const char* commandLineUsage();

}  // namespace pyrelle

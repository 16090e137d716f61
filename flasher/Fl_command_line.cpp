/*
 * Turns the flashing program's arguments into one record and words the message for a refused
 * automatic start. A single pass from left to right fills the record; the start decisions follow
 * from the final mode and the raw argument count. The refusal message parses the arguments again,
 * so both share one rule.
 */
#include "flasher/Fl_command_line.h"

#include <string>

namespace pyrelle {

namespace {

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

sCommandLine parseCommandLine(const std::vector<std::string>& args,
                              const std::function<bool(const std::string&)>& fileExists) {
    sCommandLine c;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-m0" || a == "-m1" || a == "-m2" || a == "-m3") {
            c.flasherMode = a[2] - '0';
        } else if (a == "--ecu=pemra2") {
            c.ecuFamily = efPemra2;
        } else if (a == "--ecu=pemra3") {
            c.ecuFamily = efPemra3;
        } else if (a == "--ecu=pemra4") {
            c.ecuFamily = efPemra4;
        } else if (a == "--ecu=zentro") {
            // Nine characters are the seven of the prefix and two of the code: "--lang=de" is
            // taken, "--lang=de_DE" is ignored.
            c.ecuFamily = efZentro;
        } else if (startsWith(a, "--lang=") && a.size() == 9) {
            c.language = a.substr(7);
        } else if (a == "-s") {
            // The next argument is the file, whatever it looks like.
            if (i + 1 < args.size()) c.firmwareFile = args[++i];
        } else if (startsWith(a, "--port=") && a.size() > 7) {
            // A bare "--port=" fails the length test above and leaves an earlier port in place.
            c.port = a.substr(7);
        } else if (a == "--help" || a == "-h") {
            c.usageAsked = true;
        }
    }
    // An empty fileExists skips this test, since calling an empty std::function would throw.
    if (args.size() == 1 && fileExists && fileExists(args[0])) c.firmwareFile = args[0];
    // Counts raw arguments, not options: "-m1 --port=P -s F" is four, and adding "--lang=de" makes
    // five, which refuses the start.
    c.autoStart = c.flasherMode > 0 && args.size() == 4;
    c.autoStartRefused = c.flasherMode > 0 && args.size() != 4;
    return c;
}

std::string autoStartRefusedLine(const std::vector<std::string>& args) {
    // No file test is passed because a firmware file found that way has no bearing on the refusal.
    const sCommandLine c = parseCommandLine(args, {});
    if (!c.autoStartRefused) return "";
    const std::string mode = "-m" + std::to_string(c.flasherMode);
    return "pyrelle: " + mode + " programs at once only with exactly four arguments: " + mode +
           " --port=<port> -s <firmware file> (" + std::to_string(args.size()) + " given)\n";
}

const char* commandLineUsage() {
    return "usage: pyrelle [-m0|-m1|-m2|-m3] [--ecu=pemra2|pemra3|pemra4|zentro] [--port=PORT] [--lang=XX]\n"
           "               [-s FILE | FILE]\n"
           "  Writes a firmware file into a controller or the OBD module.\n"
           "  -m0         waits for the user (the default)\n"
           "  -m1 .. -m3  program at once, with exactly four arguments (-m1 --port=PORT -s FILE);\n"
           "              -m2 closes after success, -m3 after any end; the final status is one line\n"
           "              on the standard error output, the exit status 1 unless programmed\n"
           "  --ecu=      the controller family\n"
           "  --port=     the serial port's device path\n"
           "  --lang=XX   the language by its two letters\n"
           "  -s FILE     the firmware file; a lone argument that names a file is taken as one too\n";
}

}  // namespace pyrelle

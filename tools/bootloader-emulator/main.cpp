// pyrelle-bootloader-emulator: a Pemra2, Pemra3 or Tarvo bootloader, or a
// controller with a Tarvo bootloader, on a pseudo-terminal, for trying
// Pyrelle (and Karsolin) by hand. Prints the port to use (also usable through
// KARSOLIN_EXTRA_PORTS) and takes commands on standard input.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "controller_emulator_bootloader.h"
#include "controller_emulator_tarvos.h"
#include "flasher/workers/Mt_worker_pemra.h"
#include "flasher/workers/Mt_worker_tarvo.h"
#include "framework/Bs_result.h"
#include "pemra_bootloader_emulator.h"
#include "platform/base/Msw_program_usage.h"
#include "tarvo_bootloader_emulator.h"

namespace {

// Printed on standard error for wrong arguments, with exit code 2, and for commands the loop in
// main does not take. It repeats the option names and defaults of main, so the two have to change
// together.
const char kUsage[] =
    "usage: pyrelle-bootloader-emulator --family pemra2|pemra3|tarvo [--paced]\n"
    "       pyrelle-bootloader-emulator --family controller [--firmware N] [--version-at ADDRESS]\n"
    "           [--password TEXT] [--paced]\n"
    "  controller: the emulated controller on an idling engine (firmware N, default 1220000)\n"
    "  answers Karsolin; the Tarvo wake-up at 9600 baud puts it into its bootloader, whose\n"
    "  password is the controller's lock password; a started firmware reports the 4 bytes\n"
    "  (high first) at ADDRESS (hex, default C000) of the new flash as its version\n"
    "commands (standard input):\n"
    "  power                          (pemra) power the controller on: the bootloader starts syncing\n"
    "  fault never-sync               (pemra) never sends its sync byte\n"
    "  fault wrong-ack erase|write N  (pemra) a wrong acknowledgement to the Nth erase or write\n"
    "  fault corrupt-read N           (pemra) one wrong byte in the Nth read-back\n"
    "  fault silent N                 no answer after request N\n"
    "  fault never-wake               (tarvo, controller) never answers the wake-up\n"
    "  fault corrupt-reads K          (tarvo, controller) the next K data read-backs are corrupted\n"
    "  lock PASSWORD                  (tarvo) asks for this password; (controller) locks the controller\n"
    "  unlock                         (controller)\n"
    "  identity TYPE VERSION          (tarvo, controller) plain type and bootloader version, hex\n"
    "  state                          (controller) \"bootloader\", or \"program\" and the firmware version\n"
    "  dump                           the request log and the flash as hex, then \"end of dump\"\n"
    "  quit\n";

// Prints the requests in the order the emulator returns them, then the flash in lines of 16 bytes.
// Lines that are all FF are left out, so a jump in the addresses means blank flash.
void dumpPemra(const cPemraBootloaderEmulator& e) {
    for (const auto& r : e.requests()) {
        std::printf("%6d baud  op %02X  addr %04X  len %3u\n", r.baud, r.opcode, r.address, r.length);
    }
    const auto flash = e.flash();
    for (std::size_t line = 0; line < flash.size(); line += 16) {
        bool blank = true;
        // Reads 16 bytes whatever is left, so the flash size has to be a multiple of 16.
        for (std::size_t i = 0; i < 16; ++i) blank = blank && flash[line + i] == 0xFF;
        if (blank) continue;
        std::printf("%04zX:", line);
        for (std::size_t i = 0; i < 16; ++i) std::printf(" %02X", flash[line + i]);
        std::printf("\n");
    }
}

void dumpTarvo(const cTarvoBootloaderEmulator& e) {
    for (const auto& r : e.requests()) {
        std::printf("%6d baud  op %02X  addr %06X  count %3u\n", r.baud, r.opcode, r.address, r.count);
        // Only writes are followed by their data bytes; other requests take a single line.
        if (r.opcode != pyrelle::tarvoWrite) continue;
        std::printf("        ");
        for (std::uint8_t b : r.data) std::printf(" %02X", b);
        std::printf("\n");
    }
    std::printf("started: %s\n", e.started() ? "yes" : "no");
    // The 16-byte lines that hold a written byte; erased bytes read FF.
    const auto flash = e.flash();
    for (auto it = flash.begin(); it != flash.end();) {
        const std::uint32_t line = it->first & ~0xFu;
        std::printf("%06X:", line);
        for (std::uint32_t i = 0; i < 16; ++i) {
            const auto at = flash.find(line + i);
            std::printf(" %02X", at == flash.end() ? 0xFF : at->second);
        }
        std::printf("\n");
        // Jumps to the first written byte past this line, so no line is printed twice and
        // unwritten stretches are skipped.
        it = flash.lower_bound(line + 16);
    }
}

// Reads text as hex, and leaves out as it was when it returns false.
bool hexNumber(const std::string& text, std::uint32_t& out) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str(), &end, 16);
    // *end is the first character strtoul could not use, so C0G0 is refused as a whole and not
    // read as C0. The highest value taken is FFFFFF, the six digits dumpTarvo prints.
    if (text.empty() || *end || v > 0xFFFFFF) return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string family, password;
    bool paced = false, passwordGiven = false;
    unsigned firmware = 1220000;
    std::uint32_t versionAt = 0xC000;
    if (answerUsage(argc, argv, kUsage)) return 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Guards argv[++i] below: an option that needs a value but comes last matches no branch
        // with a value and ends in the usage text.
        const bool valued = i + 1 < argc;
        if (a == "--family" && valued) {
            family = argv[++i];
        } else if (a == "--paced") {
            paced = true;
        } else if (a == "--firmware" && valued) {
            char* end = nullptr;
            const std::string text = argv[++i];
            firmware = static_cast<unsigned>(std::strtoul(text.c_str(), &end, 10));
            // An empty family is the sign of bad arguments and leads to the usage text below.
            // Setting i to argc ends the loop, so that a later --family cannot fill it in again.
            if (text.empty() || *end) family.clear(), i = argc;
        } else if (a == "--version-at" && valued) {
            if (!hexNumber(argv[++i], versionAt)) family.clear(), i = argc;
        } else if (a == "--password" && valued) {
            // Noted apart from the text, so that an empty password given on purpose still locks
            // the controller.
            password = argv[++i], passwordGiven = true;
        } else {
            family.clear();
            break;
        }
    }
    // Past the choice of family exactly one of pemra, tarvo and controller is set, and side goes
    // with controller. The command loop tells by these pointers which commands apply. side is
    // declared after the controller it refers to, so it is also destroyed before it.
    std::unique_ptr<cPemraBootloaderEmulator> pemra;
    std::unique_ptr<cTarvoBootloaderEmulator> tarvo;
    std::unique_ptr<cControllerEmulator> controller;
    std::unique_ptr<cControllerBootloaderSide> side;
    if (family == "pemra2" || family == "pemra3") {
        pemra = std::make_unique<cPemraBootloaderEmulator>(family == "pemra2" ? 2 : 3);
        pemra->setPacing(paced);
        std::printf("%s\n", pemra->path().c_str());
    } else if (family == "tarvo") {
        tarvo = std::make_unique<cTarvoBootloaderEmulator>();
        tarvo->setPacing(paced);
        std::printf("%s\n", tarvo->path().c_str());
    } else if (family == "controller") {
        controller = makeRunningCarEmulator(eMaVersion::V1, firmware);
        controller->setPacedAt9600(paced);
        // Locked before start(), so a client never meets the controller without its password.
        if (passwordGiven) controller->lock(password);
        if (controller->start() != errOk) {
            std::fputs("cannot open a pseudo-terminal\n", stderr);
            return 1;
        }
        side = std::make_unique<cControllerBootloaderSide>(*controller, versionAt);
        side->bootloader().setPacing(paced);
        // Done before the port is printed, so that whoever reads the name can send the wake-up
        // straight away.
        side->enterOnWakeUp();
        std::printf("%s\n", controller->portName().c_str());
    } else {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Into a pipe standard output is buffered in full, and a program waiting there for the port
    // name would not get it while the loop below waits for commands.
    std::fflush(stdout);
    // The Tarvo bootloader for both families that have one, null only for pemra; the dump command
    // relies on this when it dereferences the pointer.
    cTarvoBootloaderEmulator* tarvoSide = tarvo ? tarvo.get() : side ? &side->bootloader() : nullptr;

    // Kept outside the loop, so faults add up: never-wake followed by silent 3 leaves both in
    // force. No command clears them; a new number replaces the old one.
    cPemraBootloaderEmulator::sFaults pemraFaults;
    cTarvoBootloaderEmulator::sFaults tarvoFaults;
    std::string line;
    // The end of standard input stops the emulator just as quit does.
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string cmd, what;
        in >> cmd;
        if (cmd == "quit") break;
        if (cmd == "dump") {
            pemra ? dumpPemra(*pemra) : dumpTarvo(*tarvoSide);
            // A dump varies in length, so this line tells a reading program where it ends.
            std::printf("end of dump\n");
        } else if (cmd == "power" && pemra) {
            pemra->powerCycle();
        } else if (cmd == "lock" && tarvoSide) {
            // Takes one word, so a password with a space is cut there, and a lock without a word
            // passes an empty text.
            std::string text;
            in >> text;
            if (controller) {
                controller->lock(text);
            } else {
                tarvo->setLockPassword(text);
            }
        } else if (cmd == "unlock" && controller) {
            controller->unlock();
        } else if (cmd == "identity" && tarvoSide) {
            // Read as int because >> into an 8-bit type would take a single character: 31 has to
            // become 0x31, not the character 3. A missing value stays 0, and the casts below keep
            // the low 8 bits.
            int type = 0, version = 0;
            in >> std::hex >> type >> version;
            tarvoSide->setIdentity(static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(version));
        } else if (cmd == "state" && controller) {
            if (side->inBootloader()) {
                std::printf("bootloader\n");
            } else {
                std::printf("program %lld\n", controller->get("controller.softwareVer"));
            }
        } else if (cmd == "fault") {
            in >> what;
            int n = 0;
            if (what == "never-sync") pemraFaults.neverSync = true;
            else if (what == "wrong-ack") {
                std::string op;
                in >> op >> n;
                // Any word other than erase counts as write.
                pemraFaults.wrongAckOpcode = op == "erase" ? pyrelle::pemraErase : pyrelle::pemraWrite;
                pemraFaults.wrongAckNth = n;
            } else if (what == "corrupt-read" && in >> n) pemraFaults.corruptReadNth = n;
            else if (what == "silent" && in >> n) pemraFaults.silentAfterRequest = tarvoFaults.silentAfterRequest = n;
            else if (what == "never-wake") tarvoFaults.neverWake = true;
            else if (what == "corrupt-reads" && in >> n) tarvoFaults.corruptReads = n;
            else {
                std::fputs("unknown fault\n", stderr);
                // Passes over setFaults, so the faults already set stay in force. A fault whose
                // number is missing, such as silent alone, ends here too.
                continue;
            }
            // silent is noted in both sets, since the emulators count their own requests; only the
            // one that exists is given its set.
            if (pemra) pemra->setFaults(pemraFaults);
            if (tarvoSide) tarvoSide->setFaults(tarvoFaults);
        } else if (!cmd.empty()) {
            // Also reached by a known command that does not fit the family, such as power with
            // tarvo or unlock with pemra3, because those tests include the pointer. An empty line
            // is passed over.
            std::fputs(kUsage, stderr);
        }
        std::fflush(stdout);
    }
    // The controller stops serving first: its thread may be in the bootloader side.
    if (controller) controller->stop();
    // Only after stop() has the controller's thread no more calls to make into this object.
    side.reset();
    return 0;
}

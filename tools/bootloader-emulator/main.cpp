// pyrelle-bootloader-emulator: a Pemra2, Pemra3 or Tarvo bootloader on a
// pseudo-terminal, for trying Pyrelle by hand. Prints the port to use (also
// usable through KARSOLIN_EXTRA_PORTS) and takes commands on standard input.

#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "flasher/workers/Mt_worker_pemra.h"
#include "flasher/workers/Mt_worker_tarvo.h"
#include "pemra_bootloader_emulator.h"
#include "tarvo_bootloader_emulator.h"

namespace {

const char kUsage[] =
    "usage: pyrelle-bootloader-emulator --family pemra2|pemra3|tarvo [--paced]\n"
    "commands (standard input):\n"
    "  power                          (pemra) power the controller on: the bootloader starts syncing\n"
    "  fault never-sync               (pemra) never sends its sync byte\n"
    "  fault wrong-ack erase|write N  (pemra) a wrong acknowledgement to the Nth erase or write\n"
    "  fault corrupt-read N           (pemra) one wrong byte in the Nth read-back\n"
    "  fault silent N                 no answer after request N\n"
    "  fault never-wake               (tarvo) never answers the wake-up\n"
    "  fault corrupt-reads K          (tarvo) the next K data read-backs are corrupted\n"
    "  lock PASSWORD                  (tarvo) asks for this password\n"
    "  identity TYPE VERSION          (tarvo) plain type and bootloader version\n"
    "  dump                           the request log and the flash as hex\n"
    "  quit\n";

void dumpPemra(const cPemraBootloaderEmulator& e) {
    for (const auto& r : e.requests()) {
        std::printf("%6d baud  op %02X  addr %04X  len %3u\n", r.baud, r.opcode, r.address, r.length);
    }
    const auto flash = e.flash();
    for (std::size_t line = 0; line < flash.size(); line += 16) {
        bool blank = true;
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
        if (r.opcode != pyrelle::tarvoWrite) continue;
        std::printf("        ");
        for (std::uint8_t b : r.data) std::printf(" %02X", b);
        std::printf("\n");
    }
    std::printf("started: %s\n", e.started() ? "yes" : "no");
}

}  // namespace

int main(int argc, char** argv) {
    std::string family;
    bool paced = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--family" && i + 1 < argc) {
            family = argv[++i];
        } else if (a == "--paced") {
            paced = true;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    std::unique_ptr<cPemraBootloaderEmulator> pemra;
    std::unique_ptr<cTarvoBootloaderEmulator> tarvo;
    if (family == "pemra2" || family == "pemra3") {
        pemra = std::make_unique<cPemraBootloaderEmulator>(family == "pemra2" ? 2 : 3);
        pemra->setPacing(paced);
        std::printf("%s\n", pemra->path().c_str());
    } else if (family == "tarvo") {
        tarvo = std::make_unique<cTarvoBootloaderEmulator>();
        tarvo->setPacing(paced);
        std::printf("%s\n", tarvo->path().c_str());
    } else {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::fflush(stdout);

    cPemraBootloaderEmulator::sFaults pemraFaults;
    cTarvoBootloaderEmulator::sFaults tarvoFaults;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string cmd, what;
        in >> cmd;
        if (cmd == "quit") break;
        if (cmd == "dump") {
            pemra ? dumpPemra(*pemra) : dumpTarvo(*tarvo);
        } else if (cmd == "power" && pemra) {
            pemra->powerCycle();
        } else if (cmd == "lock" && tarvo) {
            std::string password;
            in >> password;
            tarvo->setLockPassword(password);
        } else if (cmd == "identity" && tarvo) {
            int type = 0, version = 0;
            in >> std::hex >> type >> version;
            tarvo->setIdentity(static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(version));
        } else if (cmd == "fault") {
            in >> what;
            int n = 0;
            if (what == "never-sync") pemraFaults.neverSync = true;
            else if (what == "wrong-ack") {
                std::string op;
                in >> op >> n;
                pemraFaults.wrongAckOpcode = op == "erase" ? pyrelle::pemraErase : pyrelle::pemraWrite;
                pemraFaults.wrongAckNth = n;
            } else if (what == "corrupt-read" && in >> n) pemraFaults.corruptReadNth = n;
            else if (what == "silent" && in >> n) pemraFaults.silentAfterRequest = tarvoFaults.silentAfterRequest = n;
            else if (what == "never-wake") tarvoFaults.neverWake = true;
            else if (what == "corrupt-reads" && in >> n) tarvoFaults.corruptReads = n;
            else {
                std::fputs("unknown fault\n", stderr);
                continue;
            }
            if (pemra) pemra->setFaults(pemraFaults);
            if (tarvo) tarvo->setFaults(tarvoFaults);
        } else if (!cmd.empty()) {
            std::fputs(kUsage, stderr);
        }
        std::fflush(stdout);
    }
    return 0;
}

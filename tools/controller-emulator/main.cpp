// karsolin-controller-emulator: an emulated controller on a pseudo-terminal,
// for trying the programs by hand. Prints the port to use (also usable through
// KARSOLIN_EXTRA_PORTS) and takes commands on standard input.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <poll.h>
#include <unistd.h>

#include "controller_emulator.h"
#include "controller_emulator_memory.h"
#include "controller_emulator_tarvos.h"
#include "controller_emulator_test_tree.h"
#include "controller_emulator_tree_memory.h"

namespace {

volatile std::sig_atomic_t gQuit = 0;

void onSignal(int) { gQuit = 1; }

void usage() {
    std::cerr << "usage: karsolin-controller-emulator [--v0|--v1] [--firmware N] [--password TEXT]\n"
                 "                                    [--tree tarvos|test|flat] [--paced] [--link PATH]\n"
                 "  --tree: the controller's own tree (default), the small test tree, or a few\n"
                 "          fixed nodes without a tree\n"
                 "commands on standard input, one per line:\n"
                 "  silence N | crc | cut [BYTES] | echo | noise | delay MS | previous | close\n"
                 "  replace HEX...   (these line bytes in place of the next reply frame)\n"
                 "  lock TEXT | unlock | key | requests | quit\n";
}

std::string hex(const std::vector<std::uint8_t>& bytes) {
    std::string s;
    char b[4];
    for (auto v : bytes) {
        std::snprintf(b, sizeof b, "%02X ", v);
        s += b;
    }
    if (!s.empty()) s.pop_back();
    return s;
}

void printRequests(const cControllerEmulator& emu) {
    for (const auto& r : emu.requests()) {
        std::cout << (r.frameOk ? "request " : "bad frame ") << hex(r.frameOk ? r.payload : r.frame);
        if (!r.reply.empty()) std::cout << " -> " << hex(r.reply);
        if (r.faulted) std::cout << " (fault " << static_cast<int>(r.fault) << ")";
        if (!r.answered) std::cout << " (no answer)";
        std::cout << "\n";
    }
}

bool command(cControllerEmulator& emu, const std::string& line) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    if (cmd.empty()) return true;
    if (cmd == "quit") return false;
    if (cmd == "silence") {
        int n = 1;
        in >> n;
        emu.injectSilence(n);
    } else if (cmd == "crc") {
        emu.injectCorruptCrc();
    } else if (cmd == "cut") {
        unsigned n = 0;
        in >> n;
        emu.injectCutOff(n);
    } else if (cmd == "echo") {
        emu.injectWrongEcho();
    } else if (cmd == "noise") {
        emu.injectNoise();
    } else if (cmd == "delay") {
        int ms = 400;
        in >> ms;
        emu.injectDelay(ms);
    } else if (cmd == "previous") {
        emu.injectPreviousReply();
    } else if (cmd == "close") {
        emu.injectCloseLine();
    } else if (cmd == "replace") {
        std::vector<std::uint8_t> bytes;
        std::string h;
        while (in >> h) {
            char* end = nullptr;
            const unsigned long v = std::strtoul(h.c_str(), &end, 16);
            if (*end || v > 0xFF) {
                usage();
                return true;
            }
            bytes.push_back(static_cast<std::uint8_t>(v));
        }
        emu.injectReplacedReply(bytes);
    } else if (cmd == "lock") {
        std::string pw;
        in >> pw;
        emu.lock(pw);
    } else if (cmd == "unlock") {
        emu.unlock();
    } else if (cmd == "key") {
        std::cout << "last key: " << emu.lastRandomKey() << "\n";
    } else if (cmd == "requests") {
        printRequests(emu);
    } else {
        usage();
    }
    std::cout.flush();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    eMaVersion version = eMaVersion::V1;
    unsigned firmware = 1220000;
    std::string password, link, treeKind = "tarvos";
    bool passwordGiven = false, paced = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--v0") version = eMaVersion::V0;
        else if (a == "--v1") version = eMaVersion::V1;
        else if (a == "--firmware") {
            char* end = nullptr;
            const std::string text = next();
            firmware = static_cast<unsigned>(std::strtoul(text.c_str(), &end, 10));
            if (text.empty() || *end) {
                usage();
                return 2;
            }
        }
        else if (a == "--password") password = next(), passwordGiven = true;
        else if (a == "--paced") paced = true;
        else if (a == "--link") link = next();
        else if (a == "--tree") treeKind = next();
        else {
            usage();
            return 2;
        }
    }

    std::unique_ptr<cControllerEmulator> emulator;
    if (treeKind == "tarvos") {
        emulator = makeTarvosControllerEmulator(version, firmware);
    } else if (treeKind == "test") {
        auto tree = std::make_unique<emulator_test_tree::cTestTree>();
        tree->fill();
        emulator = makeTreeControllerEmulator(std::move(tree), version, firmware);
    } else if (treeKind == "flat") {
        auto memory = std::make_unique<cFlatEmulatedMemory>();
        memory->define({5, 23, 0}, {3});
        memory->define({3, 1, 0}, {0, 0}, "display.counter");  // a live value
        emulator = std::make_unique<cControllerEmulator>(std::move(memory), version, firmware);
        emulator->setScript("display.counter", scriptCounting());
    } else {
        usage();
        return 2;
    }
    cControllerEmulator& emu = *emulator;
    emu.setPacedAt9600(paced);
    if (passwordGiven) emu.lock(password);
    if (emu.start() != 0) {
        std::cerr << "cannot open a pseudo-terminal\n";
        return 1;
    }
    std::string port = emu.portName();
    if (!link.empty()) {
        ::unlink(link.c_str());
        if (::symlink(port.c_str(), link.c_str()) != 0) {
            std::perror("symlink");
            return 1;
        }
        port = link;
    }
    std::cout << port << std::endl;

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::string buffered;
    while (!gQuit) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        char chunk[256];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            // Standard input closed: keep serving until a signal.
            while (!gQuit) ::pause();
            break;
        }
        buffered.append(chunk, static_cast<std::size_t>(n));
        std::size_t eol;
        bool go = true;
        while (go && (eol = buffered.find('\n')) != std::string::npos) {
            go = command(emu, buffered.substr(0, eol));
            buffered.erase(0, eol + 1);
        }
        if (!go) break;
    }
    emu.stop();
    if (!link.empty()) ::unlink(link.c_str());
    return 0;
}

// karsolin-controller-emulator: an emulated controller on a pseudo-terminal,
// for trying the programs by hand. Prints the port to use (also usable through
// KARSOLIN_EXTRA_PORTS) and takes commands on standard input and, with
// --control, on a Unix socket (--send is the client).

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "controller_emulator.h"
#include "controller_emulator_drive.h"
#include "controller_emulator_engine.h"
#include "controller_emulator_errorlog.h"
#include "controller_emulator_memory.h"
#include "controller_emulator_reactions.h"
#include "controller_emulator_script.h"
#include "controller_emulator_tarvos.h"
#include "controller_emulator_test_tree.h"
#include "controller_emulator_traffic.h"
#include "controller_emulator_tree_memory.h"
#include "platform/base/Msw_program_usage.h"

namespace {

// Written by the signal handler and read by the main loop. A volatile sig_atomic_t is the kind of
// object a handler may set, so the handler does nothing more and main does the cleaning up.
volatile std::sig_atomic_t gQuit = 0;

void onSignal(int) { gQuit = 1; }

// One tick is 100 ms of a drive script, so "ramp 3000 0.9 50" takes 5 seconds. The run command
// goes back to this value after a freeze.
constexpr int kLiveTickMs = 100;
// A drive file or a command larger than this is not a hand-written one.
constexpr std::size_t kMostDriveFileBytes = 64 * 1024;
// Tested before each read of up to 256 bytes on the control socket, so a line can reach 4095 + 256
// = 4351 bytes. Commands from standard input do not pass this test.
constexpr std::size_t kMostCommandBytes = 4096;
// The wait for each piece of a command, not for the whole of it. The main loop does nothing else
// meanwhile, so a silent client holds up standard input for this long.
constexpr int kControlReadMs = 2000;
// A load coefficient beyond this doubles the gas of a 10 ms petrol time: no engine.
constexpr double kMostTrueKB = 0.1;

const char kUsage[] =
    "usage: karsolin-controller-emulator [--v0|--v1] [--firmware N] [--password TEXT]\n"
    "           [--tree tarvos|test|flat] [--engine idle|none] [--paced] [--link PATH] [--control PATH]\n"
    "       karsolin-controller-emulator --send PATH COMMAND...\n"
    "  --tree: the controller's own tree (default), the small test tree, or a few\n"
    "          fixed nodes without a tree\n"
    "  --engine: with the controller's own tree, an installed controller on an\n"
    "          idling engine (default), or a bare controller whose values hold\n"
    "  --control: also take commands on a Unix socket at PATH; --send gives one\n"
    "commands, one per line:\n"
    "  get PATH                 a node's values (\"display.rpm\", \"calib.userMap[2][5]\", \"display\")\n"
    "  set PATH VALUE...        one value, or every value of an array\n"
    "  script PATH KIND...      const V | seq V... | ramp FROM TO TICKS | step TICK BEFORE AFTER\n"
    "                           | pattern V... | count [BY] | off\n"
    "  drive FILE               the engine follows a drive script: a text file, one\n"
    "                           segment a line, each from where the last one left the\n"
    "                           engine; TICKS count live ticks of 100 ms, a segment\n"
    "                           without them lasts for ever; \"#\" starts a comment:\n"
    "                             idle RPM [TICKS]           idling at RPM\n"
    "                             point RPM MAP_BAR [TICKS]  at RPM, the manifold at MAP_BAR\n"
    "                             ramp RPM MAP_BAR TICKS     a straight line to there\n"
    "                             hold TICKS                 where it is\n"
    "                             stall [TICKS]              engine off\n"
    "                             repeat                     (last line) over and over\n"
    "  engine idle RPM | engine point RPM MAP_BAR | engine stall | engine jitter on|off\n"
    "  engine true-k K          the multiplier the engine really needs\n"
    "  engine true-kb KB        and its load coefficient, per ms of petrol time\n"
    "  freeze | run             stop or restart the live ticks\n"
    "  fault KIND               a fault for the next replies; faults queue, each acts\n"
    "                           in its turn (KIND alone works too):\n"
    "    silence [N] [write [PATH]]  the next N replies withheld (N counts replies, not\n"
    "                           time; default 1); with write, from the next write request\n"
    "                           (of PATH) on: the controller acts on it, its answer never\n"
    "                           comes\n"
    "    crc                    the next reply frame with a wrong check value\n"
    "    cut [BYTES]            the next reply frame cut to its first BYTES bytes\n"
    "                           (default half; always short of the whole)\n"
    "    echo                   the next reply, if to a read, names another address\n"
    "    noise                  5 stray bytes before the next reply frame\n"
    "    delay [MS]             the next reply MS milliseconds late (default 400)\n"
    "    previous               the previous request's reply again, in place of the next\n"
    "    close                  the line closed in place of the next reply, for the run\n"
    "    drop [N] [write]       the line down both ways for the next N requests, as a\n"
    "                           pulled plug: not applied, no reply (N counts requests,\n"
    "                           not time; default 1); with write, from the next write on\n"
    "    replace HEX...         these line bytes (hex) in place of the next reply frame\n"
    "                           (none: no reply)\n"
    "  refuse PATH | allow PATH writes to a node answered 0x67, or not\n"
    "  errors CODE...           the stored error codes (none: an empty list)\n"
    "  recorder fill            the event recorder full: 1000 records, mode 1, index 999\n"
    "  lock TEXT | unlock | key | log | requests | quit\n";

void usage() { std::cerr << kUsage; }

// Each byte takes two digits and a blank, which with the closing zero fills the 4 bytes of b. The
// last blank is dropped: 05 and A0 give "05 A0", and no bytes give an empty text.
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

// One line per recorded request. A good frame shows its payload, a bad one the whole frame as
// received, since its payload cannot be relied on. Reply, fault number and "(no answer)" are added
// where they apply.
std::string requestsText(const cControllerEmulator& emu) {
    std::ostringstream out;
    for (const auto& r : emu.requests()) {
        out << (r.frameOk ? "request " : "bad frame ") << hex(r.frameOk ? r.payload : r.frame);
        if (!r.reply.empty()) out << " -> " << hex(r.reply);
        if (r.faulted) out << " (fault " << static_cast<int>(r.fault) << ")";
        if (!r.answered) out << " (no answer)";
        out << "\n";
    }
    return out.str();
}

// Base 0 lets a word be decimal, hexadecimal or octal: "31", "0x1F" and "037" all give 31. The
// whole word must be used up, so "12rpm" fails. On failure out may have been changed already.
bool toNumber(const std::string& word, long long& out) {
    if (word.empty()) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would turn
    // down a good number.
    errno = 0;
    out = std::strtoll(word.c_str(), &end, 0);
    return *end == '\0' && errno == 0;
}

// Works as toNumber does, for fractions. strtod also takes "nan" and "inf", so a caller with a
// range to keep must test for it itself.
bool toReal(const std::string& word, double& out) {
    if (word.empty()) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtod(word.c_str(), &end);
    return *end == '\0' && errno == 0;
}

std::string values(const std::vector<long long>& v) {
    std::string s;
    for (long long x : v) s += (s.empty() ? "" : " ") + std::to_string(x);
    return s;
}

// A node's values; a branch: every leaf below it, one a line.
std::string getText(cControllerEmulator& emu, const std::string& path) {
    std::string out;
    // The return inside the lambda leaves the lambda, not getText; the text is handed back through
    // the captured out.
    emu.withModel([&](cControllerModel& m) {
        const sNodeLayout node = m.layout(path);
        if (node.isLeaf) {
            // An index in the path picks one element of an array: "calib.userMap[2][5]" gives one
            // number, "calib.userMap" gives all its values on one line.
            const bool one = !node.isArray || path.find('[') != std::string::npos;
            out = (one ? std::to_string(m.get(path)) : values(m.getAll(path))) + "\n";
            return;
        }
        // The nodes found here can be branches too, which have no values of their own, so the
        // layout of each is asked for and the leaves alone are printed.
        for (const sCoveredNode& n : m.memory().nodesAt(node.address)) {
            if (m.layout(n.path).isLeaf) out += n.path + " " + values(m.getAll(n.path)) + "\n";
        }
    });
    return out;
}

// Turns command lines into calls on the emulator. Standard input and the control socket share one
// object, and the main loop runs their commands one after another. It keeps a reference, so the
// emulator has to outlive it.
class cCommands {
public:
    explicit cCommands(cControllerEmulator& emu) : emu_(emu) {}

    // Runs one command line; its output (lines) in out. False for quit.
    bool run(const std::string& line, std::string& out) {
        std::istringstream in(line);
        std::vector<std::string> w;
        // Splits at any white space, so repeated blanks and a carriage return at the end of the
        // line do no harm. It also means that no argument can contain a blank.
        for (std::string word; in >> word;) w.push_back(word);
        if (w.empty()) return true;
        try {
            if (w[0] == "quit") return false;
            // The "error: " at the start is part of the protocol: send() looks for it at the head
            // of the reply to choose its exit code. The catch below uses the same prefix, so a bad
            // command is reported and the emulator runs on.
            if (!dispatch(w, out)) out += std::string("error: ") + "unknown command; try help\n";
        } catch (const std::exception& e) {
            out += std::string("error: ") + e.what() + "\n";
        }
        return true;
    }

private:
    // Both limits count the command word itself: "get PATH" is need(w, 2, 2).
    static void need(const std::vector<std::string>& w, std::size_t least, std::size_t most) {
        if (w.size() < least || w.size() > most) throw cEmulatorError("wrong number of words for " + w[0]);
    }
    static long long number(const std::string& word) {
        long long v = 0;
        if (!toNumber(word, v)) throw cEmulatorError("not a number: " + word);
        return v;
    }
    static double real(const std::string& word) {
        double v = 0;
        if (!toReal(word, v)) throw cEmulatorError("not a number: " + word);
        return v;
    }
    // The recorder is attached when a command first needs it and found again afterwards, so later
    // commands work on the same stored errors.
    cErrorLogRecorder& errorLog() {
        if (cErrorLogRecorder* e = emu_.attached<cErrorLogRecorder>()) return *e;
        return emu_.attach<cErrorLogRecorder>();
    }
    // An engine is present or not depending on how the emulator was built. Throwing here lets the
    // drive and engine commands use the result without a test of their own.
    cEnginePlant& engine() {
        cEnginePlant* e = emu_.attached<cEnginePlant>();
        if (!e) throw cEmulatorError("no engine on this controller (--engine idle, --tree tarvos)");
        return *e;
    }

    // Returns false for an unknown command and throws for a known one with wrong arguments, so
    // run() can word the two errors differently. The words are not const because the fault branch
    // removes the first.
    bool dispatch(std::vector<std::string>& w, std::string& out) {
        const std::string& cmd = w[0];
        if (cmd == "help") {
            out += kUsage;
        } else if (cmd == "get") {
            need(w, 2, 2);
            out += getText(emu_, w[1]);
        } else if (cmd == "set") {
            need(w, 3, 1 + 65536);
            std::vector<long long> v;
            // Every word is converted before the model is touched, so "set display.rpm 9x" throws
            // and changes nothing.
            for (std::size_t i = 2; i < w.size(); ++i) v.push_back(number(w[i]));
            emu_.withModel([&](cControllerModel& m) {
                const sNodeLayout node = m.layout(w[1]);
                // The same rule as in getText. One value for a scalar or an indexed element goes
                // to set; all other cases go to setAll, also a single value for a whole array.
                const bool one = !node.isArray || w[1].find('[') != std::string::npos;
                if (one && v.size() == 1) {
                    m.set(w[1], v[0]);
                } else {
                    m.setAll(w[1], v);
                }
            });
        } else if (cmd == "script") {
            need(w, 3, 1 + 65536);
            if (w[2] == "off") {
                need(w, 3, 3);
                emu_.clearScript(w[1]);
            } else {
                cNodeScript s;
                std::string error;
                // Parsed into a local script first. When the text is wrong, the exception leaves
                // the script already running on the node in place.
                if (!parseNodeScript({w.begin() + 2, w.end()}, s, error)) throw cEmulatorError(error);
                emu_.setScript(w[1], s);
            }
        } else if (cmd == "drive") {
            need(w, 2, 2);
            std::ifstream file(w[1], std::ios::binary);
            if (!file) throw cEmulatorError("cannot read " + w[1]);
            // Room for one byte more than allowed: a file of 65536 bytes is taken, and one that
            // fills all 65537 is known to be too large without asking for its size or reading the
            // rest.
            std::string text(kMostDriveFileBytes + 1, '\0');
            file.read(text.data(), static_cast<std::streamsize>(text.size()));
            text.resize(static_cast<std::size_t>(file.gcount()));
            if (text.size() > kMostDriveFileBytes) throw cEmulatorError(w[1] + " is too large for a drive script");
            sDriveScript script;
            std::string error;
            // The engine is handed the script after the whole text has parsed, so a mistake in the
            // last line does not leave it on half a drive.
            if (!parseDriveScript(text, script, error)) throw cEmulatorError(w[1] + ": " + error);
            engine().drive(script);
        } else if (cmd == "engine") {
            // A first, rough check. Each form below tests its exact number of words, and whatever
            // fits none of them ends in the list of forms at the bottom.
            need(w, 2, 4);
            cEnginePlant& e = engine();
            if (w[1] == "idle" && w.size() == 3) {
                e.idle(real(w[2]));
            } else if (w[1] == "point" && w.size() == 4) {
                e.setOperatingPoint(real(w[2]), real(w[3]));
            } else if (w[1] == "stall" && w.size() == 2) {
                e.stall();
            } else if (w[1] == "jitter" && w.size() == 3 && (w[2] == "on" || w[2] == "off")) {
                e.setJitter(w[2] == "on");
            } else if (w[1] == "true-k" && w.size() == 3) {
                // The settings are replaced as a whole, so they are fetched, changed in one field
                // and put back; a fresh sEngineSettings would lose the others, such as trueKB.
                sEngineSettings s = e.settings();
                s.trueK = real(w[2]);
                // Written as "not above 0" rather than "0 or less" because a NaN fails every
                // comparison: this form turns it down, the other would let it through.
                if (!(s.trueK > 0)) throw cEmulatorError("a multiplier above 0, please");
                e.setSettings(s);
            } else if (w[1] == "true-kb" && w.size() == 3) {
                sEngineSettings s = e.settings();
                s.trueKB = real(w[2]);
                // Negated for the same reason as with true-k: "nan" must be refused along with
                // -0.01 and 0.2.
                if (!(s.trueKB >= 0 && s.trueKB <= kMostTrueKB)) {
                    throw cEmulatorError("a load coefficient from 0 to 0.1, please");
                }
                e.setSettings(s);
            } else {
                throw cEmulatorError(
                    "engine idle RPM | point RPM MAP_BAR | stall | jitter on|off | true-k K | true-kb KB");
            }
        } else if (cmd == "freeze") {
            // A tick length of 0 stops the live ticks. Drive scripts count those ticks, so they
            // stand still as well.
            emu_.setLiveTickMs(0);
        } else if (cmd == "run") {
            emu_.setLiveTickMs(kLiveTickMs);
        } else if (cmd == "refuse" || cmd == "allow") {
            need(w, 2, 2);
            cControllerReactions& r = controllerReactions(emu_);
            if (cmd == "refuse") {
                r.refuseWritesTo(w[1]);
            } else {
                r.allowWritesTo(w[1]);
            }
        } else if (cmd == "errors") {
            need(w, 1, 1 + 200);
            std::vector<std::uint8_t> codes;
            for (std::size_t i = 1; i < w.size(); ++i) {
                // Checked while still a long long, because the cast to a byte would turn 256 into
                // 0 and 257 into 1. The list is set after the loop, so one bad code leaves the
                // stored errors as they were.
                const long long c = number(w[i]);
                if (c < 1 || c > 255) throw cEmulatorError("an error code is 1 to 255: " + w[i]);
                codes.push_back(static_cast<std::uint8_t>(c));
            }
            errorLog().setErrors(codes);
        } else if (cmd == "recorder") {
            need(w, 2, 2);
            if (w[1] != "fill") throw cEmulatorError("recorder fill");
            // Tested before errorLog() is called, since that call may attach a recorder: a refused
            // command should leave the controller as it was.
            if (!emu_.has("diagn2.events.mode")) throw cEmulatorError("no event recorder before firmware 1101346");
            errorLog().fill();
        } else if (cmd == "lock") {
            need(w, 1, 2);
            emu_.lock(w.size() > 1 ? w[1] : std::string());
        } else if (cmd == "unlock") {
            emu_.unlock();
        } else if (cmd == "key") {
            out += "last key: " + emu_.lastRandomKey() + "\n";
        } else if (cmd == "requests") {
            out += requestsText(emu_);
        } else if (cmd == "log") {
            out += trafficDump(emu_);
        } else if (cmd == "fault") {
            need(w, 2, 1 + 65536);
            // fault() expects the kind as the first word, so "fault silence 3" becomes "silence
            // 3". cmd refers to w[0] and from here on names the kind, no longer "fault".
            w.erase(w.begin());
            if (!fault(w)) throw cEmulatorError("unknown fault: " + w[0]);
        } else {
            // The faults are also commands of their own.
            return fault(w);
        }
        return true;
    }

    // Queues one fault on the emulator. Returns false when the kind is unknown, which the caller
    // reports in its own way, and throws when an argument is wrong.
    bool fault(const std::vector<std::string>& w) {
        const std::string& f = w[0];
        // "write", perhaps with a node's path, as the last words: the fault
        // begins with the next write request (of that node).
        const auto write = std::find(w.begin() + 1, w.end(), std::string("write"));
        const bool fromWrite = write != w.end();
        const std::string writeTo = fromWrite && write + 1 != w.end() ? *(write + 1) : std::string();
        // The number of words before "write", or of all words without it. For "silence 3 write
        // display.rpm" it is 2, so arg reads the 3; for "silence write" it is 1, and arg gives the
        // default instead of trying to read "write" as a number.
        const std::size_t words = static_cast<std::size_t>(write - w.begin());
        auto arg = [&](long long fallback) { return words > 1 ? number(w[1]) : fallback; };
        if (f == "silence") {
            emu_.injectSilence(static_cast<int>(arg(1)), fromWrite, writeTo);
        } else if (f == "crc") {
            emu_.injectCorruptCrc();
        } else if (f == "cut") {
            // Without BYTES a 0 is passed on; the default of half a frame that the help names is
            // not worked out here.
            emu_.injectCutOff(static_cast<unsigned>(arg(0)));
        } else if (f == "echo") {
            emu_.injectWrongEcho();
        } else if (f == "noise") {
            emu_.injectNoise();
        } else if (f == "delay") {
            emu_.injectDelay(static_cast<int>(arg(400)));
        } else if (f == "previous") {
            emu_.injectPreviousReply();
        } else if (f == "close") {
            emu_.injectCloseLine();
        } else if (f == "drop") {
            // injectDrop has no parameter for a node, so a path is refused here rather than
            // quietly ignored.
            if (!writeTo.empty()) throw cEmulatorError("a drop begins with any write, not one node's");
            emu_.injectDrop(static_cast<int>(arg(1)), fromWrite);
        } else if (f == "replace") {
            std::vector<std::uint8_t> bytes;
            // Runs over all the words, not just those before "write", as every one of them has to
            // be a byte. "1F" and "0x1F" are both taken, "100" is above 0xFF and refused. No words
            // at all give an empty list, which means no reply.
            for (std::size_t i = 1; i < w.size(); ++i) {
                char* end = nullptr;
                const unsigned long v = std::strtoul(w[i].c_str(), &end, 16);
                if (w[i].empty() || *end || v > 0xFF) throw cEmulatorError("not a byte: " + w[i]);
                bytes.push_back(static_cast<std::uint8_t>(v));
            }
            emu_.injectReplacedReply(bytes);
        } else {
            return false;
        }
        return true;
    }

    cControllerEmulator& emu_;
};

// ---- the control socket ----

bool socketAddress(const std::string& path, sockaddr_un& a) {
    // Cleared first, so that the path copied in below, which brings no closing zero of its own,
    // ends in one.
    a = sockaddr_un{};
    a.sun_family = AF_UNIX;
    // The path must be shorter than the field to leave room for that zero: with the 108 bytes of
    // Linux, 107 characters at most. An empty path is refused because it would not name a file.
    if (path.empty() || path.size() >= sizeof a.sun_path) return false;
    path.copy(a.sun_path, path.size());
    return true;
}

// A socket only its owner can reach: made under a private umask; a stale
// socket of ours is replaced, any other file at the path is left alone.
int listenOn(const std::string& path) {
    sockaddr_un a;
    if (!socketAddress(path, a)) {
        std::cerr << "control socket path too long or empty\n";
        return -1;
    }
    struct stat st{};
    // lstat looks at the entry itself: a symbolic link at the path is seen as a link, fails the
    // socket test and is left alone, whatever it points to.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode) || st.st_uid != ::getuid()) {
            std::cerr << path << " exists and is not our socket\n";
            return -1;
        }
        ::unlink(path.c_str());
    }
    // Non-blocking, so that accept4 returns at once if a client has gone again between poll and
    // accept. Without this the main loop could hang there.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    // bind creates the socket file with the umask of that moment; 077 takes away all rights of
    // group and others. The mask belongs to the whole process, so the old one is put back straight
    // after.
    const mode_t old = ::umask(077);
    const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::umask(old);
    if (bound != 0 || ::listen(fd, 4) != 0) {
        std::perror("control socket");
        ::close(fd);
        return -1;
    }
    return fd;
}

// One command per connection, from our own user only: read a line, answer,
// close. An action without output answers "ok".
void serveControl(int listener, cCommands& commands, bool& quit) {
    // On Linux the accepted socket does not inherit the listener's non-blocking mode. Its reads
    // can block, which is why a poll with a time limit comes before each of them.
    const int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return;
    ucred peer{};
    socklen_t len = sizeof peer;
    // The kernel supplies the user of the other end, so this does not depend on anything the
    // client says. It comes before the first read: nothing from another user gets as far as a
    // command.
    if (::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != ::getuid()) {
        ::close(c);
        return;
    }
    std::string line;
    char chunk[256];
    // Ends at the first newline, at the size limit, after a silent wait, or when the client closes
    // its side. Whatever has arrived by then is run as the command.
    while (line.find('\n') == std::string::npos && line.size() < kMostCommandBytes) {
        pollfd p{c, POLLIN, 0};
        if (::poll(&p, 1, kControlReadMs) <= 0) break;
        const ssize_t n = ::read(c, chunk, sizeof chunk);
        if (n <= 0) break;
        line.append(chunk, static_cast<std::size_t>(n));
    }
    // Without a newline find gives npos, and substr then takes the whole text. Anything after the
    // first newline is dropped, as a connection carries one command.
    line = line.substr(0, line.find('\n'));
    std::string out;
    // The flag ends the main loop after this call returns, so the client that sent quit still gets
    // its "ok".
    if (!commands.run(line, out)) quit = true;
    if (out.empty()) out = "ok\n";
    std::size_t at = 0;
    // write may take less than it was given, above all with a long log or a whole branch of
    // values, so the rest is sent from where it stopped.
    while (at < out.size()) {
        const ssize_t n = ::write(c, out.data() + at, out.size() - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
    }
    ::close(c);
}

// --send: the client. Exit 0 unless the emulator answered an error.
int send(const std::string& path, const std::string& command) {
    sockaddr_un a;
    if (!socketAddress(path, a)) return 2;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        std::perror(path.c_str());
        return 1;
    }
    // serveControl reads up to a newline, so this one lets it answer without waiting for its time
    // limit.
    const std::string line = command + "\n";
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 1;
    ::shutdown(fd, SHUT_WR);
    std::string reply;
    char chunk[4096];
    // The reply has no length in it. It ends where the emulator closes the connection, which read
    // reports as 0.
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) reply.append(chunk, static_cast<std::size_t>(n));
    ::close(fd);
    std::cout << reply;
    return reply.rfind("error:", 0) == 0 ? 1 : 0;
}

// Returns null for a tree or engine name it does not know, and main answers that with the usage
// text. The engine name counts with the tarvos tree alone; the other two do not look at it.
std::unique_ptr<cControllerEmulator> makeEmulator(const std::string& tree, const std::string& engine,
                                                  eMaVersion version, unsigned firmware) {
    if (tree == "tarvos") {
        if (engine == "idle") return makeRunningCarEmulator(version, firmware);
        if (engine == "none") return makeTarvosControllerEmulator(version, firmware);
        return nullptr;
    }
    if (tree == "test") {
        auto t = std::make_unique<emulator_test_tree::cTestTree>();
        // Filled before the move: afterwards t is empty and the tree belongs to the emulator.
        t->fill();
        return makeTreeControllerEmulator(std::move(t), version, firmware);
    }
    if (tree == "flat") {
        auto memory = std::make_unique<cFlatEmulatedMemory>();
        memory->define({5, 23, 0}, {3});
        // The name given here is what the script below, and the get and set commands, address the
        // node by.
        memory->define({3, 1, 0}, {0, 0}, "display.counter");
        auto emu = std::make_unique<cControllerEmulator>(std::move(memory), version, firmware);
        emu->setScript("display.counter", scriptCounting());
        return emu;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    eMaVersion version = eMaVersion::V1;
    unsigned firmware = 1220000;
    std::string password, link, control, treeKind = "tarvos", engineKind = "idle";
    bool passwordGiven = false, paced = false;
    if (answerUsage(argc, argv, kUsage)) return 0;
    // The client mode is handled before the options are read and returns at once, so --send has to
    // be the first argument and no emulator is started.
    if (argc >= 3 && std::string(argv[1]) == "--send") {
        std::string command;
        // The shell has already split the command; it is joined again with single blanks, so the
        // arguments set, display.rpm and 900 arrive as "set display.rpm 900".
        for (int i = 3; i < argc; ++i) command += (i > 3 ? " " : "") + std::string(argv[i]);
        return send(argv[2], command);
    }
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Gives the value that follows an option and moves i past it, so that the loop does not
        // take the value for an option. A missing value ends the program with code 2.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--v0") {
            version = eMaVersion::V0;
        } else if (a == "--v1") {
            version = eMaVersion::V1;
        } else if (a == "--firmware") {
            char* end = nullptr;
            const std::string text = next();
            firmware = static_cast<unsigned>(std::strtoul(text.c_str(), &end, 10));
            if (text.empty() || *end) {
                usage();
                return 2;
            }
        } else if (a == "--password") {
            // The flag tells an empty password that was given from none at all; the text alone
            // could not.
            password = next(), passwordGiven = true;
        } else if (a == "--paced") {
            paced = true;
        } else if (a == "--link") {
            link = next();
        } else if (a == "--control") {
            control = next();
        } else if (a == "--tree") {
            treeKind = next();
        } else if (a == "--engine") {
            engineKind = next();
        } else {
            usage();
            return 2;
        }
    }

    std::unique_ptr<cControllerEmulator> emulator = makeEmulator(treeKind, engineKind, version, firmware);
    if (!emulator) {
        usage();
        return 2;
    }
    cControllerEmulator& emu = *emulator;
    // Pace and lock are set before start() opens the line, so that they hold from the first
    // request on.
    emu.setPacedAt9600(paced);
    if (passwordGiven) emu.lock(password);
    if (emu.start() != 0) {
        std::cerr << "cannot open a pseudo-terminal\n";
        return 1;
    }
    int listener = -1;
    // Without --control the listener stays -1, a value that poll skips and the cleanup at the end
    // tests for.
    if (!control.empty() && (listener = listenOn(control)) < 0) return 1;
    std::string port = emu.portName();
    if (!link.empty()) {
        ::unlink(link.c_str());
        if (::symlink(port.c_str(), link.c_str()) != 0) {
            std::perror("symlink");
            return 1;
        }
        port = link;
    }
    // endl flushes: a script that reads the port through a pipe needs the line now, not when the
    // buffer fills.
    std::cout << port << std::endl;

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    cCommands commands(emu);
    std::string buffered;
    bool inputOpen = true, quit = false;
    while (!gQuit && !quit) {
        // poll ignores a negative descriptor and clears its revents. A closed standard input is
        // thus left out; otherwise it would report its end over and over and keep the loop busy.
        pollfd p[2] = {{inputOpen ? STDIN_FILENO : -1, POLLIN, 0}, {listener, POLLIN, 0}};
        // The limit of 200 ms matters for a signal that arrives just after gQuit was tested: poll
        // would not be interrupted, but the loop still comes round and sees the flag.
        if (::poll(p, 2, 200) <= 0) continue;
        if (p[1].revents & POLLIN) serveControl(listener, commands, quit);
        // A pipe whose writer has gone can report POLLHUP without POLLIN. It has to reach the read
        // below, which then returns 0 and marks the input as closed.
        if (!(p[0].revents & (POLLIN | POLLHUP))) continue;
        char chunk[256];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            // Standard input closed: keep serving until a signal (or quit on
            // the control socket).
            inputOpen = false;
            continue;
        }
        // A read may end in the middle of a line or hold several. What has no newline yet stays
        // here for the next read, and the loop below runs each finished line in turn, stopping at
        // a quit.
        buffered.append(chunk, static_cast<std::size_t>(n));
        for (std::size_t eol; !quit && (eol = buffered.find('\n')) != std::string::npos;) {
            std::string out;
            quit = !commands.run(buffered.substr(0, eol), out);
            buffered.erase(0, eol + 1);
            std::cout << out << std::flush;
        }
    }
    emu.stop();
    // The socket file outlives the descriptor, so closing alone would leave a stale one at the
    // path.
    if (listener >= 0) {
        ::close(listener);
        ::unlink(control.c_str());
    }
    if (!link.empty()) ::unlink(link.c_str());
    return 0;
}

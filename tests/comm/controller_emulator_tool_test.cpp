// The emulator program for use by hand: started as a process, driven through
// its standard input, talked to through the port it prints.

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "comm/Cm_io_comport.h"
#include "comm/Cm_link_hdlc.h"
#include "comm/Cm_ma_velmora_mib_rs_v0.h"
#include "comm/Cm_ma_velmora_mib_rs_v1.h"
#include "comm_test_util.h"
#include "framework/Bs_result.h"
#include "tool_process.h"

namespace {

using namespace std::chrono;

// The controller emulator with pipes on its standard input and output.
class EmulatorProcess : public cToolProcess {
public:
    explicit EmulatorProcess(std::vector<std::string> args)
        : cToolProcess(KARSOLIN_CONTROLLER_EMULATOR, std::move(args)) {}
    void send(const std::string& line) { ASSERT_TRUE(cToolProcess::send(line)); }
};

// replyWaitMs: the wait for a reply's first byte; generous where a slow
// machine must not turn a late answer into a lost one.
std::unique_ptr<cVelmoraMibRsV0> stackOn(const std::string& portName, bool v1, int replyWaitMs = 100) {
    int opened = errSystem;
    auto ma = openMemAccessStack(portName, v1, opened, replyWaitMs);
    EXPECT_EQ(opened, errOk);
    return ma;
}

}  // namespace

TEST(ControllerEmulatorTool, ServesTakesCommandsAndReportsTraffic) {
    for (bool v1 : {false, true}) {
        SCOPED_TRACE(v1 ? "V1" : "V0");
        EmulatorProcess emu({"--tree", "test", v1 ? "--v1" : "--v0", "--firmware", "1101336", "--password", "pw"});
        ASSERT_TRUE(emu.running());
        const std::string port = emu.readLine();
        ASSERT_FALSE(port.empty());
        auto ma = stackOn(port, v1);

        unsigned version = 0;
        EXPECT_EQ(ma->readSoftwareVersion(version), errPasswordRequired);
        EXPECT_EQ(ma->sendPassword("pw"), errOk);
        ASSERT_EQ(ma->readSoftwareVersion(version), errOk);
        EXPECT_EQ(version, 1101336u);

        // Commands are taken in order: the key line shows the fault is queued.
        emu.send("silence 1");
        emu.send("key");
        EXPECT_EQ(emu.readLine().rfind("last key:", 0), 0u);
        EXPECT_EQ(ma->readSoftwareVersion(version), errBadReply);
        emu.send("replace 7E 7E 11 56 95 7E");
        emu.send("key");
        emu.readLine();
        const unsigned char addr[3] = {5, 22, 0};  // controller.sciBaudrate at this firmware
        const unsigned char code = 3;
        EXPECT_EQ(ma->writeMemory(addr, &code, 1), errBadReply);
        EXPECT_EQ(ma->writeMemory(addr, &code, 1), errOk);

        emu.send("requests");
        std::vector<std::string> lines;
        for (int i = 0; i < 7; ++i) lines.push_back(emu.readLine());
        const std::string ver = v1 ? "02" : "00";
        EXPECT_EQ(lines[0], "request 12 " + ver + " 05 03 00 -> 66");
        EXPECT_EQ(lines[4].rfind("request 12 " + ver + " 05 03 00 -> 13", 0), 0u);
        EXPECT_NE(lines[4].find("(no answer)"), std::string::npos);
        EXPECT_EQ(lines[6], "request 10 " + ver + " 05 16 00 03 -> 11");

        emu.send("quit");
        EXPECT_EQ(emu.waitForExit(), 0);
    }
}

// "write" after a fault's count: reads pass until the next write request,
// which the controller acts on while its answer is withheld.
TEST(ControllerEmulatorTool, AFaultFromTheNextWriteLetsReadsPass) {
    EmulatorProcess emu({"--tree", "test", "--v1", "--firmware", "1101336"});
    ASSERT_TRUE(emu.running());
    const std::string port = emu.readLine();
    ASSERT_FALSE(port.empty());
    auto ma = stackOn(port, true);
    emu.send("silence 1 write");
    emu.send("key");
    emu.readLine();
    unsigned version = 0;
    EXPECT_EQ(ma->readSoftwareVersion(version), errOk);
    const unsigned char addr[3] = {5, 22, 0};   // controller.sciBaudrate at this firmware
    const unsigned char code = 3;
    EXPECT_EQ(ma->writeMemory(addr, &code, 1), errBadReply);
    EXPECT_TRUE(ma->lastRequestSent());
    unsigned char now = 0;
    ASSERT_EQ(ma->readMemory(addr, &now, 1), errOk);
    EXPECT_EQ(now, code);
    emu.send("quit");
    EXPECT_EQ(emu.waitForExit(), 0);
}

namespace {

// A private folder for the control socket and drive files.
struct TempFolder {
    TempFolder() {
        char name[] = "/tmp/karsolin-emulator-XXXXXX";
        if (::mkdtemp(name)) path = name;
    }
    ~TempFolder() {
        if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
    }
    std::string path;
};

// What the program answers to one command given through --send.
std::string sendCommand(const std::string& socket, const std::string& command, int* exitCode = nullptr) {
    EmulatorProcess client({"--send", socket, command});
    std::string reply;
    for (std::string line; !(line = client.readLine(5000)).empty();) reply += line + "\n";
    const int code = client.waitForExit();
    if (exitCode) *exitCode = code;
    return reply;
}

}  // namespace

// By default the controller's own tree, installed, on an idling engine; its
// values change through commands while a program talks to it.
TEST(ControllerEmulatorTool, AnIdlingEngineThatCommandsChange) {
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string socket = folder.path + "/control";
    EmulatorProcess emu({"--control", socket});
    const std::string port = emu.readLine();
    ASSERT_FALSE(port.empty());
    auto ma = stackOn(port, true, 2000);
    unsigned version = 0;
    ASSERT_EQ(ma->readSoftwareVersion(version), errOk);
    EXPECT_EQ(version, 1220000u);

    const long long rpm = std::atoll(sendCommand(socket, "get display.rpm").c_str());
    EXPECT_GE(rpm, 780);
    EXPECT_LE(rpm, 820);
    EXPECT_EQ(sendCommand(socket, "engine jitter off"), "ok\n");
    EXPECT_EQ(sendCommand(socket, "engine point 2500 0.6"), "ok\n");
    EXPECT_EQ(sendCommand(socket, "engine true-kb 0.005"), "ok\n");
    EXPECT_EQ(sendCommand(socket, "engine true-kb 0.5").rfind("error:", 0), 0u);

    // The live ticks run on the program's own clock: the next tick shows it.
    const unsigned char rpmAt[3] = {3, 2, 0};
    unsigned char out[2] = {};
    const auto t0 = steady_clock::now();
    while (steady_clock::now() - t0 < seconds(5)) {
        ASSERT_EQ(ma->readMemory(rpmAt, out, 2), errOk);
        if ((out[0] << 8 | out[1]) == 2500) break;
        std::this_thread::sleep_for(milliseconds(20));
    }
    EXPECT_EQ(out[0] << 8 | out[1], 2500);
    EXPECT_EQ(sendCommand(socket, "get display.map"), "60\n");

    EXPECT_EQ(sendCommand(socket, "freeze"), "ok\n");
    EXPECT_EQ(sendCommand(socket, "script display.gasLevel seq 1 2"), "ok\n");
    EXPECT_EQ(sendCommand(socket, "get display.gasLevel"), "1\n");
    EXPECT_EQ(sendCommand(socket, "set calib.userMap[2][5] 117"), "ok\n");
    EXPECT_EQ(sendCommand(socket, "get calib.userMap[17]"), "117\n");
    EXPECT_EQ(sendCommand(socket, "set config.injector.timeCompensation 1 -2 3 -4 5 -6 7 -8"), "ok\n");
    EXPECT_EQ(sendCommand(socket, "get config.injector.timeCompensation"), "1 -2 3 -4 5 -6 7 -8\n");
    const std::string branch = sendCommand(socket, "get config.engine");
    EXPECT_EQ(branch.rfind("config.engine.cylCount 4\nconfig.engine.displacement 1600\n", 0), 0u) << branch;

    int code = 0;
    const std::string missing = sendCommand(socket, "get display.nothing", &code);
    EXPECT_EQ(missing.rfind("error: no node display.nothing", 0), 0u) << missing;
    EXPECT_EQ(code, 1);
    EXPECT_EQ(sendCommand(socket, "set display.currFuel 300").rfind("error:", 0), 0u);
    EXPECT_EQ(sendCommand(socket, "script display.rpm wave 1").rfind("error:", 0), 0u);
    EXPECT_EQ(sendCommand(socket, "drive " + folder.path + "/none").rfind("error: cannot read", 0), 0u);
    {
        std::ofstream(folder.path + "/bad") << "idle 800\ncruise 3\n";
        std::ofstream(folder.path + "/good") << "stall\n";
    }
    const std::string bad = sendCommand(socket, "drive " + folder.path + "/bad");
    EXPECT_EQ(bad.rfind("error:", 0), 0u) << bad;
    EXPECT_NE(bad.find("line 2: unknown segment: cruise"), std::string::npos) << bad;
    EXPECT_EQ(sendCommand(socket, "drive " + folder.path + "/good"), "ok\n");

    // The traffic by path.
    const std::string log = sendCommand(socket, "log");
    EXPECT_NE(log.find("read 3.2.0 display.rpm -> 13 02 03 02 00"), std::string::npos) << log;

    EXPECT_EQ(sendCommand(socket, "quit"), "ok\n");
    EXPECT_EQ(emu.waitForExit(), 0);
}

// The drive script's format as the help gives it is what the program reads:
// every segment it lists, with numbers for its words, makes one script.
TEST(ControllerEmulatorTool, TheHelpGivesTheDriveScriptsFormat) {
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string socket = folder.path + "/control";
    EmulatorProcess emu({"--control", socket});
    ASSERT_FALSE(emu.readLine().empty());

    const std::string help = sendCommand(socket, "help");
    const std::size_t drive = help.find("  drive FILE");
    ASSERT_NE(drive, std::string::npos) << help;
    std::istringstream lines(help.substr(drive));
    std::string line, script;
    std::vector<std::string> kinds;
    std::getline(lines, line);
    const std::string segmentIndent(29, ' ');
    while (std::getline(lines, line) && line.rfind("    ", 0) == 0) {
        if (line.rfind(segmentIndent, 0) != 0 || line[segmentIndent.size()] == ' ') continue;
        // The segment's form ends where its description begins.
        std::string form = line.substr(segmentIndent.size());
        form = form.substr(0, form.find("  "));
        std::istringstream words(form);
        std::string word, segment;
        while (words >> word) {
            if (word.front() == '[') word = word.substr(1, word.size() - 2);
            if (word == "RPM") word = "2000";
            if (word == "MAP_BAR") word = "0.5";
            if (word == "TICKS") word = "3";
            segment += (segment.empty() ? "" : " ") + word;
        }
        kinds.push_back(segment.substr(0, segment.find(' ')));
        script += segment + "\n";
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"idle", "point", "ramp", "hold", "stall", "repeat"})) << help;
    std::ofstream(folder.path + "/all") << script;
    EXPECT_EQ(sendCommand(socket, "drive " + folder.path + "/all"), "ok\n") << script;

    EXPECT_EQ(sendCommand(socket, "quit"), "ok\n");
    EXPECT_EQ(emu.waitForExit(), 0);
}

TEST(ControllerEmulatorTool, ABareControllerHoldsItsValues) {
    EmulatorProcess emu({"--engine", "none", "--v0", "--firmware", "10600"});
    const std::string port = emu.readLine();
    ASSERT_FALSE(port.empty());
    emu.send("get display.rpm");
    EXPECT_EQ(emu.readLine(), "0");
    emu.send("engine idle 800");
    EXPECT_EQ(emu.readLine().rfind("error: no engine", 0), 0u);
    emu.send("get display.map");
    EXPECT_EQ(emu.readLine(), "error: no node display.map at firmware 10600");
    emu.send("quit");
    EXPECT_EQ(emu.waitForExit(), 0);
}

// Every fault the help lists is one the program takes, alone and after
// "fault"; the words after a fault's name are optional or its bytes.
TEST(ControllerEmulatorTool, TheHelpListsTheFaultsItTakes) {
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string socket = folder.path + "/control";
    EmulatorProcess emu({"--tree", "test", "--control", socket});
    ASSERT_FALSE(emu.readLine().empty());

    const std::string help = sendCommand(socket, "help");
    const std::size_t faults = help.find("  fault KIND");
    ASSERT_NE(faults, std::string::npos) << help;
    std::vector<std::string> kinds;
    std::istringstream lines(help.substr(faults));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line) && line.rfind("    ", 0) == 0) {
        if (line[4] != ' ') kinds.push_back(line.substr(4, line.find(' ', 4) - 4));
    }
    ASSERT_GE(kinds.size(), 9u) << help;
    for (const std::string& kind : kinds) {
        int code = -1;
        EXPECT_EQ(sendCommand(socket, "fault " + kind, &code), "ok\n") << kind;
        EXPECT_EQ(code, 0) << kind;
        EXPECT_EQ(sendCommand(socket, kind), "ok\n") << kind;
    }
    int code = 0;
    EXPECT_EQ(sendCommand(socket, "fault sometimes", &code).rfind("error: unknown fault", 0), 0u);
    EXPECT_EQ(code, 1);

    EXPECT_EQ(sendCommand(socket, "quit"), "ok\n");
    EXPECT_EQ(emu.waitForExit(), 0);
}

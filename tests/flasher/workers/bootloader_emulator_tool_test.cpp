// The bootloader emulator program for use by hand: started as a process,
// driven through its standard input, programmed through the port it prints
// by the real workers.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "comm/Cm_io_comport.h"
#include "comm/Cm_link_hdlc.h"
#include "comm/Cm_ma_velmora_mib_rs_v1.h"
#include "flasher/workers/Mt_worker_pemra2.h"
#include "flasher/workers/Mt_worker_pemra3.h"
#include "flasher/workers/Mt_worker_tarvo.h"
#include "framework/Bs_result.h"
#include "srecord_text_builder.h"
#include "tool_process.h"
#include "worker_runner.h"

namespace {

cToolProcess startTool(std::vector<std::string> args) { return cToolProcess(PYRELLE_BOOTLOADER_EMULATOR, std::move(args)); }

// Everything "dump" prints, up to its last line.
std::vector<std::string> dump(cToolProcess& tool) {
    std::vector<std::string> lines;
    if (!tool.send("dump")) return lines;
    for (std::string line; (line = tool.readLine()) != "end of dump";) {
        if (line.empty()) break;   // nothing more in time
        lines.push_back(line);
    }
    return lines;
}

bool holds(const std::vector<std::string>& lines, const std::string& text) {
    for (const auto& l : lines) {
        if (l.rfind(text, 0) == 0) return true;
    }
    return false;
}

// A Tarvo run by Pyrelle's worker on the port, with short time-outs.
int programTarvo(const std::string& port, const std::string& text, const std::string& password = "") {
    RecordingWindow window;
    TMemoryStream stream = textStream(text);
    pyrelle::nTarvo::cWorker worker(openTestPort(port, 9600), pyrelle::wmProgram, &stream, window.handle(), 4, password,
                                    9600);
    return runWorker(worker, window);
}

// One wake-up cycle with very short time-outs, as when nobody answers.
int wakeOnce(const std::string& port) {
    RecordingWindow window;
    TMemoryStream stream = textStream("");
    pyrelle::nTarvo::cWorker worker(openTestPort(port, 9600, 1, 2, 1), pyrelle::wmRestart, &stream, window.handle(), 0,
                                    "", 9600, pyrelle::defaultBootloaderConstants(), 1);
    return runWorker(worker, window);
}

// Karsolin's way in: the memory-access stack on the port; the firmware
// version it reads, or 0.
unsigned readVersionAsKarsolin(const std::string& port, const std::string& password = "") {
    cVelmoraMibRsV1 ma;
    auto* line = new cComPort;
    line->setName(port);
    line->setBaudRate(9600);
    line->setTimeouts(100, 1000, 100);
    auto* hdlc = new cHdlc;
    hdlc->setLower(line);
    ma.setLower(hdlc);
    if (line->open() != errOk) return 0;
    if (!password.empty() && ma.sendPassword(password) != errOk) return 0;
    unsigned version = 0;
    return ma.readSoftwareVersion(version) == errOk ? version : 0;
}

// Sends a command to the controller's tool and waits until the tool has
// taken it. The tool reads its input in order and a command prints nothing,
// so the answer to the "state" that follows comes after the command's effect.
bool sendTaken(cToolProcess& tool, const std::string& command) {
    return tool.send(command) && tool.send("state") && !tool.readLine().empty();
}

std::string stateAfter(cToolProcess& tool, const std::string& want, int timeoutMs = 10000) {
    std::string state;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        tool.send("state");
        state = tool.readLine();
        if (state == want) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < until);
    return state;
}

}  // namespace

// Each bootloader family takes a firmware through the port it prints and
// shows it in its dump.
TEST(BootloaderEmulatorTool, EachFamilyIsProgrammedThroughThePortItPrints) {
    const std::vector<std::uint8_t> data = countingBytes(40, 0x10);
    const std::string text = sRecordText({{0xC000, data}});
    for (const std::string family : {"pemra2", "pemra3", "tarvo"}) {
        SCOPED_TRACE(family);
        cToolProcess tool = startTool({"--family", family});
        ASSERT_TRUE(tool.running());
        const std::string port = tool.readLine();
        ASSERT_EQ(port.rfind("/dev/", 0), 0u) << port;
        int result;
        if (family == "tarvo") {
            result = programTarvo(port, text);
        } else {
            ASSERT_TRUE(tool.send("power"));
            RecordingWindow window;
            TMemoryStream stream = textStream(text);
            auto worker = family == "pemra3"
                              ? std::unique_ptr<pyrelle::cPemraWorker>(
                                    new pyrelle::nPemra3::cWorker(openTestPort(port, 9600), &stream, window.handle()))
                              : std::unique_ptr<pyrelle::cPemraWorker>(
                                    new pyrelle::nPemra2::cWorker(openTestPort(port, 2400), &stream, window.handle()));
            result = runWorker(*worker, window);
        }
        EXPECT_EQ(result, pyrelle::wrOk);
        // The first 16 bytes at C000, in either family's address width.
        std::string flashLine = family == "tarvo" ? "00C000:" : "C000:";
        for (std::size_t i = 0; i < 16; ++i) {
            char b[4];
            std::snprintf(b, sizeof b, " %02X", data[i]);
            flashLine += b;
        }
        const auto lines = dump(tool);
        EXPECT_TRUE(holds(lines, flashLine)) << flashLine;
        EXPECT_FALSE(lines.empty());
        ASSERT_TRUE(tool.send("quit"));
        EXPECT_EQ(tool.waitForExit(), 0);
    }
}

// The controller answers Karsolin as its program; Pyrelle's wake-up puts it
// into its bootloader, whose password is the controller's lock; the started
// firmware answers Karsolin with the version the new image holds.
TEST(BootloaderEmulatorTool, AControllerTakesPyrellesFirmwareAndRunsIt) {
    constexpr unsigned kOld = 1101400, kNew = 1101500;
    cToolProcess tool = startTool({"--family", "controller", "--firmware", std::to_string(kOld), "--version-at", "C000"});
    ASSERT_TRUE(tool.running());
    const std::string port = tool.readLine();
    ASSERT_EQ(port.rfind("/dev/", 0), 0u) << port;
    EXPECT_EQ(readVersionAsKarsolin(port), kOld);
    EXPECT_EQ(stateAfter(tool, "program 1101400"), "program 1101400");

    std::vector<std::uint8_t> image = {kNew >> 24 & 0xFF, kNew >> 16 & 0xFF, kNew >> 8 & 0xFF, kNew & 0xFF};
    const auto body = countingBytes(28, 7);
    image.insert(image.end(), body.begin(), body.end());
    const std::string text = sRecordText({{0xC000, image}});

    // Locked: the bootloader wants the controller's password.
    ASSERT_TRUE(sendTaken(tool, "lock pw"));
    EXPECT_EQ(programTarvo(port, text), pyrelle::wrPasswordRequired);
    EXPECT_EQ(stateAfter(tool, "bootloader"), "bootloader");
    EXPECT_EQ(readVersionAsKarsolin(port, "pw"), 0u);   // the program is deaf in the bootloader
    EXPECT_EQ(programTarvo(port, text, "pw"), pyrelle::wrOk);

    EXPECT_EQ(stateAfter(tool, "program 1101500"), "program 1101500");
    EXPECT_EQ(readVersionAsKarsolin(port, "pw"), kNew);
    const auto lines = dump(tool);
    EXPECT_TRUE(holds(lines, "started: yes"));
    char versionLine[32];
    std::snprintf(versionLine, sizeof versionLine, "00C000: %02X %02X %02X %02X %02X", image[0], image[1], image[2],
                  image[3], image[4]);
    EXPECT_TRUE(holds(lines, versionLine)) << versionLine;

    // A wake-up that is never answered leaves the program running.
    ASSERT_TRUE(sendTaken(tool, "fault never-wake"));
    ASSERT_TRUE(sendTaken(tool, "unlock"));
    EXPECT_EQ(wakeOnce(port), pyrelle::wrCommunication);
    EXPECT_EQ(stateAfter(tool, "program 1101500"), "program 1101500");
    EXPECT_EQ(readVersionAsKarsolin(port), kNew);

    ASSERT_TRUE(tool.send("quit"));
    EXPECT_EQ(tool.waitForExit(), 0);
}

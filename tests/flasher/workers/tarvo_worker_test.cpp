/*
 * Runs the Tarvo worker against an emulated bootloader and checks its requests, line speeds,
 * flash, statuses and result code. A test prepares the emulator with an identity, a lock or
 * faults, describes the worker in sTarvoSetup and calls run(). In a full run the worker wakes the
 * controller, asks about the password, reads the identity, may change speed, then erases, writes,
 * reads back, finishes and starts. The two stop and unplug tests act while the worker is busy, one
 * with a worker of its own, one from a second thread.
 */
#include <algorithm>
#include <map>
#include <memory>

#include <gtest/gtest.h>

#include "flasher/workers/Mt_worker_tarvo.h"
#include "srecord_text_builder.h"
#include "tarvo_bootloader_emulator.h"
#include "worker_runner.h"

using namespace pyrelle;
using namespace std::chrono;
using TarvoEmulator = cTarvoBootloaderEmulator;

namespace {

// The defaults describe a plain programming run that fits the emulator as it comes, so a test sets
// only what it is about. The port is opened at 9600 whatever speed says; speed is the one the
// worker is to change to.
struct sTarvoSetup {
    unsigned char mode = wmProgram;
    int ecuType = 4;
    std::string password;
    int speed = 9600;
    int cycles = nTarvo::cWorker::kWakeUpCycles;
    int interval = 20, constant = 50, multiplier = 20;   // short time-outs: a one-byte read gives up after 70 ms
};

struct TarvoRun {
    int run(const std::string& text, const sTarvoSetup& s = {}) {
        stream = textStream(text);
        worker = std::make_unique<nTarvo::cWorker>(openTestPort(emu.path(), 9600, s.interval, s.constant, s.multiplier),
                                                   s.mode, &stream, window.handle(), s.ecuType, s.password, s.speed,
                                                   defaultBootloaderConstants(), s.cycles);
        EXPECT_EQ(worker->start(), 0);
        EXPECT_TRUE(waitForWorkerEnd(window));
        worker->finish();
        // The start request has no answer: let it arrive before the port closes.
        if (worker->getResult() == wrOk) {
            EXPECT_TRUE(emu.waitForStart());
        }
        // Frees the port but keeps the worker object, so a test can still query it after the run,
        // as the restart test does with getMode().
        worker->releasePort();
        return worker->getResult();
    }
    std::vector<std::uint8_t> opcodes() const {
        std::vector<std::uint8_t> out;
        for (const auto& r : emu.requests()) out.push_back(r.opcode);
        return out;
    }
    int count(std::uint8_t opcode) const {
        const auto o = opcodes();
        return static_cast<int>(std::count(o.begin(), o.end(), opcode));
    }

    TarvoEmulator emu;
    RecordingWindow window;
    TMemoryStream stream;
    // Comes after the stream and the window, so it is destroyed before them.
    std::unique_ptr<nTarvo::cWorker> worker;
};

// 40 bytes at 0x4000, 20 at 0x12345 (page 1).
const std::vector<std::uint8_t> kLow = countingBytes(40, 0x30);
const std::vector<std::uint8_t> kHigh = countingBytes(20, 0x90);
std::string smallText() { return sRecordText({{0x4000, kLow}, {0x12345, kHigh}}); }

void expectFlashHolds(const TarvoEmulator& emu, std::uint32_t at, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) EXPECT_EQ(emu.flashAt(at + i), bytes[i]) << std::hex << at + i;
}

}  // namespace

TEST(TarvoWorker, ProgramsAVersion6BootloaderEndToEnd) {
    TarvoRun r;
    ASSERT_EQ(r.run(smallText()), wrOk);
    expectFlashHolds(r.emu, 0x4000, kLow);
    expectFlashHolds(r.emu, 0x12345, kHigh);
    // Blocks are at most 16 bytes, so 40 bytes need three requests and 20 need two. Each access
    // above 0xFFFF gets its own page select, even when the page has not changed. The read-back
    // repeats the same five blocks. The first tarvoRead is the identity read and not part of it.
    const std::vector<std::uint8_t> expected = {
        tarvoPasswordQuery, tarvoRead, tarvoSpeed, tarvoErase,
        tarvoWrite, tarvoWrite, tarvoWrite, tarvoPageSelect, tarvoWrite, tarvoPageSelect, tarvoWrite,   // 16+16+8, 16+4
        tarvoRead, tarvoRead, tarvoRead, tarvoPageSelect, tarvoRead, tarvoPageSelect, tarvoRead,
        tarvoFinish, tarvoStart};
    EXPECT_EQ(r.opcodes(), expected);
    const auto q = r.emu.requests();
    // The identity read: 32 bytes from a fixed address, before anything is erased.
    EXPECT_EQ(q[1].address, 0xFEFEu);
    EXPECT_EQ(q[1].count, 32u);
    EXPECT_EQ(q[7].address, 1u);          // page 0x01
    EXPECT_EQ(q[8].address, 0x12345u);    // the write carries 0x2345 after it
    EXPECT_EQ(q[8].count, 16u);
    const auto statuses = postedStatuses(r.window);
    ASSERT_GE(statuses.size(), 5u);
    EXPECT_EQ(statuses[0], std::make_pair(int(wsResetting), 0));
    EXPECT_EQ(statuses[1], std::make_pair(int(wsCheckingType), 0));
    EXPECT_EQ(statuses[2], std::make_pair(int(wsErasing), 0));
    EXPECT_EQ(statuses.back(), std::make_pair(int(wsDone), 0));
    // One status per line in each pass, the last of each at 100.
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), std::make_pair(int(wsProgramming), 100)), statuses.end());
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), std::make_pair(int(wsVerifying), 100)), statuses.end());
}

TEST(TarvoWorker, AVersion6BootloaderSwitchesTo115200AndTheLineFollows) {
    TarvoRun r;
    sTarvoSetup s;
    s.speed = 115200;
    ASSERT_EQ(r.run(smallText(), s), wrOk);
    EXPECT_EQ(r.emu.sessionSpeed(), 115200);
    const auto q = r.emu.requests();
    EXPECT_EQ(q[2].opcode, tarvoSpeed);
    // Starts after the speed request at index 2, because the new rate holds only from the request
    // that follows it.
    for (std::size_t i = 3; i < q.size(); ++i) EXPECT_EQ(q[i].baud, 115200) << i;
    expectFlashHolds(r.emu, 0x4000, kLow);
}

TEST(TarvoWorker, SpeedCodes) {
    // The code is the baud rate divided by 1000 without the remainder: 57600 gives 57, which is
    // 0x39. 4800 does not give 4 but gets the code of 9600.
    const std::pair<int, std::uint8_t> codes[] = {{19200, 0x13}, {38400, 0x26}, {57600, 0x39},
                                                  {115200, 0x73}, {9600, 0x09}, {4800, 0x09}};
    for (const auto& [baud, code] : codes) EXPECT_EQ(tarvoSpeedCode(baud), code) << baud;
}

// Plain identity values the emulator holds against the file's type.
TEST(TarvoWorker, VersionAndTypeRules) {
    // Versions below 4 are refused. Version 4 skips the comparison of types, version 5 makes it,
    // and from 6 on the speed and finish requests are added. Only the low four bits of the type
    // count: 0x14 and 0xF4 fit file type 4, while 0x05 does not. A type of 0x02 is refused even
    // with file type 0.
    const struct {
        std::uint8_t type, version;
        int fileType;
        int result;
        bool speedAndFinish;
    } cases[] = {
        {0x04, 0, 4, wrUnsupportedBootloader, false}, {0x04, 3, 4, wrUnsupportedBootloader, false},
        {0x15, 4, 4, wrOk, false},      // version 4: no type check
        {0x14, 5, 4, wrOk, false},      {0x05, 5, 4, wrFirmwareMismatch, false},
        {0xF4, 6, 4, wrOk, true},       {0x02, 6, 0, wrUnsupportedBootloader, false},
        {0x02, 5, 4, wrUnsupportedBootloader, false},
        {0x37, 6, 0, wrOk, true},       // file type 0 fits any controller
        {0x04, 9, 4, wrOk, true},       // an unknown version counts as 6
        {0x08, 6, 8, wrOk, true},
    };
    for (const auto& c : cases) {
        TarvoRun r;
        r.emu.setIdentity(c.type, c.version);
        sTarvoSetup s;
        s.ecuType = c.fileType;
        EXPECT_EQ(r.run(smallText(), s), c.result) << int(c.type) << "/" << int(c.version);
        EXPECT_EQ(r.count(tarvoSpeed), c.speedAndFinish ? 1 : 0) << int(c.type) << "/" << int(c.version);
        EXPECT_EQ(r.count(tarvoFinish), c.speedAndFinish ? 1 : 0) << int(c.type) << "/" << int(c.version);
        // A refusal has to come before the erase, so that the controller keeps its program.
        if (c.result != wrOk) {
            EXPECT_EQ(r.count(tarvoErase), 0);
        }
    }
}

TEST(TarvoWorker, PasswordHandling) {
    // A wrong password is sent once and not repeated. A longer one still opens the lock when its
    // first eight characters match.
    const struct {
        const char* lock;
        const char* given;
        int result;
        int passwordRequests;
    } cases[] = {
        {"ABC", "", wrPasswordRequired, 0},        // none held: never sent
        {"ABC", "ABC", wrOk, 1},
        {"ABC", "ABD", wrPasswordRequired, 1},
        {"ABCDEFGH", "ABCDEFGHIJ", wrOk, 1},       // cut to eight
        {"", "XYZ", wrOk, 0},                      // not asked
    };
    for (const auto& c : cases) {
        TarvoRun r;
        r.emu.setLockPassword(c.lock);
        sTarvoSetup s;
        s.password = c.given;
        EXPECT_EQ(r.run(smallText(), s), c.result) << c.lock << "/" << c.given;
        EXPECT_EQ(r.count(tarvoPassword), c.passwordRequests) << c.lock << "/" << c.given;
        if (c.result != wrOk) {
            EXPECT_EQ(r.count(tarvoErase), 0);
        }
    }
    TarvoRun r;
    r.emu.setLockPassword("ABC");
    sTarvoSetup s;
    s.password = "ABC";
    ASSERT_EQ(r.run(smallText(), s), wrOk);
    const auto q = r.emu.requests();
    // Entry 1 follows the password query at entry 0. The three characters are filled up to the
    // eight bytes the request carries.
    EXPECT_EQ(q[1].data, (std::vector<std::uint8_t>{'A', 'B', 'C', 0, 0, 0, 0, 0}));
}

TEST(TarvoWorker, RestartModeWakesAndStartsOnly) {
    TarvoRun r;
    sTarvoSetup s;
    // An empty text is accepted here, while in programming mode it ends with wrInvalidFile. No
    // password query, identity read or erase is sent, and no wsDone status is posted.
    s.mode = wmRestart;
    s.ecuType = 0;
    // The real time-outs: the only waits here are answered at once.
    s.interval = 50;
    s.constant = 100;
    s.multiplier = 50;
    EXPECT_EQ(r.run("", s), wrOk);
    EXPECT_EQ(r.opcodes(), std::vector<std::uint8_t>{tarvoStart});
    const std::vector<std::pair<int, int>> statuses = {{wsResetting, 0}};
    EXPECT_EQ(postedStatuses(r.window), statuses);
    EXPECT_EQ(r.worker->getMode(), wmRestart);
}

TEST(TarvoWorker, AcknowledgementStatuses) {
    // Status 0xE1 ends the run with wrErrorStatus, 0xEA with wrPasswordRequired, and another
    // unexpected value such as 0x42 with wrCommunication. In answer to the password query or the
    // wake-up, 0xE1 is passed over. Request 2 is the identity read and request 4 the erase. The
    // lambdas are called on the spot so that each case sets just its own fields and keeps the
    // other defaults.
    const struct {
        const char* name;
        TarvoEmulator::sFaults faults;
        int result;
    } cases[] = {
        {"erase E1", [] { TarvoEmulator::sFaults f; f.eraseStatus = 0xE1; return f; }(), wrErrorStatus},
        {"erase EA", [] { TarvoEmulator::sFaults f; f.eraseStatus = 0xEA; return f; }(), wrPasswordRequired},
        {"erase other", [] { TarvoEmulator::sFaults f; f.eraseStatus = 0x42; return f; }(), wrCommunication},
        {"write 2 E1", [] { TarvoEmulator::sFaults f; f.writeStatus = 0xE1; f.writeStatusNth = 2; return f; }(), wrErrorStatus},
        {"write EA", [] { TarvoEmulator::sFaults f; f.writeStatus = 0xEA; return f; }(), wrPasswordRequired},
        {"query E1 goes on", [] { TarvoEmulator::sFaults f; f.queryStatus = 0xE1; return f; }(), wrOk},
        {"wake-up E1 goes on", [] { TarvoEmulator::sFaults f; f.wakeAnswersE1 = true; return f; }(), wrOk},
        {"silence after the erase", [] { TarvoEmulator::sFaults f; f.silentAfterRequest = 4; return f; }(), wrCommunication},
        {"short identity", [] { TarvoEmulator::sFaults f; f.shortAnswerToRequest = 2; return f; }(), wrCommunication},
    };
    for (const auto& c : cases) {
        TarvoRun r;
        r.emu.setFaults(c.faults);
        EXPECT_EQ(r.run(smallText()), c.result) << c.name;
        // The start request goes out on success alone, so a controller whose programming failed is
        // not started.
        EXPECT_EQ(r.count(tarvoStart), c.result == wrOk ? 1 : 0) << c.name;
    }
}

TEST(TarvoWorker, ReadBackRetriesAndTheVectorPage) {
    {
        TarvoRun r;
        TarvoEmulator::sFaults f;
        f.corruptReads = 1;
        r.emu.setFaults(f);
        EXPECT_EQ(r.run(smallText()), wrOk);   // a mismatch, then a match
    }
    {
        TarvoRun r;
        TarvoEmulator::sFaults f;
        // Three bad reads use up the attempts for one block. With the identity read that makes 1 +
        // 3 read requests, and the finish request is not reached.
        f.corruptReads = 3;
        r.emu.setFaults(f);
        EXPECT_EQ(r.run(smallText()), wrVerification);
        EXPECT_EQ(r.count(tarvoRead), 1 + 3);
        EXPECT_EQ(r.count(tarvoFinish), 0);
    }
    {
        // 0xFF80 is written, not read; 0xFF7F is read.
        TarvoRun r;
        // Reads of the vector page now return something other than what was written, so a
        // comparison there would fail the run. wrOk therefore shows that the page is skipped, and
        // the 16 stored bytes show that it was still written.
        r.emu.setVectorReadsDiffer(true);
        const std::string text = sRecordLine(1, 0xFF7F, {1}) + "\n" + sRecordLine(1, 0xFF80, countingBytes(16)) + "\n";
        EXPECT_EQ(r.run(text), wrOk);
        std::vector<std::uint32_t> reads;
        for (const auto& q : r.emu.requests()) {
            if (q.opcode == tarvoRead && q.address != 0xFEFE) reads.push_back(q.address);
        }
        EXPECT_EQ(reads, std::vector<std::uint32_t>{0xFF7F});
        EXPECT_EQ(r.emu.vectorStore().size(), 16u);
    }
}

// Damaged texts end with 2 before the wake-up: no traffic at all.
TEST(TarvoWorker, InvalidTextsEndWith2BeforeAnyTraffic) {
    const std::string good = sRecordLine(1, 0x4000, countingBytes(8));
    std::string nonHex = good;
    // Index 10 is the first digit of the second data byte, behind type, count, address and one
    // data byte.
    nonHex[10] = 'G';
    // Cutting two characters removes one byte that the count still includes; adding 00 puts one in
    // that it does not. An S3 record is refused even after a good one, although parseSRecordImage
    // accepts that type.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"checksum", sRecordLineBadChecksum(1, 0x4000, countingBytes(8)) + "\n"},
        {"non-hex digit", nonHex + "\n"},
        {"too short for its count", good.substr(0, good.size() - 2) + "\n"},
        {"too long for its count", good + "00\n"},
        {"S3 data", good + "\n" + sRecordLine(3, 0x4000, {1, 2}) + "\n"},
        {"no data record", sRecordLine(0, 0, {1}) + "\n" + sRecordLine(9, 0, {}) + "\n"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        TarvoRun r;
        EXPECT_EQ(r.run(c.text), wrInvalidFile) << c.name;
        EXPECT_TRUE(r.emu.wakeUpSpeeds().empty()) << c.name;
        EXPECT_TRUE(r.emu.requests().empty()) << c.name;
        EXPECT_TRUE(postedStatuses(r.window).empty()) << c.name;
    }
}

TEST(TarvoWorker, ARecordOf252DataBytesIsReadWhole) {
    TarvoRun r;
    const auto data = countingBytes(252, 7);
    const std::string line = sRecordLine(1, 0x5000, data);
    // 252 is the most an S1 record can hold: with two address bytes and the checksum the count is
    // 255. That makes 4 + 2 * 255 = 514 characters.
    ASSERT_EQ(line.size(), 514u);
    EXPECT_EQ(r.run(line + "\r\n"), wrOk);
    expectFlashHolds(r.emu, 0x5000, data);
}

TEST(TarvoWorker, NoWakeUpAnswerEndsWith4AfterItsCycles) {
    TarvoRun r;
    TarvoEmulator::sFaults f;
    f.neverWake = true;
    r.emu.setFaults(f);
    sTarvoSetup s;
    s.cycles = 2;
    // Differs from 9600 and 19200, so the packets of the three speeds can be counted apart.
    s.speed = 38400;
    s.interval = 1;
    s.constant = 2;
    s.multiplier = 1;
    EXPECT_EQ(r.run(smallText(), s), wrCommunication);
    EXPECT_TRUE(r.emu.requests().empty());
    // Per cycle: 6 at 9600, 1 at 19200, 6 at 9600, 1 at 19200, 10 at the
    // speed. A packet sent without waiting for an answer may be seen after
    // the line has changed speed again, so the two at 19200 count loosely.
    const auto speeds = r.emu.wakeUpSpeeds();
    // The total is exact, 6 + 1 + 6 + 1 + 10 = 24 packets in each of two cycles. The limits below
    // let the packets sent at 19200 turn up under a neighbouring speed.
    EXPECT_EQ(speeds.size(), 2u * 24);
    const auto at9600 = std::count(speeds.begin(), speeds.end(), 9600);
    const auto atSpeed = std::count(speeds.begin(), speeds.end(), 38400);
    EXPECT_GE(at9600, 2 * 12);
    EXPECT_LE(at9600, 2 * 14);
    EXPECT_GE(atSpeed, 2 * 10);
    EXPECT_LE(atSpeed, 2 * 12);
}

TEST(TarvoWorker, AStopDuringTheWakeUpEndsWith4AndSendsNoRequest) {
    TarvoRun r;
    TarvoEmulator::sFaults f;
    f.neverWake = true;
    r.emu.setFaults(f);
    r.stream = textStream(smallText());
    nTarvo::cWorker worker(openTestPort(r.emu.path(), 9600), wmProgram, &r.stream, r.window.handle(), 4, "", 9600);
    ASSERT_EQ(worker.start(), 0);
    // Three wake-up packets place the stop inside the first cycle, which has 24. The deadline
    // keeps a worker that sends nothing from hanging the test.
    const auto until = steady_clock::now() + seconds(10);
    while (r.emu.wakeUpSpeeds().size() < 3 && steady_clock::now() < until) std::this_thread::sleep_for(milliseconds(2));
    worker.requestStop();
    EXPECT_TRUE(waitForWorkerEnd(r.window, seconds(10)));
    worker.finish();
    EXPECT_EQ(worker.getResult(), wrCommunication);
    EXPECT_TRUE(r.emu.requests().empty());
}

TEST(TarvoWorker, APortThatDisappearsEndsTheRunWith4) {
    TarvoRun r;
    // The line goes while the controller erases: the acknowledgement comes,
    // and the next request finds no port.
    r.emu.setEraseTime(milliseconds(500));
    // Hangs up as soon as the erase is seen; the long erase time leaves room for the polling. The
    // thread has its own deadline, so join() returns even if no erase comes.
    std::thread unplug([&] {
        const auto until = steady_clock::now() + seconds(10);
        while (r.emu.erases() < 1 && steady_clock::now() < until) std::this_thread::sleep_for(milliseconds(1));
        r.emu.hangUp();
    });
    EXPECT_EQ(r.run(smallText()), wrCommunication);
    unplug.join();
}

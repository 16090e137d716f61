/*
 * Runs the Pemra workers of families 2 and 3 against an emulated bootloader and checks the
 * recorded requests, the flash, the posted statuses and the result code. PemraRun holds the
 * emulator, window, stream and worker of one run. Faults, geometry and time-outs are set first;
 * run() then fills the stream, power-cycles the emulator, opens the port and takes the worker from
 * start to released port. The stop tests start a worker by hand instead, because run() does not
 * return while the worker is still busy.
 */
#include <algorithm>
#include <atomic>
#include <map>
#include <memory>

#include <gtest/gtest.h>

#include "flasher/workers/Mt_worker_pemra2.h"
#include "flasher/workers/Mt_worker_pemra3.h"
#include "pemra_bootloader_emulator.h"
#include "srecord_text_builder.h"
#include "worker_runner.h"

using namespace pyrelle;
using namespace std::chrono;
using Emulator = cPemraBootloaderEmulator;

namespace {

struct sWalkStep {
    std::uint8_t opcode;
    std::uint32_t address;
    std::uint32_t length;
};

// One run of a Pemra worker against its emulator.
struct PemraRun {
    explicit PemraRun(int family) : family(family), emu(family) {}
    PemraRun(int family, Emulator::sGeometry geometry) : family(family), emu(family, geometry) {}

    // A gtest ASSERT can only return from a void function, so the steps here use EXPECT: a failed
    // step is reported and the rest still runs. The timeout covers the whole run with its reruns,
    // not a single answer.
    int run(const std::string& text, milliseconds timeout = seconds(30)) {
        // The worker gets the address of this member, so the text must be in place before the
        // worker is built.
        stream = textStream(text);
        emu.powerCycle();
        auto port = openTestPort(emu.path(), emu.baud(), interval, constant, multiplier);
        if (family == 3) {
            worker = std::make_unique<nPemra3::cWorker>(std::move(port), &stream, window.handle());
        } else {
            worker = std::make_unique<nPemra2::cWorker>(std::move(port), &stream, window.handle());
        }
        EXPECT_EQ(worker->start(), 0);
        EXPECT_TRUE(waitForWorkerEnd(window, timeout));
        worker->finish();
        // The run request is the last byte and has no answer: let it arrive
        // before the port closes.
        if (worker->getResult() == wrOk) {
            EXPECT_TRUE(emu.waitForRun());
        }
        worker->releasePort();
        return worker->getResult();
    }

    std::vector<sWalkStep> steps() const {
        std::vector<sWalkStep> out;
        for (const auto& r : emu.requests()) out.push_back({r.opcode, r.address, r.length});
        return out;
    }
    // The copy is named because begin and end have to come from one vector, and steps() builds a
    // new one at each call.
    int count(std::uint8_t opcode) const {
        const auto s = steps();
        return static_cast<int>(std::count_if(s.begin(), s.end(), [&](const sWalkStep& x) { return x.opcode == opcode; }));
    }

    int family;
    // Time-outs in milliseconds, read when run() opens the port, so a test can change them until
    // then. A one-byte read gives up after constant plus multiplier, 50 + 20 = 70 ms.
    int interval = 20, constant = 50, multiplier = 20;
    Emulator emu;
    RecordingWindow window;
    TMemoryStream stream;
    // Declared last and so destroyed first, while the stream and window it works with still exist.
    std::unique_ptr<cPemraWorker> worker;
};

// A failed size check leaves this helper but not the calling test. It keeps the indexing inside
// both vectors; the streamed index names the step that differs.
void expectSteps(const std::vector<sWalkStep>& got, const std::vector<sWalkStep>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].opcode, want[i].opcode) << i;
        EXPECT_EQ(got[i].address, want[i].address) << i;
        EXPECT_EQ(got[i].length, want[i].length) << i;
    }
}

// 64 bytes at 0xC010..0xC04F.
std::string walkText() { return sRecordText({{0xC010, countingBytes(64, 0x20)}}); }

}  // namespace

// The worked walk: two erase units, write blocks bounded by the write unit,
// read-back of the same blocks, then the marker and the run.
TEST(PemraWorker, Pemra3ProgramsTheWorkedWalkAndTheFlashEqualsTheFile) {
    PemraRun r(3);
    ASSERT_EQ(r.run(walkText()), wrOk);
    // Erase units are 64 bytes and write units 32. The data starts 16 bytes into the unit at
    // 0xC000, so the first block is 16 bytes up to 0xC020 and the next 32 bytes up to 0xC040,
    // where a new unit needs its own erase. The marker page at 0xFCC0 is erased before the data,
    // and its last byte is written after the read-back, so a run that breaks off in between leaves
    // the marker blank.
    expectSteps(r.steps(), {{pemraIdentify, 0, 0},
                            {pemraErase, 0xFCC0, 0},
                            {pemraErase, 0xC010, 0},
                            {pemraWrite, 0xC010, 16},
                            {pemraWrite, 0xC020, 32},
                            {pemraErase, 0xC040, 0},
                            {pemraWrite, 0xC040, 16},
                            {pemraRead, 0xC010, 16},
                            {pemraRead, 0xC020, 32},
                            {pemraRead, 0xC040, 16},
                            {pemraWrite, 0xFCFF, 1},
                            {pemraRun, 0, 0}});
    // One status per erase unit in each pass: the first unit holds 48 of the 64 bytes, which gives
    // 75, and the second completes 100.
    const std::vector<std::pair<int, int>> statuses = {{wsIgnition, 0},    {wsProgramming, 75}, {wsProgramming, 100},
                                                       {wsVerifying, 75},  {wsVerifying, 100},  {wsDone, 0}};
    EXPECT_EQ(postedStatuses(r.window), statuses);
    const auto flash = r.emu.flash();
    const auto bytes = countingBytes(64, 0x20);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), flash.begin() + 0xC010));
    EXPECT_EQ(flash[0xFCFF], 0x00);
    EXPECT_EQ(r.emu.requests().back().baud, 9600);
    EXPECT_EQ(r.emu.requests()[10].data, std::vector<std::uint8_t>{0x00});
}

// The same text gives twelve requests here too, so entries 1 and 10 are again the marker erase and
// the marker write. The marker is the last byte of its page, 0xFC80 + 0x3F = 0xFCBF.
TEST(PemraWorker, Pemra2UsesItsOwnMarkerPageTwoHandshakesAnd2400Baud) {
    PemraRun r(2);
    ASSERT_EQ(r.run(walkText()), wrOk);
    const auto steps = r.steps();
    ASSERT_EQ(steps.size(), 12u);
    EXPECT_EQ(steps[1].address, 0xFC80u);
    EXPECT_EQ(steps[10].address, 0xFCBFu);
    EXPECT_EQ(r.emu.handshakes(), 1);   // one handshake of two rounds
    for (const auto& q : r.emu.requests()) EXPECT_EQ(q.baud, 2400);
    EXPECT_EQ(r.emu.flash()[0xFCBF], 0x00);
    EXPECT_EQ(r.emu.flash()[0xFCFF], 0xFF);
}

// The unit at 0xC000 is written from its first file byte to its last, 0xC033: 32 bytes, then 20
// from 0xC020. The units at 0xC040 and 0xC080 hold no file byte and get neither erase nor write.
// In the unit at 0xC0C0 the gap before 0xC0F0 is not sent, because a write starts at the first
// file byte.
TEST(PemraWorker, GapsInsideAUnitAreWrittenAsFFAndEmptyUnitsAreSkipped) {
    PemraRun r(3);
    const std::string text = sRecordText({{0xC000, countingBytes(4, 1)}, {0xC030, countingBytes(4, 5)},
                                          {0xC0F0, countingBytes(4, 9)}});
    ASSERT_EQ(r.run(text), wrOk);
    const auto steps = r.steps();
    ASSERT_GE(steps.size(), 7u);
    expectSteps(std::vector<sWalkStep>(steps.begin() + 1, steps.begin() + 7), {{pemraErase, 0xFCC0, 0},
                                                                              {pemraErase, 0xC000, 0},
                                                                              {pemraWrite, 0xC000, 32},
                                                                              {pemraWrite, 0xC020, 20},
                                                                              {pemraErase, 0xC0F0, 0},
                                                                              {pemraWrite, 0xC0F0, 4}});
    // Found by what it is: a run that went differently must fail here, not
    // read past a request's data.
    const auto reqs = r.emu.requests();
    const auto gapWrite = std::find_if(reqs.begin(), reqs.end(),
                                       [](const auto& q) { return q.opcode == pemraWrite && q.address == 0xC020; });
    ASSERT_NE(gapWrite, reqs.end());
    ASSERT_EQ(gapWrite->data.size(), 20u);
    EXPECT_EQ(gapWrite->data[0x10], 5);      // 0xC030
    EXPECT_EQ(gapWrite->data[0x0F], 0xFF);   // the gap
    // Progress is clamped at the marked total: 100 after the first unit.
    const auto statuses = postedStatuses(r.window);
    // The file has 12 bytes, but the first unit writes 52 with its gap, so the plain ratio would
    // pass 400 percent. Entry 0 is the ignition status.
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ(statuses[1], std::make_pair(int(wsProgramming), 100));
}

TEST(PemraWorker, WholeVectorsBecomeTheJumpTableAndTheVectorAreaIsNeverWritten) {
    PemraRun r(3);
    std::vector<std::uint8_t> vectors = countingBytes(16, 0xA0);   // 0xFFF0..0xFFFF
    ASSERT_EQ(r.run(sRecordText({{0xC000, countingBytes(8)}, {0xFFF0, vectors}})), wrOk);
    const auto flash = r.emu.flash();
    const std::array<std::uint8_t, 8> head = Emulator::sGeometry{}.head;
    EXPECT_TRUE(std::equal(head.begin(), head.end(), flash.begin() + 0xFB00));
    for (int i = 0; i < 8; ++i) {
        // Entries run downwards from the highest vector. For i = 0 the vector is 0xFFFE and 0xFB08
        // holds 0xCC, 0xAE, 0xAF; for i = 7 it is 0xFFF0 and 0xFB1D holds 0xCC, 0xA0, 0xA1.
        const std::uint32_t v = 0xFFFE - 2 * i;
        EXPECT_EQ(flash[0xFB08 + 3 * i], 0xCC) << i;
        EXPECT_EQ(flash[0xFB09 + 3 * i], vectors[v - 0xFFF0]) << i;
        EXPECT_EQ(flash[0xFB0A + 3 * i], vectors[v + 1 - 0xFFF0]) << i;
    }
    for (std::uint32_t a = 0xFFF0; a <= 0xFFFF; ++a) EXPECT_EQ(flash[a], 0xFF) << a;
    for (const auto& q : r.emu.requests()) EXPECT_LT(q.address + q.length, 0xFFF0u);
}

TEST(PemraWorker, HalfVectorsLeaveTheJumpTableUnwritten) {
    PemraRun r(3);
    // Only the low byte of each vector: no vector comes whole.
    std::map<std::uint32_t, std::vector<std::uint8_t>> blocks{{0xC000, countingBytes(8)}};
    for (std::uint32_t v = 0xFFF0; v < 0x10000; v += 2) blocks[v] = {0x12};
    ASSERT_EQ(r.run(sRecordText(blocks)), wrOk);
    // The table would take 8 head bytes and 8 * 3 entry bytes from 0xFB00, hence the bound 0xFB20.
    // Incomplete vectors are left out, not refused: the run still ends with wrOk.
    for (const auto& q : r.emu.requests()) EXPECT_FALSE(q.address >= 0xFB00 && q.address < 0xFB20) << q.address;
    EXPECT_EQ(r.emu.flash()[0xFB00], 0xFF);
}

TEST(PemraWorker, WithoutReadBackNothingIsReadButVerifyingStillReaches100) {
    Emulator::sGeometry g;
    // With this identify byte the worker sends no read request, while the same text brings three
    // with the default geometry.
    g.identifyByte = 0x01;
    PemraRun r(3, g);
    ASSERT_EQ(r.run(walkText()), wrOk);
    EXPECT_EQ(r.count(pemraRead), 0);
    const auto statuses = postedStatuses(r.window);
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), std::make_pair(int(wsVerifying), 100)), statuses.end());
}

// Files the worker must refuse before any traffic and before the ignition prompt.
TEST(PemraWorker, InvalidTextsEndWith2BeforeAnyTraffic) {
    const std::vector<std::uint8_t> data = countingBytes(16);
    // The 16 bytes at 0xFFF8 would end at 0x10007. The count in S102C000 is 2, less than the 3
    // that two address bytes and a checksum need. The last text is a valid record in which the
    // first digit of the byte 08 has become G.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"checksum", sRecordLineBadChecksum(1, 0xC000, data) + "\r\n"},
        {"S2 above 0xFFFF", sRecordLine(2, 0x10000, data) + "\r\n"},
        {"S3 above 0xFFFF", sRecordLine(3, 0x12345, data) + "\r\n"},
        {"record ending past 0xFFFF", sRecordLine(1, 0xFFF8, data) + "\r\n"},
        {"no data record", sRecordLine(0, 0, {1, 2}) + "\r\n" + sRecordLine(9, 0, {}) + "\r\n"},
        {"empty text", ""},
        {"count too small", "S102C000\r\n"},
        {"bad digit", "S113C0000001020304050607G8090A0B0C0D0E0FB4\r\n"},
    };
    for (const auto& c : cases) {
        PemraRun r(3);
        EXPECT_EQ(r.run(c.text), wrInvalidFile) << c.name;
        EXPECT_TRUE(r.emu.requests().empty()) << c.name;
        EXPECT_TRUE(postedStatuses(r.window).empty()) << c.name;
    }
}

// A file that does not fit the bootloader's range leaves the marker page alone.
TEST(PemraWorker, AFileOutsideTheRangeFailsBeforeTheMarkerPageIsErased) {
    PemraRun r(3);
    // The range is known only from the identify answer, so this text passes the first file check
    // and is refused after one request.
    EXPECT_EQ(r.run(sRecordText({{0x8000, countingBytes(16)}})), wrInvalidFile);
    expectSteps(r.steps(), {{pemraIdentify, 0, 0}});
}

TEST(PemraWorker, UnusableGeometriesEndWith5WithoutAnErase) {
    // Each case spoils one field of the default geometry. 0x30 and 0x18 are not powers of two. The
    // table takes 32 bytes: from 0xFFF8 it would run past 0xFFFF, and from 0xFFE0 it would cover
    // the vectors at 0xFFF0 and above.
    const struct {
        const char* name;
        void (*set)(Emulator::sGeometry&);
    } cases[] = {
        {"version 0", [](Emulator::sGeometry& g) { g.identifyByte = 0x80; }},
        {"erase unit 0", [](Emulator::sGeometry& g) { g.eraseUnit = 0; }},
        {"erase unit 0x30", [](Emulator::sGeometry& g) { g.eraseUnit = 0x30; }},
        {"write unit 0", [](Emulator::sGeometry& g) { g.writeUnit = 0; }},
        {"write unit 0x18", [](Emulator::sGeometry& g) { g.writeUnit = 0x18; }},
        {"lowest vector 0", [](Emulator::sGeometry& g) { g.lowestVector = 0; }},
        {"table past 0xFFFF", [](Emulator::sGeometry& g) { g.jumpTable = 0xFFF8; }},
        {"vectors inside the table", [](Emulator::sGeometry& g) { g.jumpTable = 0xFFE0; }},
        {"empty range", [](Emulator::sGeometry& g) { g.rangeEnd = g.rangeStart; }},
    };
    for (const auto& c : cases) {
        Emulator::sGeometry g;
        c.set(g);
        PemraRun r(3, g);
        EXPECT_EQ(r.run(walkText()), wrUnsupportedBootloader) << c.name;
        EXPECT_EQ(r.count(pemraErase), 0) << c.name;
        EXPECT_EQ(r.count(pemraIdentify), 1) << c.name;   // no rerun
    }
}

TEST(PemraWorker, AWriteUnitOf256RefusesAFullBlockWith1) {
    Emulator::sGeometry g;
    // From 0xC000 the 300 bytes give a full block of 256, which is refused before a write goes
    // out. A rerun would meet the same block, so identify is sent once. The larger erase unit lets
    // a whole write block lie inside one unit.
    g.writeUnit = 0x100;
    g.eraseUnit = 0x200;
    PemraRun r(3, g);
    EXPECT_EQ(r.run(sRecordText({{0xC000, countingBytes(300)}})), wrRequestLimit);
    EXPECT_EQ(r.count(pemraWrite), 0);
    EXPECT_EQ(r.count(pemraIdentify), 1);
}

// A wrong acknowledgement or a corrupted read-back fails the sequence; the
// bootloader re-synchronises and the whole sequence runs again.
TEST(PemraWorker, AFailedSequenceRunsAgainAfterTheBootloaderResynchronises) {
    // The faults are filled in by position and depend on the field order of sFaults. In the worked
    // walk they strike the erase at 0xC010, the write at 0xC040 and the read at 0xC020.
    const struct {
        const char* name;
        Emulator::sFaults faults;
    } cases[] = {
        {"wrong ack to the 2nd erase", {false, pemraErase, 2}},
        {"wrong ack to the 3rd write", {false, pemraWrite, 3}},
        {"corrupt 2nd read-back", {false, 0, 0, 2}},
    };
    for (const auto& c : cases) {
        PemraRun r(3);
        r.emu.setFaults(c.faults);
        ASSERT_EQ(r.run(walkText()), wrOk) << c.name;
        // One for the failed pass and one for the good one: a rerun starts again at identify, not
        // at the request that failed.
        EXPECT_EQ(r.count(pemraIdentify), 2) << c.name;
        EXPECT_EQ(r.count(pemraRun), 1) << c.name;
        const auto flash = r.emu.flash();
        const auto bytes = countingBytes(64, 0x20);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), flash.begin() + 0xC010)) << c.name;
    }
}

TEST(PemraWorker, ABadCellEndsWith6AfterAtMostThreeReruns) {
    PemraRun r(3);
    Emulator::sFaults f;
    f.failAllReads = true;
    r.emu.setFaults(f);
    EXPECT_EQ(r.run(walkText()), wrVerification);
    // The first pass plus its reruns. Each fails in the read-back, and the marker write and the
    // run request come after that.
    EXPECT_EQ(r.count(pemraIdentify), 1 + cPemraWorker::kMaxReruns);
    EXPECT_EQ(r.count(pemraRun), 0);
    EXPECT_EQ(r.emu.flash()[0xFCFF], 0xFF);   // the marker never written
}

TEST(PemraWorker, SilenceAfterARequestEndsWith4AfterTheBoundedSyncWait) {
    for (int family : {3, 2}) {
        PemraRun r(family);
        // Only silence follows: short reads keep the bounded wait short.
        r.interval = 5;
        r.constant = 10;
        r.multiplier = 5;
        Emulator::sFaults f;
        // Identify and the two erases can still be answered; the first write is the fourth
        // request. A rerun needs a new handshake from the bootloader, and since none comes the run
        // ends instead of starting over.
        f.silentAfterRequest = 3;
        r.emu.setFaults(f);
        EXPECT_EQ(r.run(walkText()), wrCommunication) << family;
        EXPECT_LE(r.emu.requests().size(), 4u) << family;   // the request met by silence is the last
        EXPECT_EQ(r.count(pemraRun), 0) << family;
    }
}

TEST(PemraWorker, ABabblingIdentifyTextEndsWith4) {
    Emulator::sGeometry g;
    g.babble = true;
    PemraRun r(3, g);
    r.emu.setIdleTimeout(milliseconds(100));
    EXPECT_EQ(r.run(walkText()), wrCommunication);
    EXPECT_EQ(r.count(pemraErase), 0);
}

TEST(PemraWorker, APortThatDisappearsEndsTheRunWith4) {
    PemraRun r(3);
    Emulator::sFaults f;
    f.silentAfterRequest = 3;
    r.emu.setFaults(f);
    // Unplugged at the fourth request; a run that ends before it ends the
    // wait too, and fails the test rather than hanging it.
    std::atomic<bool> runEnded{false};
    // Polls the emulator while run() blocks the test's own thread. No ASSERT may stand between
    // here and join(): it would leave the test with the thread still joinable, and the thread's
    // destructor would then end the whole program.
    std::thread unplug([&] {
        while (r.emu.requests().size() < 4 && !runEnded) std::this_thread::sleep_for(milliseconds(2));
        r.emu.hangUp();
    });
    EXPECT_EQ(r.run(walkText()), wrCommunication);
    runEnded = true;
    unplug.join();
    EXPECT_GE(r.emu.requests().size(), 4u);
}

// Waits that never end by themselves end at the stop request, with 4 and
// no request after it.
TEST(PemraWorker, AStopDuringTheSyncWaitEndsTheRunWith4) {
    for (int family : {3, 2}) {
        PemraRun r(family);
        Emulator::sFaults f;
        if (family == 3) f.neverSync = true;
        else f.syncRoundsOnly = 1;   // one handshake round, then silence
        r.emu.setFaults(f);
        r.stream = textStream(walkText());
        r.emu.powerCycle();
        std::unique_ptr<cPemraWorker> worker;
        if (family == 3) worker = std::make_unique<nPemra3::cWorker>(openTestPort(r.emu.path(), 9600), &r.stream, r.window.handle());
        else worker = std::make_unique<nPemra2::cWorker>(openTestPort(r.emu.path(), 2400), &r.stream, r.window.handle());
        ASSERT_EQ(worker->start(), 0);
        // The first posted message is the ignition status, so the worker is now at or just before
        // the sync wait. The pause lets it get there, and isFinished() then shows that it does not
        // give up by itself.
        ASSERT_TRUE(r.window.waitFor(1));
        std::this_thread::sleep_for(milliseconds(150));
        EXPECT_FALSE(worker->isFinished()) << family;
        worker->requestStop();
        EXPECT_TRUE(waitForWorkerEnd(r.window, seconds(10)));
        worker->finish();
        EXPECT_EQ(worker->getResult(), wrCommunication) << family;
        EXPECT_TRUE(r.emu.requests().empty()) << family;
        const std::vector<std::pair<int, int>> ignition = {{wsIgnition, 0}};
        EXPECT_EQ(postedStatuses(r.window), ignition) << family;
    }
}

TEST(PemraWorker, AStopDuringTheWritePassSendsNoFurtherRequest) {
    PemraRun r(3);
    r.stream = textStream(sRecordText({{0xC000, countingBytes(0x1000)}}));
    r.emu.powerCycle();
    r.emu.setPacing(true);   // 9600 baud: the pass takes long enough to be stopped in
    nPemra3::cWorker worker(openTestPort(r.emu.path(), 9600), &r.stream, r.window.handle());
    ASSERT_EQ(worker.start(), 0);
    // Five requests are identify, two erases and two writes, so the stop falls into the write
    // pass. The deadline turns a stuck run into a failed check instead of a hang.
    const auto until = steady_clock::now() + seconds(20);
    while (r.emu.requests().size() < 5 && steady_clock::now() < until) std::this_thread::sleep_for(milliseconds(1));
    ASSERT_GE(r.emu.requests().size(), 5u);
    worker.requestStop();
    // Taken after requestStop(), so a request that slips in between is already counted here.
    const std::size_t atStop = r.emu.requests().size();
    EXPECT_TRUE(waitForWorkerEnd(r.window, seconds(10)));
    worker.finish();
    EXPECT_EQ(worker.getResult(), wrCommunication);
    // At most the request in flight when the stop came.
    EXPECT_LE(r.emu.requests().size(), atStop + 1);
    EXPECT_EQ(r.count(pemraRun), 0);
}

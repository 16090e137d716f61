#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "flasher/Fl_forms.h"
#include "flasher/Fl_sound.h"
#include "flasher/workers/Tools.h"
#include "tests/obd/zentrix_standin.h"
#include "worker_runner.h"

using namespace pyrelle;
using namespace std::chrono;

namespace {

struct ZentroUpdate : ::testing::Test {
    ZentroUpdate() {
        module.setProgramFolder(KARSOLIN_PROGRAM_DIR);
        EXPECT_TRUE(module.load());
    }
    // Blocks until the worker has ended, so the module's state and the recorded calls can be
    // checked as soon as it returns.
    int update(const std::string& port = "USB", const std::string& file = "/tmp/module.enc") {
        nZentro::cWorker worker(port, file, window.handle(), module);
        return runWorker(worker, window);
    }

    StandinLibrary standin;
    cObdModule module;
    RecordingWindow window;
};

}  // namespace

TEST_F(ZentroUpdate, LoadsTheNineEntryPointsAndReadsTheVersionFromTheFileName) {
    EXPECT_TRUE(module.isLoaded());
    EXPECT_EQ(module.libraryVersion(), "1.0.0.0");
    EXPECT_EQ(module.moduleVersion(), "unavailable");
    module.unload();
    EXPECT_FALSE(module.isLoaded());
    EXPECT_EQ(module.libraryVersion(), "unavailable");
}

// One folder has a library without all entry points, the other does not exist. Both must leave the
// module unloaded, not partly usable.
TEST(FlasherObdModule, ALibraryLackingAnEntryPointOrMissingIsNotLoaded) {
    for (const std::string& folder : {std::string(KARSOLIN_PROGRAM_DIR) + "/../zentrix-without-reset",
                                     std::string("/nonexistent-folder")}) {
        cObdModule module;
        module.setProgramFolder(folder);
        EXPECT_FALSE(module.load()) << folder;
        EXPECT_FALSE(module.isLoaded()) << folder;
    }
}

TEST_F(ZentroUpdate, DriverCodesMapToResults) {
    // Listed codes from -1108 to -1101 are failures; those outside that range, such as 7 and
    // -1109, count as success.
    const std::pair<int, int> cases[] = {{-1108, wrInvalidFile},    {-1107, wrInvalidFile},   {-1106, wrInvalidFile},
                                         {-1105, wrCommunication},  {-1104, wrFirmwareMismatch},
                                         {-1103, wrCommunication},  {-1102, wrCommunication}, {-1101, wrCommunication},
                                         {0, wrOk},                 {7, wrOk},                {-1109, wrOk}};
    for (const auto& [code, result] : cases) {
        standin.reset();
        standin.setUpdateCode(code);
        // A fresh window for each case: waitForWorkerEnd scans all recorded messages, so an
        // earlier case's end message would end the wait at once.
        RecordingWindow w;
        nZentro::cWorker worker("USB", "/tmp/m.enc", w.handle(), module);
        EXPECT_EQ(runWorker(worker, w), result) << code;
        const auto statuses = postedStatuses(w);
        ASSERT_FALSE(statuses.empty());
        EXPECT_EQ(statuses.front(), std::make_pair(int(wsProgramming), 0));
        // Compares two truths: the last status is wsDone exactly when the result is wrOk, so a
        // failed update must not end with wsDone.
        EXPECT_EQ(statuses.back().first == wsDone, result == wrOk) << code;
        EXPECT_EQ(worker.getMode(), 0);
    }
}

TEST_F(ZentroUpdate, TheDriverGetsThePortTheFileAndAnEmptyOptionText) {
    // The space in the file name shows that the path reaches the driver as one unaltered text.
    ASSERT_EQ(update("/dev/ttyUSB3", "/home/w/mod ule.enc"), wrOk);
    const auto calls = standin.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_STREQ(calls[0].entry, "Zentrix_Update");
    EXPECT_STREQ(calls[0].text1, "/dev/ttyUSB3");
    EXPECT_STREQ(calls[0].text2, "/home/w/mod ule.enc");
    EXPECT_STREQ(calls[0].text3, "");
    EXPECT_EQ(calls[0].context, &module);
}

// With total 100 each half is 50 long: 49 gives 49*100/50 = 98 while programming, 50 starts
// verifying at 0, and 99 gives (99-50)*100/50 = 98. A total of 1 has no whole half, so it is shown
// as programming only.
TEST_F(ZentroUpdate, ProgressIsShownInTwoHalves) {
    const struct {
        intptr_t position, total;
        std::vector<std::pair<int, int>> posted;
    } cases[] = {
        {49, 100, {{wsProgramming, 98}}},
        {50, 100, {{wsVerifying, 0}}},
        {99, 100, {{wsVerifying, 98}}},
        {1, 1, {{wsProgramming, 100}}},   // no halves: no division by zero
        {0, 1, {{wsProgramming, 0}}},
        {5, 0, {}},                        // ignored
    };
    for (const auto& c : cases) {
        standin.reset();
        standin.queueNumberReport(ZENTRIX_REPORT_PROGRESS, c.position, c.total, 0);
        RecordingWindow w;
        nZentro::cWorker worker("USB", "/tmp/m.enc", w.handle(), module);
        ASSERT_EQ(runWorker(worker, w), wrOk);
        auto statuses = postedStatuses(w);
        // The opening programming status and the closing wsDone frame every run, so an ignored
        // report such as 5/0 leaves just these two.
        std::vector<std::pair<int, int>> expected{{wsProgramming, 0}};
        expected.insert(expected.end(), c.posted.begin(), c.posted.end());
        expected.emplace_back(wsDone, 0);
        EXPECT_EQ(statuses, expected) << c.position << "/" << c.total;
    }
}

TEST_F(ZentroUpdate, VersionAndProtocolReportsAreStoredAndBroadcastToTheForms) {
    RecordingWindow form;
    // Broadcasts go to registered forms, not to the worker's own window, so a second window is
    // registered to catch them.
    cFormRegistration registration(form.handle());
    standin.queueTextReport(ZENTRIX_REPORT_MODULE_VERSION, nullptr, "123", nullptr);
    standin.queueTextReport(ZENTRIX_REPORT_PROTOCOL, "ISO 9141-2", nullptr, nullptr);
    standin.queueTextReport(ZENTRIX_REPORT_PROTOCOL, "iso 9141-2", nullptr, nullptr);
    ASSERT_EQ(update(), wrOk);
    EXPECT_EQ(module.moduleVersion(), "1.2.3");
    // The last report decides the index: the lower-case name matches no known protocol, giving -1,
    // though it still adds to the count of 2.
    EXPECT_EQ(module.protocolIndex(), -1);
    EXPECT_EQ(module.protocolCount(), 2);
    const auto m = form.messages();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].message, WM_MODULE_BROADCAST);
    EXPECT_EQ(m[0].code, 2);
    EXPECT_EQ(m[0].value, 1);
    EXPECT_EQ(m[1].code, 1);
    EXPECT_EQ(m[1].value, 4);
    EXPECT_EQ(m[2].value, -1);

    standin.reset();
    // Three digits were split with dots above; a text of four is kept as it came.
    standin.queueTextReport(ZENTRIX_REPORT_MODULE_VERSION, nullptr, "1234", nullptr);
    ASSERT_EQ(update(), wrOk);
    EXPECT_EQ(module.moduleVersion(), "1234");
}

TEST(FlasherObdModule, WithoutTheDriverTheUpdateCallsNothingAndEndsWith4) {
    StandinLibrary standin;
    cObdModule module;   // never loaded
    RecordingWindow window;
    nZentro::cWorker worker("USB", "/tmp/m.enc", window.handle(), module);
    EXPECT_EQ(runWorker(worker, window), wrCommunication);
    EXPECT_TRUE(standin.calls().empty());
}

// An update the driver holds: its progress shows while the call runs, a stop
// request cannot cut it short, and the library stays until it has returned.
TEST_F(ZentroUpdate, AHeldUpdateShowsProgressAndKeepsTheLibraryUntilItReturns) {
    standin.holdUpdate();
    standin.queueNumberReport(ZENTRIX_REPORT_PROGRESS, 10, 100, 0);
    nZentro::cWorker worker("USB", "/tmp/m.enc", window.handle(), module);
    ASSERT_EQ(worker.start(), 0);
    const auto until = steady_clock::now() + seconds(10);
    while (standin.updatesHeld() < 1 && steady_clock::now() < until) std::this_thread::sleep_for(milliseconds(1));
    ASSERT_EQ(standin.updatesHeld(), 1);
    // Two messages are due while the driver still holds the call: the opening status and the
    // report of 10/100, which shows as 10*100/50 = 20.
    ASSERT_TRUE(window.waitFor(2));
    EXPECT_EQ(postedStatuses(window).back(), std::make_pair(int(wsProgramming), 20));
    worker.requestStop();
    std::atomic<bool> unloaded{false};
    // Unloading blocks until the driver's call returns, so it needs its own thread; on this one it
    // would never reach releaseUpdate().
    std::thread closing([&] {
        module.unload();
        unloaded = true;
    });
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_FALSE(unloaded.load());
    EXPECT_FALSE(worker.isFinished());
    // Must come before the join, since the closing thread can end only after the held call
    // returns.
    standin.releaseUpdate();
    closing.join();
    EXPECT_TRUE(waitForWorkerEnd(window));
    worker.finish();
    // The stop request made during the call does not change the result.
    EXPECT_EQ(worker.getResult(), wrOk);
    EXPECT_FALSE(module.isLoaded());
}

TEST(FlasherSound, OnlyTheLowestSetBitPlays) {
    std::vector<unsigned char> played;
    const SoundPlayer previous = setSoundPlayer([&](unsigned char cue) { played.push_back(cue); });
    // 0x81 has bits 0 and 7 set and plays only the cue of bit 0; 0x80 plays that of bit 7, and 0
    // plays nothing.
    playSound(0x81);
    playSound(0x80);
    playSound(0x00);
    // The player holds a reference to the local vector, so the previous one is put back before
    // that vector goes.
    setSoundPlayer(previous);
    EXPECT_EQ(played, (std::vector<unsigned char>{scWelcome, scDone}));
}

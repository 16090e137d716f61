// The replay of a capture file into the live tree.

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/App_sim_vis_daemon.h"
#include "capture_file_builder.h"
#include "vis_daemon_fixture.h"

using namespace vis_test;

namespace {

sCaptureSample sampleAt(int timeMs, int rpm) {
    sCaptureSample s;
    s.timeMs = timeMs;
    s.currFuel = 2;
    s.status1 = 0x40 + rpm / 1000;
    s.rpm = rpm;
    s.tps = 100;                 // written 1.96078: 99 comes back
    s.petInjTime = 2000 + rpm / 10;
    s.gasInjTime = 2500 + rpm / 10;
    s.gasPress = 60;
    s.sensorType = 3;            // written doubled, 1.2 bar
    s.lambda = 0.4f;
    s.railTemp = -5;
    s.reducerTemp = 40;
    s.accuVoltage = 137;
    s.ecuTemp = 25;
    s.shortTrim = rpm / 1000.0f;
    s.longTrim = -rpm / 2000.0f;
    return s;
}

// A window that looks into the live tree when a record is reported, on the
// daemon's thread, as the report is posted.
class TreeLookingWindow : public cWindowMessageSink {
public:
    TreeLookingWindow() : handle_(registerWindowSink(this)) {}
    ~TreeLookingWindow() override { unregisterWindowSink(handle_); }
    WindowHandle handle() const { return handle_; }

    bool deliver(const sPostedMessage& m) override {
        if (m.code != dcLiveData) return true;
        gDevice->lock();
        const unsigned short rpm = *gDevice->display.rpm.constValue();
        gDevice->unlock();
        std::lock_guard<std::mutex> g(m_);
        rpms_.push_back(rpm);
        trims_.push_back(gPetEcu->getShortTrim());
        marked_.push_back(gPetEcu->isConnected() && gPetEcu->hasShortTrim() && gPetEcu->hasLongTrim());
        return true;
    }

    std::vector<unsigned short> rpms() const {
        std::lock_guard<std::mutex> g(m_);
        return rpms_;
    }
    std::vector<float> trims() const {
        std::lock_guard<std::mutex> g(m_);
        return trims_;
    }
    std::vector<bool> marked() const {
        std::lock_guard<std::mutex> g(m_);
        return marked_;
    }

private:
    WindowHandle handle_;
    mutable std::mutex m_;
    std::vector<unsigned short> rpms_;
    std::vector<float> trims_;
    std::vector<bool> marked_;
};

class SimDaemonTest : public VisDaemonFixture {
protected:
    void SetUp() override {
        VisDaemonFixture::SetUp();
        *tree.config.pressSensor.sensorType.value() = 3;
        *tree.display.rpm.value() = 4242;   // what no record holds
    }

    void play(const std::string& path, std::vector<WindowHandle> windows = {}) {
        windows.insert(windows.begin(), window.handle());
        startVisDaemon(new cSimVisDaemon(path), windows);
    }

    void playText(const std::string& text, std::vector<WindowHandle> windows = {}) {
        ASSERT_TRUE(CaptureFileBuilder().raw(text).writeTo(file.path()));
        play(file.path(), windows);
    }

    unsigned short liveRpm() {
        tree.lock();
        const unsigned short v = *tree.display.rpm.constValue();
        tree.unlock();
        return v;
    }

    TempCaptureFile file;
};

}  // namespace

TEST_F(SimDaemonTest, ThreeRecordsFillTheTree) {
    TreeLookingWindow looking;
    CaptureFileBuilder b;
    b.header().record(sampleAt(0, 1000)).record(sampleAt(10, 2000)).record(sampleAt(20, 3000));
    playText(b.text(), {looking.handle()});
    EXPECT_EQ(gVisDaemon->priority(), 1);   // lowest
    ASSERT_TRUE(waitForCode(dcFinished));
    EXPECT_EQ(codes(), (std::vector<int>{dcStarted, dcLiveData, dcLiveData, dcLiveData, dcFinished}));
    EXPECT_TRUE(gVisDaemon->isLive());   // also after the last record

    tree.lock();
    const cDisplay& d = tree.display;
    EXPECT_EQ(*d.currFuel.constValue(), 2);
    EXPECT_EQ(*d.status1.constValue(), 0x43);
    EXPECT_EQ(*d.rpm.constValue(), 3000);
    EXPECT_EQ(*d.tps.constValue(), 99);
    EXPECT_EQ(*d.petInjTime.constValue(), 2300);
    EXPECT_EQ(*d.gasInjTime.constValue(), 2800);
    EXPECT_EQ(*d.gasPress.constValue(), 60);
    EXPECT_EQ(*d.lambda.constValue(), 20);
    EXPECT_EQ(*d.railTemp.constValue(), -5);
    EXPECT_EQ(*d.reducerTemp.constValue(), 40);
    EXPECT_EQ(*d.accuVoltage.constValue(), 137);
    EXPECT_EQ(*d.ecuTemp.constValue(), 25);
    cElementList reads;
    tree.collectReadRequests(reads);
    EXPECT_TRUE(reads.empty());   // no requests: nothing for a device daemon
    tree.unlock();

    // The link counts as up with valid trims while the records play, and no
    // longer once the replay has ended.
    EXPECT_EQ(looking.marked(), (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(petEcu.isConnected());
    EXPECT_FALSE(petEcu.hasShortTrim());
    EXPECT_FALSE(petEcu.hasLongTrim());
    EXPECT_FLOAT_EQ(petEcu.getShortTrim(), 3.0f);
    EXPECT_FLOAT_EQ(petEcu.getLongTrim(), -1.5f);
}

// Each report follows its own record: a window that looks when it is told
// finds that record's values.
TEST_F(SimDaemonTest, ReportsEachRecordAfterStoringIt) {
    TreeLookingWindow looking;
    CaptureFileBuilder b;
    for (int i = 1; i <= 5; ++i) b.record(sampleAt(i * 5, i * 1000));
    const std::string records = b.text();
    CaptureFileBuilder withHeader;
    withHeader.header().raw(records);
    playText(withHeader.text(), {looking.handle()});
    ASSERT_TRUE(waitForCode(dcFinished));
    EXPECT_EQ(looking.rpms(), (std::vector<unsigned short>{1000, 2000, 3000, 4000, 5000}));
    EXPECT_EQ(looking.trims(), (std::vector<float>{1, 2, 3, 4, 5}));
}

// Nothing to play: the windows get dcStarted and dcFinished (0), isLive stays
// false and neither the tree nor the petrol-controller record changes.
TEST_F(SimDaemonTest, NothingToPlay) {
    CaptureFileBuilder noColumns;
    noColumns.headerWithoutColumns().record(sampleAt(0, 1000));
    CaptureFileBuilder cutInHeader;
    cutInHeader.raw("; ").raw(std::string(5000, '!'));
    struct Case {
        const char* what;
        std::string path;
        std::string text;   // written to path when not empty
    };
    const std::string missing = file.folder() + "/missing.dat";
    const Case cases[] = {
        {"missing file", missing, ""},
        {"a folder", file.folder(), ""},
        {"no column line", file.path(), noColumns.text()},
        {"ends in the header", file.path(), cutInHeader.text()},
        {"binary", file.path(), std::string("\x7f" "ELF\0\0\x01\n\xff\xfe\n", 11)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingWindow w;
        if (!c.text.empty()) {
            ASSERT_TRUE(CaptureFileBuilder().raw(c.text).writeTo(c.path));
        }
        startVisDaemon(new cSimVisDaemon(c.path), {w.handle()});
        ASSERT_TRUE(w.waitFor(2));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(codes(w), (std::vector<int>{dcStarted, dcFinished}));
        EXPECT_FALSE(gVisDaemon->isLive());
        EXPECT_EQ(gVisDaemon->exitCode(), 0);
        stopVisDaemon();
        EXPECT_EQ(liveRpm(), 4242);
        EXPECT_FALSE(petEcu.isConnected());
        EXPECT_FALSE(petEcu.hasShortTrim());
    }
}

// Short, broken and blank records and a file cut off in a record: every
// record is stored with what it supplies, and the replay ends cleanly.
TEST_F(SimDaemonTest, ShortAndBrokenRecordsPlayToACleanEnd) {
    CaptureFileBuilder b;
    b.header().record(sampleAt(0, 1000));
    b.raw("\"00:00:01\"\t5\t0\t3\r\n");                           // ends after Ster
    b.raw("\r\n \t\r\n");
    b.raw("\"00:00:02\"\t10\t0\t2\t65\t0\t1500\tgarbage\t1\t2\t3\r\n");
    b.raw("\"00:00:03\"\t15\t0\t1\t66\t0\t2500\t0.98");            // no line end
    playText(b.text());
    ASSERT_TRUE(waitForCode(dcFinished));
    EXPECT_EQ(count(dcLiveData), 4);
    EXPECT_EQ(codes().back(), dcFinished);
    EXPECT_EQ(gVisDaemon->exitCode(), 0);
    tree.lock();
    EXPECT_EQ(*tree.display.currFuel.constValue(), 1);
    EXPECT_EQ(*tree.display.status1.constValue(), 66);
    EXPECT_EQ(*tree.display.rpm.constValue(), 2500);
    EXPECT_EQ(*tree.display.tps.constValue(), 49);          // 0.98 * 51 = 49.98
    EXPECT_EQ(*tree.display.petInjTime.constValue(), 2100); // from the first record
    tree.unlock();
}

// A stop request wakes the pause before a record: the replay ends within the
// grace, and the last record stored stays in the tree.
TEST_F(SimDaemonTest, StopDuringTheReplay) {
    CaptureFileBuilder b;
    b.header().record(sampleAt(0, 1000)).record(sampleAt(60000, 2000)).record(sampleAt(120000, 3000));
    playText(b.text());
    ASSERT_TRUE(waitForCode(dcLiveData));
    EXPECT_TRUE(petEcu.isConnected());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto t0 = Clock::now();
    EXPECT_EQ(gVisDaemon->stop(visDaemonStopGraceMs, threadAbortedExitCode), errOk);
    EXPECT_LT(msSince(t0), visDaemonStopGraceMs);
    EXPECT_EQ(codes(), (std::vector<int>{dcStarted, dcLiveData, dcFinished}));
    EXPECT_TRUE(gVisDaemon->isLive());
    stopVisDaemon();
    EXPECT_EQ(liveRpm(), 1000);
    EXPECT_FALSE(petEcu.isConnected());   // a stopped replay unmarks the link too
    EXPECT_FALSE(petEcu.hasLongTrim());
}

// The records come at the pace of the recording's Time column; without that
// column, one per live tick. The columns are found by name in either case.
TEST_F(SimDaemonTest, PlaysAtThePaceOfTheRecording) {
    struct Case {
        const char* what;
        std::string text;
        long long atLeastMs;
    };
    sCaptureSample last = sampleAt(600, 3000);
    last.currFuel = 3;
    CaptureFileBuilder timed;
    timed.header().record(sampleAt(0, 1000)).record(sampleAt(300, 2000)).record(last);
    CaptureFileBuilder untimed;
    untimed.headerWithoutColumns().raw("TimeStr\tRPM\tSter\r\n");
    untimed.raw("a\t1000\t1\r\nb\t2000\t1\r\nc\t3000\t3\r\n");
    const Case cases[] = {
        {"Time column", timed.text(), 550},
        {"no Time column", untimed.text(), 3 * cSimVisDaemon::pauseWithoutTimeMs - 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingWindow w;
        ASSERT_TRUE(CaptureFileBuilder().raw(c.text).writeTo(file.path()));
        const auto t0 = Clock::now();
        startVisDaemon(new cSimVisDaemon(file.path()), {w.handle()});
        ASSERT_TRUE(w.waitFor(5, std::chrono::seconds(10)));
        const long long took = msSince(t0);
        EXPECT_GE(took, c.atLeastMs);
        EXPECT_LT(took, 5000);
        EXPECT_EQ(codes(w), (std::vector<int>{dcStarted, dcLiveData, dcLiveData, dcLiveData, dcFinished}));
        stopVisDaemon();
        tree.lock();
        EXPECT_EQ(*tree.display.rpm.constValue(), 3000);
        EXPECT_EQ(*tree.display.currFuel.constValue(), 3);
        tree.unlock();
    }
}

// Records whose times do not advance still come apart, so a broken file
// cannot flood the windows with reports.
TEST_F(SimDaemonTest, RecordsWithoutAdvancingTimesAreStillPaced) {
    CaptureFileBuilder b;
    b.header();
    for (int i = 0; i < 20; ++i) b.raw("\"00:00:00\"\n");
    const auto t0 = Clock::now();
    playText(b.text());
    ASSERT_TRUE(waitForCode(dcFinished));
    EXPECT_GE(msSince(t0), 20 * cSimVisDaemon::minPauseMs - 20);
    EXPECT_EQ(count(dcLiveData), 20);
}

TEST_F(SimDaemonTest, NotLiveBeforeItRuns) {
    cSimVisDaemon d(file.path());
    EXPECT_FALSE(d.isLive());
    EXPECT_EQ(d.getFileName(), file.path());
}

// The window's running run: the worker and its firmware text, released only
// after the worker's thread has been joined, on every way a run ends. Runs
// under ThreadSanitizer too, with workers that read their text and wait on
// their port to the last moment.

#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "flasher/Mt_worker_messages.h"
#include "flasher/Mt_worker_run.h"
#include "flasher_test_worker.h"
#include "pty_com_port.h"
#include "pty_peer.h"
#include "recording_window.h"

using namespace pyrelle;
using namespace std::chrono;

namespace {

bool portIsFree(const cPtyPeer& peer) {
    cComPort port;
    port.setName(peer.path());
    port.setBaudRate(9600);
    return port.open() == cComPort::rOk;
}

// A run whose worker reads its text and waits on its port until it is
// stopped; the port's time-out picks how long each wait lasts.
struct sBlockedRun {
    cScriptedWorker* worker = nullptr;
};
sBlockedRun startBlockedRun(cWorkerRun& run, const cPtyPeer& peer, const RecordingWindow& window, int constant) {
    sWorkerScript script;
    script.waitOnPort = true;
    script.readsText = true;
    script.result = wrCommunication;
    auto text = std::make_unique<TMemoryStream>(std::vector<unsigned char>(4096, 'S'));
    auto worker = std::make_unique<cScriptedWorker>(openPort(peer, constant), text.get(), window.handle(), script);
    cScriptedWorker* raw = worker.get();
    EXPECT_TRUE(run.start(std::move(worker), std::move(text)));
    // It is busy with its text before anything ends it.
    const auto until = steady_clock::now() + seconds(10);
    while (raw->textReads() == 0 && steady_clock::now() < until) std::this_thread::sleep_for(milliseconds(1));
    EXPECT_GT(raw->textReads(), 0);
    return {raw};
}

}  // namespace

TEST(FlasherWorkerRun, StopAndWaitJoinsAWorkerBusyWithItsTextAndPortBeforeEitherGoes) {
    // Short port waits: the worker reads its text many times a second; a
    // wait far longer than the test: it sits in the port's wait.
    for (const int constant : {5, 600000}) {
        cPtyPeer peer;
        RecordingWindow window;
        cWorkerRun run;
        startBlockedRun(run, peer, window, constant);
        EXPECT_TRUE(run.running());
        EXPECT_FALSE(portIsFree(peer));
        const auto t0 = steady_clock::now();
        run.stopAndWait();
        EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - t0).count(), 10000) << constant;
        EXPECT_FALSE(run.running());
        EXPECT_EQ(run.worker(), nullptr);
        EXPECT_TRUE(portIsFree(peer)) << constant;
        // Again: nothing left to stop.
        run.stopAndWait();
    }
}

TEST(FlasherWorkerRun, DestroyingTheRunStopsAndJoinsItsWorker) {
    cPtyPeer peer;
    RecordingWindow window;
    {
        cWorkerRun run;
        startBlockedRun(run, peer, window, 600000);
    }
    EXPECT_TRUE(portIsFree(peer));
}

TEST(FlasherWorkerRun, AStopRequestEndsTheRunThroughItsDoneMessage) {
    cPtyPeer peer;
    RecordingWindow window;
    cWorkerRun run;
    const sBlockedRun blocked = startBlockedRun(run, peer, window, 600000);
    const std::intptr_t id = blocked.worker->id();
    run.requestStop();
    ASSERT_TRUE(window.waitFor(1, seconds(10)));
    EXPECT_EQ(window.messages().back().message, WM_WORKER_DONE);
    // A late message of another worker is not this run's end.
    EXPECT_FALSE(run.finished(id + 1000));
    EXPECT_TRUE(run.running());
    const auto outcome = run.finished(id);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->result, wrCommunication);
    EXPECT_EQ(outcome->mode, 0);
    EXPECT_FALSE(run.running());
    EXPECT_TRUE(portIsFree(peer));
    // Its message again changes nothing.
    EXPECT_FALSE(run.finished(id));
}

TEST(FlasherWorkerRun, ARunEndsWithTheWorkersOutcome) {
    RecordingWindow window;
    cWorkerRun run;
    sWorkerScript script;
    script.result = wrPasswordRequired;
    script.mode = wmRestart;
    auto worker = std::make_unique<cScriptedWorker>(nullptr, nullptr, window.handle(), script);
    const std::intptr_t id = worker->id();
    ASSERT_TRUE(run.start(std::move(worker), nullptr));
    ASSERT_TRUE(window.waitFor(1));
    const auto outcome = run.finished(id);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->result, wrPasswordRequired);
    EXPECT_EQ(outcome->mode, wmRestart);
}

TEST(FlasherWorkerRun, WithoutAWorkerNothingRuns) {
    cWorkerRun run;
    EXPECT_FALSE(run.start(nullptr, std::make_unique<TMemoryStream>()));
    EXPECT_FALSE(run.running());
    run.requestStop();
    EXPECT_FALSE(run.finished(1));
}

/*
 * Checks a worker's life from construction to join: the messages it posts, the outcome it keeps,
 * its hold on the port, and how a stop gets it out of a blocking wait. Apart from the buffer test,
 * each test pairs scripted workers with a window that records their messages. The messages come
 * from the worker's thread, so a test waits for their number before it reads them, and joins with
 * finish() before it reads the outcome. The window is declared before the worker that holds its
 * handle, and so outlives it.
 */
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "flasher/Mt_worker.h"
#include "flasher/Mt_worker_messages.h"
#include "flasher_test_worker.h"
#include "pty_com_port.h"
#include "pty_peer.h"
#include "recording_window.h"

using namespace pyrelle;
using namespace std::chrono;

namespace {

// Runs a worker to its end as the window does: start, wait for the done
// message, join.
void runToEnd(cWorker& worker, RecordingWindow& window, std::size_t messages) {
    ASSERT_EQ(worker.start(), 0);
    // The number includes the done message: a script with four statuses needs 5.
    ASSERT_TRUE(window.waitFor(messages));
    // The worker's own thread posts the done message and may still be running when it arrives;
    // only the join makes the outcome ready to read.
    worker.finish();
}

}  // namespace

TEST(FlasherWorker, PostsItsStatusesInOrderAndTheEndLast) {
    RecordingWindow window;
    sWorkerScript script;
    // As a byte, -3 is FD hex; read back without its sign it would arrive as 253.
    script.statuses = {{wsResetting, 0}, {wsProgramming, 50}, {wsVerifying, 100}, {-3, 7}};
    script.result = wrVerification;
    cScriptedWorker worker(nullptr, nullptr, window.handle(), script);
    runToEnd(worker, window, 5);
    const auto m = window.messages();
    // Must stop the test on a mismatch, because the loop below runs over m and indexes the five
    // expected entries with it.
    ASSERT_EQ(m.size(), 5u);
    const struct {
        unsigned message;
        int code;
        std::intptr_t value;
    } expected[] = {{WM_WORKER_STATUS, wsResetting, 0},
                    {WM_WORKER_STATUS, wsProgramming, 50},
                    {WM_WORKER_STATUS, wsVerifying, 100},
                    {WM_WORKER_STATUS, -3, 7},   // the code as a signed byte
                    {WM_WORKER_DONE, 0, worker.id()}};
    for (std::size_t i = 0; i < m.size(); ++i) {
        EXPECT_EQ(m[i].message, expected[i].message) << i;
        EXPECT_EQ(m[i].code, expected[i].code) << i;
        EXPECT_EQ(m[i].value, expected[i].value) << i;
    }
    // The done message carries the worker's id but no result, so the outcome is asked of the
    // worker itself.
    EXPECT_EQ(worker.getResult(), wrVerification);
    EXPECT_EQ(worker.getMode(), 0);
}

TEST(FlasherWorker, OutcomeByScript) {
    const struct {
        const char* name;
        bool throws;
        int result;
        unsigned char mode;
        int expectedResult;
    } cases[] = {
        {"no result stored reads as success", false, 0, 0, wrOk},
        {"a result and a mode", false, wrPasswordRequired, wmRestart, wrPasswordRequired},
        {"an exception is a programming error, not a success", true, 0, 0, wrProgrammingError},
    };
    for (const auto& c : cases) {
        RecordingWindow window;
        sWorkerScript script;
        // The throwing case scripts the same result and mode as the first one, 0 and 0, so its
        // different outcome comes from the exception alone.
        script.throws = c.throws;
        script.result = c.result;
        script.mode = c.mode;
        cScriptedWorker worker(nullptr, nullptr, window.handle(), script);
        runToEnd(worker, window, 1);
        EXPECT_EQ(worker.getResult(), c.expectedResult) << c.name;
        EXPECT_EQ(worker.getMode(), c.mode) << c.name;
        // The done message has to come after an exception as well, or a window waiting for it
        // would never learn that the run had ended.
        EXPECT_EQ(window.messages().back().message, WM_WORKER_DONE) << c.name;
    }
}

TEST(FlasherWorker, IdsTellWorkersApart) {
    RecordingWindow window;
    cScriptedWorker a(nullptr, nullptr, window.handle(), {});
    cScriptedWorker b(nullptr, nullptr, window.handle(), {});
    // Neither worker has been started, so the ids must be there from construction on.
    EXPECT_NE(a.id(), b.id());
    EXPECT_NE(a.id(), 0);
}

TEST(FlasherWorker, ThePortIsTheWorkersUntilReleased) {
    cPtyPeer peer;
    RecordingWindow window;
    auto port = openPort(peer);
    // Ownership moves into the worker below; this pointer is only for looking at the port and must
    // not be used after releasePort().
    cComPort* raw = port.get();
    cScriptedWorker worker(std::move(port), nullptr, window.handle(), {});
    EXPECT_TRUE(worker.hasPort());
    EXPECT_TRUE(raw->isOpen());
    runToEnd(worker, window, 1);
    // Released after the join, when the worker's thread can no longer be using the port.
    worker.releasePort();
    EXPECT_FALSE(worker.hasPort());
    // Closed with it: the device is free again.
    cComPort again;
    again.setName(peer.path());
    again.setBaudRate(9600);
    EXPECT_EQ(again.open(), cComPort::rOk);
    // Without a port releasing does nothing.
    cScriptedWorker portless(nullptr, nullptr, window.handle(), {});
    portless.releasePort();
    EXPECT_FALSE(portless.hasPort());
}

TEST(FlasherWorker, AStopRequestEndsARunBlockedInAPortWait) {
    cPtyPeer peer;
    RecordingWindow window;
    sWorkerScript script;
    script.waitOnPort = true;
    script.result = wrCommunication;
    // A port wait far longer than the test.
    cScriptedWorker worker(openPort(peer, 600000), nullptr, window.handle(), script);
    ASSERT_EQ(worker.start(), 0);
    // The byte proves that the worker is reading its port; without it the stop could come before
    // the wait had begun.
    peer.send({0x42});
    const auto until = steady_clock::now() + seconds(5);
    while (worker.bytesRead().empty() && steady_clock::now() < until) std::this_thread::sleep_for(milliseconds(2));
    EXPECT_EQ(worker.bytesRead(), std::vector<std::uint8_t>{0x42});
    // Leaves the worker time to go back into its wait after the byte, so that the stop meets a
    // blocked read.
    std::this_thread::sleep_for(milliseconds(30));
    EXPECT_FALSE(worker.isFinished());
    const auto t0 = steady_clock::now();
    // No separate stop request is made: finish() both asks the worker to end and joins it.
    worker.finish();
    // A join that had to sit out the port's own time-out of 600000 would go far beyond this limit.
    EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - t0).count(), 10000);
    EXPECT_EQ(worker.getResult(), wrCommunication);
    ASSERT_TRUE(window.waitFor(1));
    EXPECT_EQ(window.messages().back().message, WM_WORKER_DONE);
}

TEST(FlasherWorker, AWorkerNeverStartedEndsWithoutRunning) {
    RecordingWindow window;
    {
        sWorkerScript script;
        // A status is scripted so that a worker that did run would leave a message to be seen.
        script.statuses = {{wsErasing, 0}};
        cScriptedWorker worker(nullptr, nullptr, window.handle(), script);
    }
    // A message posted by a thread started by mistake would come late; the pause gives it time to
    // arrive before the check.
    std::this_thread::sleep_for(milliseconds(20));
    EXPECT_TRUE(window.messages().empty());
}

TEST(FlasherWorker, AutoBufFreesItsArray) {
    // Freed on every way out; the sanitizers see a leak otherwise.
    for (int i = 0; i < 3; ++i) {
        cAutoBuf buf(new unsigned char[16]);
        buf.data[15] = 1;
        // The second pass leaves the loop body early, the other two reach its end; the array has
        // to be freed either way.
        if (i == 1) continue;
        EXPECT_EQ(buf.data[15], 1);
    }
    cAutoBuf none(nullptr);
    EXPECT_EQ(none.data, nullptr);
}

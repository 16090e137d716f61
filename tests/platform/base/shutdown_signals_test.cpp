// The signals that ask the program to end reach the window thread as bytes
// on a pipe, and get their previous handling back afterwards.

#include <poll.h>
#include <signal.h>

#include <atomic>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/Msw_shutdown_signals.h"

namespace {

// Atomic because the handler can interrupt the code that reads it.
std::atomic<int> previousHandlerCalls{0};
void previousHandler(int) { ++previousHandlerCalls; }

// poll gives the number of ready descriptors, 0 on timeout and -1 on error, so only 1 counts. With
// ms 0 it looks without waiting.
bool readableWithin(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) == 1 && (p.revents & POLLIN);
}

// Installs previousHandler for a signal and restores what was there.
class ScopedHandler {
public:
    explicit ScopedHandler(int number) : number_(number) {
        struct sigaction action {};
        action.sa_handler = previousHandler;
        sigemptyset(&action.sa_mask);
        sigaction(number_, &action, &saved_);
    }
    ~ScopedHandler() { sigaction(number_, &saved_, nullptr); }

private:
    int number_;
    struct sigaction saved_ {};
};

}  // namespace

TEST(ShutdownSignals, EachSignalArrivesOnThePipeAndTheOldHandlingReturns) {
    EXPECT_EQ(cShutdownSignals::caught(), (std::vector<int>{SIGTERM, SIGHUP, SIGINT}));
    for (int number : cShutdownSignals::caught()) {
        SCOPED_TRACE(number);
        // Must be in place before cShutdownSignals is made, so that this handler is the one put
        // back. Under the default handling, the last raise would end the test program.
        ScopedHandler before(number);
        previousHandlerCalls = 0;
        {
            cShutdownSignals caught;
            ASSERT_TRUE(caught.installed());
            EXPECT_EQ(cShutdownSignals::active(), &caught);
            EXPECT_FALSE(readableWithin(caught.descriptor(), 0));
            ASSERT_EQ(raise(number), 0);
            // Raised twice to show that each arrival is kept and equal signals are not merged.
            ASSERT_EQ(raise(number), 0);
            ASSERT_TRUE(readableWithin(caught.descriptor(), 5000));
            EXPECT_EQ(caught.takeReceived(), (std::vector<int>{number, number}));
            // Taking the signals empties the pipe, so a second call finds nothing.
            EXPECT_TRUE(caught.takeReceived().empty());
            EXPECT_EQ(previousHandlerCalls.load(), 0);
        }
        EXPECT_EQ(cShutdownSignals::active(), nullptr);
        // With the object gone the signal must reach previousHandler again, exactly once.
        ASSERT_EQ(raise(number), 0);
        EXPECT_EQ(previousHandlerCalls.load(), 1);
    }
}

TEST(ShutdownSignals, OnlyOneObjectCatchesThemAtATime) {
    cShutdownSignals first;
    ASSERT_TRUE(first.installed());
    {
        cShutdownSignals second;
        // A second object does not fail loudly: it reports itself as not installed, has descriptor
        // -1 and receives nothing.
        EXPECT_FALSE(second.installed());
        EXPECT_EQ(second.descriptor(), -1);
        EXPECT_TRUE(second.takeReceived().empty());
        EXPECT_EQ(cShutdownSignals::active(), &first);
    }
    // The second one's end leaves the first one's handling in place.
    ASSERT_EQ(raise(SIGTERM), 0);
    ASSERT_TRUE(readableWithin(first.descriptor(), 5000));
    EXPECT_EQ(first.takeReceived(), std::vector<int>{SIGTERM});
}

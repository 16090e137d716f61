// The tests' own allowance for the line (cScopedLineAllowance) reaches the
// program's connection: a reply a second late is a lost line at the
// program's own 200 ms, and only a late reply under the allowance that
// whole-program tests set against stalls of the machine; ended on the open
// connection, the program's own holds there at once.

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "app/App_program.h"
#include "app/Gui_main.h"
#include "connection_watch.h"
#include "controller_emulator.h"
#include "controller_emulator_traffic.h"
#include "scoped_line_allowance.h"
#include "startup_fixture.h"

using namespace startup_test;

namespace {

constexpr int kSeamLateReplyMs = 1000;

struct sLateReplyCase {
    const char* name;
    bool stallProof;   // the tests' allowance; otherwise the program's own
    // The tests' allowance ends on the open connection, before the late reply.
    bool endedBeforeTheReply;
    bool lineLost;     // the program identifies the controller again
};

void PrintTo(const sLateReplyCase& c, std::ostream* os) { *os << c.name; }

class LineAllowanceSeam : public StartupFixture, public ::testing::WithParamInterface<sLateReplyCase> {
protected:
    // Requests the controller answered that reached it after the late reply
    // had gone out.
    std::size_t answeredAfterTheLateReply() const {
        const auto all = emulator->requests();
        const auto late = std::find_if(all.begin(), all.end(), [](const sEmulatorRequest& r) {
            return r.faulted && r.fault == sEmulatorFault::Delay;
        });
        if (late == all.end()) return 0;
        const auto sentAt = late->receivedAt + std::chrono::milliseconds(kSeamLateReplyMs);
        return static_cast<std::size_t>(std::count_if(late + 1, all.end(), [&](const sEmulatorRequest& r) {
            return r.answered && !r.faulted && r.receivedAt > sentAt;
        }));
    }
};

}  // namespace

TEST_P(LineAllowanceSeam, AReplyASecondLate) {
    const sLateReplyCase& c = GetParam();
    std::optional<cScopedLineAllowance> allowance;
    if (c.stallProof) allowance.emplace();
    cConnectionWatch watch([] { return static_cast<QObject*>(MainForm); });
    ASSERT_EQ(start(), eStartup::running);
    ASSERT_TRUE(waitConnected()) << connectionState();
    // The main window may handle the connection's own reports after it shows
    // the controller.
    ASSERT_TRUE(pacedWaitUntil([&] { return watch.connectionHandled(); }, 10000));

    // The next request is answered a second late; three answered after it,
    // the program has gone on past it, whichever way.
    watch.step("the late reply");
    if (c.endedBeforeTheReply) allowance.reset();
    emulator->injectDelay(kSeamLateReplyMs);
    ASSERT_TRUE(pacedWaitUntil([&] { return answeredAfterTheLateReply() >= 3; }, 30000)) << trafficDump(*emulator);
    // The reports the daemon posted before those requests.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(watch.lost(), c.lineLost) << watch.report(*emulator);
}

INSTANTIATE_TEST_SUITE_P(Allowances, LineAllowanceSeam,
                         ::testing::Values(sLateReplyCase{"TheProgramsOwnLosesTheLine", false, false, true},
                                           sLateReplyCase{"TheTestsStallProofOneWaitsForIt", true, false, false},
                                           sLateReplyCase{"TheProgramsOwnBackOnTheOpenLineLosesIt", true, true, true}),
                         [](const ::testing::TestParamInfo<sLateReplyCase>& info) { return std::string(info.param.name); });

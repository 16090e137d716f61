// The far end of the tests' lines stands for a device with a processor of
// its own: the emulated controller's serving thread and the paced line's
// threads run at the far end's priority, as high as the system permits, so
// that on a busy machine they answer within the program's allowance rather
// than waiting their turn behind everything else that runs.

#include <atomic>
#include <chrono>
#include <cerrno>
#include <memory>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "comm_test_util.h"
#include "controller_emulator.h"
#include "controller_emulator_tarvos.h"
#include "far_end_priority.h"
#include "paced_line.h"

namespace {

int niceOfCallingThread() {
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    return errno == 0 ? nice : 100;
}

// The nice value the far end reaches on this machine (with or without the
// privilege to raise a thread), found on a thread of its own.
int farEndNiceHere() {
    int nice = 100;
    std::thread([&] {
        farEnd::raiseCallingThread();
        nice = niceOfCallingThread();
    }).join();
    return nice;
}

}  // namespace

TEST(FarEndPriority, TheEmulatorServesAtTheFarEndsPriority) {
    const int wanted = farEndNiceHere();
    auto emu = makeTarvosControllerEmulator(eMaVersion::V1, 1220000);
    std::atomic<int> servedAt{100};
    emu->addHook({.beforeRead = [&](cControllerModel&, const sNodeAccess&) { servedAt = niceOfCallingThread(); }});
    ASSERT_EQ(emu->start(), 0);
    int opened = errSystem;
    auto ma = openMemAccessStack(emu->portName(), true, opened);
    ASSERT_EQ(opened, errOk);
    unsigned version = 0;
    ASSERT_EQ(ma->readSoftwareVersion(version), errOk);
    EXPECT_EQ(servedAt.load(), wanted);
    EXPECT_LE(servedAt.load(), niceOfCallingThread()) << "never below the test's own threads";
}

TEST(FarEndPriority, ThePacedLineCarriesBytesAtTheFarEndsPriority) {
    const int wanted = farEndNiceHere();
    cPacedLine line;
    std::atomic<int> carriedAt{100};
    std::atomic<bool> arrived{false};
    ASSERT_EQ(line.start([&](std::uint8_t, cPacedLine::Clock::time_point) {
        carriedAt = niceOfCallingThread();
        arrived = true;
    }),
              0);
    cComPort port;
    ASSERT_EQ(port.setName(line.portName()), errOk);
    ASSERT_EQ(port.setBaudRate(9600), errOk);
    ASSERT_EQ(port.setTimeouts(100, 100, 100), errOk);
    ASSERT_EQ(port.open(), errOk);
    const unsigned char b = 0x7E;
    ASSERT_EQ(port.writeByte(&b), 1);
    for (int i = 0; i < 10000 && !arrived; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(arrived);
    EXPECT_EQ(carriedAt.load(), wanted);
}

// The far end of the tests' lines stands for a device with a processor of
// its own: the emulated controller's serving thread and the paced line's
// threads run at the far end's priority, as high as the system permits, so
// that on a busy machine they answer within the program's allowance rather
// than waiting their turn behind everything else that runs.

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "comm_test_util.h"
#include "controller_emulator.h"
#include "controller_emulator_tarvos.h"
#include "far_end_priority.h"
#include "paced_line.h"

namespace {

// The priority the far end reaches on this machine (with or without the
// privilege to raise a thread), found on a thread of its own.
std::string farEndPriorityHere() {
    std::string priority;
    std::thread([&] {
        farEnd::raiseCallingThread();
        priority = farEnd::callingThreadPriority();
    }).join();
    return priority;
}

}  // namespace

TEST(FarEndPriority, TheEmulatorServesAtTheFarEndsPriority) {
    const std::string wanted = farEndPriorityHere();
    auto emu = makeTarvosControllerEmulator(eMaVersion::V1, 1220000);
    std::string servedAt;   // written on the serving thread before the reply goes out
    emu->addHook({.beforeRead = [&](cControllerModel&, const sNodeAccess&) { servedAt = farEnd::callingThreadPriority(); }});
    ASSERT_EQ(emu->start(), 0);
    int opened = errSystem;
    auto ma = openMemAccessStack(emu->portName(), true, opened);
    ASSERT_EQ(opened, errOk);
    unsigned version = 0;
    ASSERT_EQ(ma->readSoftwareVersion(version), errOk);
    emu->requestCount();   // the hook ran on the emulator's lock: this takes it after
    EXPECT_EQ(servedAt, wanted);
}

TEST(FarEndPriority, ThePacedLineCarriesBytesAtTheFarEndsPriority) {
    const std::string wanted = farEndPriorityHere();
    cPacedLine line;
    std::string carriedAt;   // written on the line's thread before arrived
    std::atomic<bool> arrived{false};
    ASSERT_EQ(line.start([&](std::uint8_t, cPacedLine::Clock::time_point) {
        carriedAt = farEnd::callingThreadPriority();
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
    EXPECT_EQ(carriedAt, wanted);
}

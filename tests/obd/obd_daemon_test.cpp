#include <cstdio>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "framework/Bs_result.h"
#include "framework/Ipc_daemon_messages.h"
#include "obd/Obd_daemon.h"
#include "obd/Obd_notify_target.h"

namespace {

class Tracked : public cObject {
public:
    explicit Tracked(bool& deleted) : deleted_(deleted) {}
    ~Tracked() override { deleted_ = true; }

private:
    bool& deleted_;
};

// The least OBD daemon: it writes to its log until it is stopped.
class TestObdDaemon : public cObdDaemon {
public:
    TestObdDaemon(std::FILE* log, cObject* object) {
        logFile = log;
        owned = object;
    }
    ~TestObdDaemon() override { finish(); }

    int work() override {
        while (!sleepUnlessStopped(5)) {
            std::fputs("tick\n", logFile);
            std::fflush(logFile);
        }
        return errOk;
    }
    int readPetrolValues() override { return errOk; }
    int readFaultCodes(std::vector<sDtc>&) override { return errOk; }
};

}  // namespace

TEST(ObdDaemon, NoneExistsInTheProgram) { EXPECT_EQ(gObdDaemon, nullptr); }

TEST(ObdDaemon, StoppedAndDeletedItClosesItsLogAndDeletesWhatItOwns) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::FILE* log = ::fdopen(fds[1], "w");
    ASSERT_NE(log, nullptr);
    bool ownedDeleted = false;

    gObdDaemon = new TestObdDaemon(log, new Tracked(ownedDeleted));
    ASSERT_EQ(gObdDaemon->resume(), errOk);
    char first[5];
    ASSERT_EQ(::read(fds[0], first, sizeof first), static_cast<ssize_t>(sizeof first));   // it runs

    // What every owner does with it.
    EXPECT_EQ(gObdDaemon->stop(200, -1), errOk);
    delete gObdDaemon;
    gObdDaemon = nullptr;

    EXPECT_TRUE(ownedDeleted);
    // With the log closed the pipe's only writer is gone: reading drains it
    // and then meets its end.
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
    }
    EXPECT_EQ(n, 0);
    ::close(fds[0]);
}

TEST(ObdDaemon, ADaemonWithoutLogOrOwnedObjectIsDeletedCleanly) {
    auto* daemon = new TestObdDaemon(nullptr, nullptr);
    delete daemon;   // never started
}

TEST(ObdDaemon, DeletedItIsNoLongerTheTargetOfModuleReports) {
    auto* target = new TestObdDaemon(nullptr, nullptr);
    auto* other = new TestObdDaemon(nullptr, nullptr);
    gObdNotifyTarget.set(target);
    delete other;   // another daemon leaves the target alone
    EXPECT_EQ(gObdNotifyTarget.get(), target);

    delete target;   // as the language change does, without clearing the target
    ASSERT_EQ(gObdNotifyTarget.get(), nullptr);
    EXPECT_FALSE(gObdNotifyTarget.notify(dcObdProtocol, 4));   // a late report goes nowhere
}

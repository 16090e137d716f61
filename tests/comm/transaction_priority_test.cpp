// The stack's thread runs its transfers at time-critical priority: one raise
// and one restore per transaction, whatever its size and outcome, rather
// than two system calls around every byte of it. Where the system refuses
// the raise (an unprivileged user), it is asked once and never again.

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "comm_test_util.h"
#include "controller_emulator.h"

namespace {

std::atomic<long> gCountedThread{-1};
std::atomic<int> gPriorityCalls{0};
// Refuses the counted thread's raises as the system does for a user
// without the privilege.
std::atomic<bool> gRefuseRaises{false};

const cMibAddress kPriorityWordNode = {3, 1, 0};
const cMibAddress kPriorityBlockNode = {11, 9, 13};

using RealSetPriority = int (*)(__priority_which_t, id_t, int);

RealSetPriority realSetPriority() {
    static const auto real = reinterpret_cast<RealSetPriority>(::dlsym(RTLD_NEXT, "setpriority"));
    return real;
}

// Whether this process may raise a thread's priority: asked on a scratch
// thread lowered first, so that the answer is the one a lowered thread gets.
bool systemGrantsRaises() {
    bool granted = false;
    std::thread([&] {
        const id_t self = static_cast<id_t>(::syscall(SYS_gettid));
        realSetPriority()(PRIO_PROCESS, self, 19);
        granted = realSetPriority()(PRIO_PROCESS, self, -20) == 0;
    }).join();
    return granted;
}

struct PriorityCase {
    const char* what;
    int expected;
    std::function<int()> transaction;
};

struct PrioritySeen {
    int result = 1;
    int calls = -1;
    int priorityAfter = -1;
};

// Runs the transactions one after the other on a cThread at the device
// daemon's own level, counting its priority calls during each.
std::vector<PrioritySeen> runCountingPriorityCalls(const std::vector<PriorityCase>& cases) {
    std::vector<PrioritySeen> seen(cases.size());
    JobThread job([&] {
        cThread* self = cThread::current();
        self->setPriority(1);   // the device daemon's own level
        gCountedThread = static_cast<long>(self->threadId());
        for (std::size_t i = 0; i < cases.size(); ++i) {
            gPriorityCalls = 0;
            seen[i].result = cases[i].transaction();
            seen[i].calls = gPriorityCalls.load();
            seen[i].priorityAfter = self->priority();
        }
        gCountedThread = -1;
        return 0;
    });
    EXPECT_EQ(job.create(false), errOk);
    for (int waited = 0; !job.isFinished() && waited < 10000; waited += 5) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(job.isFinished());
    return seen;
}

}  // namespace

// Every priority change of the thread under test on its way to the system.
extern "C" int setpriority(__priority_which_t which, id_t who, int prio) noexcept {
    if (static_cast<long>(who) == gCountedThread.load()) {
        ++gPriorityCalls;
        if (gRefuseRaises.load() && prio < ::getpriority(PRIO_PROCESS, who)) {
            errno = EACCES;
            return -1;
        }
    }
    const auto real = realSetPriority();
    return real ? real(which, who, prio) : -1;
}

TEST(TransactionPriority, OneRaiseAndOneRestorePerTransaction) {
    auto memory = std::make_unique<cFlatEmulatedMemory>();
    memory->define(kPriorityWordNode, {0x34, 0x12});
    memory->define(kPriorityBlockNode, Bytes(300, 0x5A));
    cControllerEmulator emu(std::move(memory), eMaVersion::V1, 1220000);
    ASSERT_EQ(emu.start(), errOk);
    int opened = errSystem;
    auto ma = openMemAccessStack(emu.portName(), true, opened);
    ASSERT_EQ(opened, errOk);

    const unsigned char word[3] = {kPriorityWordNode[0], kPriorityWordNode[1], kPriorityWordNode[2]};
    const unsigned char block[3] = {kPriorityBlockNode[0], kPriorityBlockNode[1], kPriorityBlockNode[2]};
    std::vector<std::uint8_t> buffer(300, 0xA5);
    const std::vector<PriorityCase> cases = {
        {"short read", errOk, [&] { return ma->readMemory(word, buffer.data(), 2); }},
        {"300-byte write", errOk, [&] { return ma->writeMemory(block, buffer.data(), 300); }},
        {"300-byte read", errOk, [&] { return ma->readMemory(block, buffer.data(), 300); }},
        {"no answer", errBadReply,
         [&] {
             emu.injectSilence(1);
             return ma->readMemory(word, buffer.data(), 2);
         }},
    };

    // Privileged: a raise and a restore each time. Refused: the raise is
    // asked once, and there is nothing to restore.
    const bool granted = systemGrantsRaises();
    const auto seen = runCountingPriorityCalls(cases);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(seen[i].result, cases[i].expected);
        EXPECT_EQ(seen[i].calls, granted ? 2 : (i == 0 ? 1 : 0));
        EXPECT_EQ(seen[i].priorityAfter, 1);
    }
}

TEST(TransactionPriority, ARefusedRaiseIsAskedOnceAndNotRestored) {
    auto memory = std::make_unique<cFlatEmulatedMemory>();
    memory->define(kPriorityWordNode, {0x34, 0x12});
    memory->define(kPriorityBlockNode, Bytes(300, 0x5A));
    cControllerEmulator emu(std::move(memory), eMaVersion::V1, 1220000);
    ASSERT_EQ(emu.start(), errOk);
    int opened = errSystem;
    auto ma = openMemAccessStack(emu.portName(), true, opened);
    ASSERT_EQ(opened, errOk);

    const unsigned char word[3] = {kPriorityWordNode[0], kPriorityWordNode[1], kPriorityWordNode[2]};
    const unsigned char block[3] = {kPriorityBlockNode[0], kPriorityBlockNode[1], kPriorityBlockNode[2]};
    std::vector<std::uint8_t> buffer(300, 0xA5);
    const auto shortRead = [&] { return ma->readMemory(word, buffer.data(), 2); };
    const std::vector<PriorityCase> cases = {
        {"first transaction", errOk, shortRead},
        {"300-byte write", errOk, [&] { return ma->writeMemory(block, buffer.data(), 300); }},
        {"no answer", errBadReply,
         [&] {
             emu.injectSilence(1);
             return ma->readMemory(word, buffer.data(), 2);
         }},
        {"after a failure", errOk, shortRead},
    };

    gRefuseRaises = true;
    const auto seen = runCountingPriorityCalls(cases);
    gRefuseRaises = false;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(seen[i].result, cases[i].expected);
        EXPECT_EQ(seen[i].calls, i == 0 ? 1 : 0);
        EXPECT_EQ(seen[i].priorityAfter, 1);
    }
}

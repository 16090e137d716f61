#include <algorithm>
#include <cerrno>
#include <chrono>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "framework/Bs_result.h"
#include "framework/Mt_thread.h"

namespace {

thread_local cThread* tCurrentThread = nullptr;

// Nice values standing in for the seven thread priority levels
// (idle, lowest, below normal, normal, above normal, highest, time-critical).
constexpr int kNiceByLevel[7] = {19, 10, 5, 0, -5, -10, -20};

// Outside the nice range: "not known" and "nothing refused".
constexpr int kUnknownNice = 100;
constexpr int kNothingRefused = -100;

bool isLevel(signed char level) { return level >= 0 && level <= 6; }

bool effectiveCapSysNice() {
    // Capabilities belong to the thread: pid 0 names the calling one.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    return (data[CAP_SYS_NICE / 32].effective & (1u << (CAP_SYS_NICE % 32))) != 0;
}

}  // namespace

sPriorityRights sPriorityRights::ofCallingThread() {
    sPriorityRights rights;
    rights.capSysNice = effectiveCapSysNice();
    rlimit limit{};
    if (::getrlimit(RLIMIT_NICE, &limit) == 0) {
        rights.niceLimit = limit.rlim_cur == RLIM_INFINITY ? kNoNiceLimit : static_cast<std::uint64_t>(limit.rlim_cur);
    }
    return rights;
}

bool priorityChangePermitted(signed char from, signed char to, const sPriorityRights& rights) {
    if (!isLevel(from) || !isLevel(to)) return false;
    const int nice = kNiceByLevel[to];
    if (nice >= kNiceByLevel[from] || rights.capSysNice) return true;
    // The kernel's rule: a nice value n is within reach when 20 - n does not
    // exceed the limit.
    return static_cast<std::uint64_t>(20 - nice) <= rights.niceLimit;
}

signed char restingPriority(signed char wanted, signed char burstLevel, const sPriorityRights& rights) {
    if (wanted >= cThread::kNormalPriority || priorityChangePermitted(wanted, burstLevel, rights)) return wanted;
    return cThread::kNormalPriority;
}

cThread::cThread()
    : stopEvent_(new cEvent(true, false)), appliedNice_(kUnknownNice), refusedNice_(kNothingRefused) {}

cThread::~cThread() { destroy(); }

void cThread::destroy() {
    if (thread_.joinable()) {
        stop(0, threadAbortedExitCode);
        thread_.join();
    }
    delete stopEvent_;
    stopEvent_ = nullptr;
}

int cThread::create(const bool& suspended) {
    if (thread_.joinable()) return errSystem;
    try {
        thread_ = std::thread([this] { body(); });
    } catch (...) {
        return errSystem;
    }
    std::unique_lock<std::mutex> g(stateMutex_);
    stateChanged_.wait(g, [this] { return tidKnown_; });
    resumed_ = !suspended;
    stateChanged_.notify_all();
    return errOk;
}

void cThread::body() {
    {
        std::unique_lock<std::mutex> g(stateMutex_);
        threadId_ = static_cast<std::uint32_t>(::syscall(SYS_gettid));
        tidKnown_ = true;
        stateChanged_.notify_all();
        stateChanged_.wait(g, [this] { return resumed_ || cancelled_; });
        if (cancelled_) {
            finished_ = true;
            stateChanged_.notify_all();
            return;
        }
    }
    tCurrentThread = this;
    int code = threadEntry(this);
    tCurrentThread = nullptr;
    std::lock_guard<std::mutex> g(stateMutex_);
    if (!terminated_) exitCode_ = code;
    finished_ = true;
    stateChanged_.notify_all();
}

int cThread::threadEntry(cThread* parameter) {
    if (!parameter) return threadAbortedExitCode;
    try {
        return parameter->threadMain();
    } catch (...) {
        return threadAbortedExitCode;
    }
}

int cThread::resume() {
    if (!thread_.joinable()) return errBadArgument;
    std::lock_guard<std::mutex> g(stateMutex_);
    resumed_ = true;
    stateChanged_.notify_all();
    return errOk;
}

void cThread::requestStop() {
    if (stopEvent_) stopEvent_->set();
}

int cThread::stop(const int& waitMs, const int& exitCode) {
    if (!thread_.joinable()) return errBadArgument;
    requestStop();
    std::unique_lock<std::mutex> g(stateMutex_);
    auto ended = [this] { return finished_; };
    bool done = waitMs < 0 ? (stateChanged_.wait(g, ended), true)
                           : stateChanged_.wait_for(g, std::chrono::milliseconds(waitMs), ended);
    if (done) return errOk;
    // Out of grace: the thread counts as terminated from now on. One that
    // never ran is released so that it ends without running its body.
    terminated_ = true;
    exitCode_ = exitCode;
    if (!resumed_) {
        cancelled_ = true;
        stateChanged_.notify_all();
    }
    return errTimeout;
}

void cThread::finish() {
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id()) return;  // never join oneself
    {
        std::lock_guard<std::mutex> g(stateMutex_);
        if (!resumed_) {
            cancelled_ = true;
            terminated_ = true;
            exitCode_ = threadAbortedExitCode;
            stateChanged_.notify_all();
        }
    }
    requestStop();
    thread_.join();
}

bool cThread::isStopRequested() { return !stopEvent_ || stopEvent_->isSet(); }

bool cThread::isFinished() const {
    std::lock_guard<std::mutex> g(stateMutex_);
    return finished_ || !thread_.joinable();
}

int cThread::exitCode() const {
    std::lock_guard<std::mutex> g(stateMutex_);
    return exitCode_;
}

int cThread::setPriority(const signed char& level) {
    if (level < 0 || level > 6) return errBadArgument;
    if (!thread_.joinable()) return errSystem;
    priority_ = level;
    const int nice = kNiceByLevel[level];
    std::lock_guard<std::mutex> g(priorityMutex_);
    if (nice == appliedNice_) return errOk;
    // The system refuses every raise to this value or beyond once it refused
    // one: a transfer's raise would otherwise be refused again many times a second.
    const bool raise = appliedNice_ == kUnknownNice || nice < appliedNice_;
    if (raise && nice <= refusedNice_) return errOk;
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(threadId_), nice) != 0) {
        // Raising a priority needs privileges a workshop user lacks: best effort.
        if (errno == EACCES || errno == EPERM) {
            refusedNice_ = std::max(refusedNice_, nice);
            return errOk;
        }
        return errSystem;
    }
    appliedNice_ = nice;
    return errOk;
}

bool cThread::sleepUnlessStopped(const int& ms) {
    if (!stopEvent_) return true;
    return stopEvent_->wait(ms) != errTimeout;
}

cThread* cThread::current() { return tCurrentThread; }

cEvent* cThread::currentStopEvent() { return tCurrentThread ? tCurrentThread->stopEvent_ : nullptr; }

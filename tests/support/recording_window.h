#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/Ipc_window_handle.h"

// A window stand-in for core tests: records every message posted to it,
// from any thread, and lets a test wait for them.
class RecordingWindow : public cWindowMessageSink {
public:
    RecordingWindow() : handle_(registerWindowSink(this)) {}
    ~RecordingWindow() override { unregisterWindowSink(handle_); }

    WindowHandle handle() const { return handle_; }

    bool deliver(const sPostedMessage& m) override {
        std::lock_guard<std::mutex> g(m_);
        messages_.push_back(m);
        changed_.notify_all();
        return true;
    }

    std::vector<sPostedMessage> messages() const {
        std::lock_guard<std::mutex> g(m_);
        return messages_;
    }

    // Waits until at least n messages arrived; false after the time-out.
    bool waitFor(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock<std::mutex> g(m_);
        return changed_.wait_for(g, timeout, [&] { return messages_.size() >= n; });
    }

private:
    WindowHandle handle_;
    mutable std::mutex m_;
    std::condition_variable changed_;
    std::vector<sPostedMessage> messages_;
};

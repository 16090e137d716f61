#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "files/Misc_stream.h"
#include "flasher/Io_comport.h"
#include "flasher/Mt_worker.h"
#include "flasher/Mt_worker_messages.h"
#include "recording_window.h"

// Opens a port on a pseudo-terminal as the main window does, with shorter
// time-outs than the real ones where timing is not the point (a one-byte
// read gives up after constant + multiplier ms), yet long enough for an
// emulator on a loaded machine to answer in.
inline std::unique_ptr<pyrelle::cComPort> openTestPort(const std::string& path, int baud, int interval = 20,
                                                       int constant = 50, int multiplier = 20) {
    auto port = std::make_unique<pyrelle::cComPort>();
    port->setName(path);
    port->setBaudRate(baud);
    port->setTimeouts(interval, constant, multiplier);
    port->setAbortOnError(false);
    EXPECT_EQ(port->open(), pyrelle::cComPort::rOk);
    return port;
}

inline TMemoryStream textStream(const std::string& text) {
    return TMemoryStream(std::vector<unsigned char>(text.begin(), text.end()));
}

// True once the worker's end message has come.
inline bool waitForWorkerEnd(RecordingWindow& window, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        for (const auto& m : window.messages()) {
            if (m.message == pyrelle::WM_WORKER_DONE) return true;
        }
        window.waitFor(window.messages().size() + 1, std::chrono::milliseconds(50));
    }
    return false;
}

// The statuses posted, in order, as (code, percentage).
inline std::vector<std::pair<int, int>> postedStatuses(const RecordingWindow& window) {
    std::vector<std::pair<int, int>> out;
    for (const auto& m : window.messages()) {
        if (m.message == pyrelle::WM_WORKER_STATUS) out.emplace_back(m.code, static_cast<int>(m.value));
    }
    return out;
}

// Starts a worker and waits for its end; the worker's result.
inline int runWorker(pyrelle::cWorker& worker, RecordingWindow& window,
                     std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    EXPECT_EQ(worker.start(), 0);
    EXPECT_TRUE(waitForWorkerEnd(window, timeout));
    worker.finish();
    worker.releasePort();
    return worker.getResult();
}

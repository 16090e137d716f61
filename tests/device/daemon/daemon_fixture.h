#pragma once

// A device daemon on a live tree, connected over a pseudo-terminal to an
// emulated controller serving the controller's own tree, with one recording
// window. The stack is built as the main window builds it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "device_daemon_on_port.h"
#include "comm/Cm_io_comport.h"
#include "comm/Cm_link_hdlc.h"
#include "comm/Cm_ma_velmora_mib_rs_v0.h"
#include "comm/Cm_ma_velmora_mib_rs_v1.h"
#include "controller_emulator.h"
#include "controller_emulator_tarvos.h"
#include "controller_emulator_traffic.h"
#include "controller_emulator_tree_memory.h"
#include "device/Dd_dev_daemon.h"
#include "device/Dd_write_ledger.h"
#include "device/Dev_tarvos.h"
#include "device/Dev_velmora.h"
#include "framework/Bs_result.h"
#include "framework/Dm_tree_map.h"
#include "framework/Ipc_daemon_messages.h"
#include "framework/Ipc_simple_signal_slot.h"
#include "recording_window.h"
#include "tree_probe.h"
#include "elapsed_ms.h"

namespace daemon_test {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

using ::msSince;

inline std::intptr_t ptr(const cElement* node) { return reinterpret_cast<std::intptr_t>(node); }

inline const char* versionName(eMaVersion v) { return v == eMaVersion::V0 ? "V0" : "V1"; }

struct Message {
    int code;
    std::intptr_t value;
    bool operator==(const Message&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Message& m) {
    return os << "{" << m.code << ", " << m.value << "}";
}

inline void fillDistinct(cDevTarvos& t);

class DaemonFixture : public ::testing::Test {
protected:
    void SetUp() override {
        savedVelmora_ = gVelmora;
        velmora_ = std::make_unique<cVelmora>();
        gVelmora = velmora_.get();
    }

    void TearDown() override {
        stopDaemon();
        if (emu) emu->stop();
        gVelmora = savedVelmora_;
    }

    // The emulated controller, its tree filled by fill before it is laid out.
    void startController(eMaVersion version, unsigned firmware, const std::function<void(cDevTarvos&)>& fill = {}) {
        emu = makeTarvosControllerEmulator(version, firmware, fill);
        ASSERT_EQ(emu->start(), errOk);
        firmware_ = firmware;
    }

    // A daemon as the main window starts it; stackV1 chooses the protocol.
    void startDaemon(bool stackV1, int baudRate = 9600, int* setBaudRateResult = nullptr, bool resume = true) {
        daemon = newDeviceDaemonOnPort(live, emu->portName(), stackV1, replyWaitMs);
        ASSERT_NE(daemon, nullptr);
        const int r = daemon->setBaudRate(baudRate);
        if (setBaudRateResult) *setBaudRateResult = r;
        daemon->addSlot(new cSimpleSignalSlot(window.handle()));
        daemon->setMessageId(devDaemonMessageId);
        daemon->setWriteLedger(writeLedger);
        if (resume) resumeDaemon();
    }

    void resumeDaemon() {
        started_ = Clock::now();
        ASSERT_EQ(daemon->resume(), errOk);
    }

    void connect(eMaVersion version, unsigned firmware, const std::function<void(cDevTarvos&)>& fill = {}) {
        startController(version, firmware, fill);
        if (HasFatalFailure()) return;
        startDaemon(version == eMaVersion::V1);
    }

    // Connected to a current controller of distinct values, its initial read
    // done, edits of every priority written, the line's log cleared.
    void connectedForWrites() {
        connect(eMaVersion::V1, 1220000, fillDistinct);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(waitForMessage(dcInitialReadDone, 0));
        daemon->setWriteThreshold(1);
        emu->waitUntilIdle(1000);
        emu->clearRequests();
    }

    // stop(200, -1) and delete, as every owner does; the stop's result.
    int stopDaemon() {
        if (!daemon) return errOk;
        const int r = daemon->stop(200, -1);
        delete daemon;
        daemon = nullptr;
        return r;
    }

    // Asks the daemon to stop and waits for its thread's end, however late a
    // busy machine lets it run, then stops and deletes it as its owners do
    // (whose 200 ms grace has then nothing left to wait for); the stop's result.
    int stopDaemonOnceItsThreadHasEnded() {
        if (!daemon) return errOk;
        daemon->requestStop();
        const auto t0 = Clock::now();
        while (!daemon->isFinished() && msSince(t0) < 30000) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(daemon->isFinished()) << "the daemon's thread still runs " << msSince(t0) << " ms after the stop";
        return stopDaemon();
    }

    std::vector<Message> messages() const {
        std::vector<Message> out;
        for (const auto& m : window.messages()) {
            EXPECT_EQ(m.message, WM_DEV_DAEMON);
            out.push_back({m.code, m.value});
        }
        return out;
    }

    // Waits until the count-th message (1-based) with this code (and value,
    // when given) has arrived; false after the time-out.
    bool waitForMessage(int code, std::optional<std::intptr_t> value = std::nullopt, int count = 1,
                        int timeoutMs = 5000) {
        const auto t0 = Clock::now();
        for (;;) {
            int seen = 0;
            for (const auto& m : messages()) {
                if (m.code == code && (!value || m.value == *value)) ++seen;
            }
            if (seen >= count) return true;
            if (msSince(t0) > timeoutMs) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    bool waitForFinished(int timeoutMs = 5000) { return waitForMessage(dcFinished, std::nullopt, 1, timeoutMs); }

    // The messages from the first one with this code onwards.
    std::vector<Message> messagesFrom(int code, std::intptr_t value) const {
        auto all = messages();
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i].code == code && all[i].value == value) return {all.begin() + static_cast<long>(i), all.end()};
        }
        return {};
    }

    int count(int code, std::optional<std::intptr_t> value = std::nullopt) const {
        int n = 0;
        for (const auto& m : messages()) n += m.code == code && (!value || m.value == *value);
        return n;
    }

    // The address of a present node of the controller's tree.
    std::string addressOf(std::string_view path) {
        cMibAddress a{0, 0, 0};
        bool found = false;
        emu->withMemory([&](cEmulatedMemory& m) { found = static_cast<cTreeEmulatedMemory&>(m).addressOf(path, a); });
        EXPECT_TRUE(found) << path;
        return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]);
    }

    // The raw bytes of a node in the controller's tree as written so far.
    Bytes controllerValue(std::string_view path) {
        Bytes out;
        emu->withMemory([&](cEmulatedMemory& m) {
            auto& tm = static_cast<cTreeEmulatedMemory&>(m);
            tm.loadTree();
            cElement* node = findPresentNode(tm.tree(), path);
            if (!node) return;
            out.resize(node->getSize());
            node->storeRaw(out.data());
        });
        return out;
    }

    // The raw bytes of a node of the live tree, under its lock.
    Bytes liveValue(std::string_view path) {
        Bytes out;
        live.lock();
        if (cElement* node = findPresentNode(live, path)) {
            out.resize(node->getSize());
            node->storeRaw(out.data());
        }
        live.unlock();
        return out;
    }

    // Changes the live tree under its lock and releases it as a window does.
    void edit(const std::function<void(cDevTarvos&)>& change, bool notifyDaemon = true) {
        ASSERT_EQ(live.lock(), errOk);
        change(live);
        if (notifyDaemon) {
            live.unlockAndNotify();
        } else {
            live.unlock();
        }
    }

    std::vector<sTransaction> transactions() const { return transactionsOf(*emu); }

    cDevTarvos live;
    RecordingWindow window;
    // The port's wait for each reply byte: generous, so that only the tests
    // about time-outs (which set programReplyWaitMs) see a slow reply as lost.
    int replyWaitMs = 1000;
    cDevDaemon* daemon = nullptr;
    // The record of asked writes the daemons started from now on settle.
    cWriteLedger* writeLedger = nullptr;
    std::unique_ptr<cControllerEmulator> emu;
    Clock::time_point started_;
    unsigned firmware_ = 0;

private:
    std::unique_ptr<cVelmora> velmora_;
    cVelmora* savedVelmora_ = nullptr;
};

// Values that make a controller's tree tell its nodes apart.
inline void fillDistinct(cDevTarvos& t) {
    *t.controller.id.value() = 0x74;   // type 7, variant 4
    *t.controller.hardwareVer.value() = 5;
    *t.controller.sciBaudrate.value() = 3;
    *t.config.engine.cylCount.value() = 6;
    *t.config.engine.sensorEmulation.value() = 8;
    for (int i = 0; i < 41; ++i) t.config.injector.injCharacteristic.value()[i] = static_cast<short>(100 + i);
    const char make[] = "Halvcar";
    for (unsigned i = 0; i < sizeof make - 1; ++i) t.passport.make.value()[i] = static_cast<unsigned char>(make[i]);
    *t.passport.mileage.value() = 12345;
    for (int r = 0; r < 15; ++r) {
        for (int c = 0; c < 6; ++c) t.calib.userMap.value()[r][c] = static_cast<unsigned char>(r * 6 + c + 1);
    }
    t.calib.psiMap.value()[2][3] = 777;
    for (int i = 0; i < 8; ++i) t.controller.passwd.value()[i] = static_cast<unsigned char>('a' + i);
}

}  // namespace daemon_test

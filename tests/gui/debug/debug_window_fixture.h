#pragma once

// The debug and simulation windows on a live tree of their own, with the
// user's decimal comma, recorded message boxes and a visualisation daemon
// whose liveness the test sets.

#include <QComboBox>
#include <QLocale>

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/App_globals.h"
#include "app/core/App_vis_daemon.h"
#include "device/Dev_tarvos.h"
#include "framework/Ipc_daemon_messages.h"
#include "gui/debug/Gui_debug.h"
#include "gui/debug/Gui_simul.h"
#include "platform/Msw_message_box.h"
#include "test_application.h"

namespace debug_window_test {

// The windows with their protected handlers in reach.
class TestDebugForm : public TDebugForm {
public:
    void tree(int code, std::intptr_t value = 0) { OnTreeSignal(code, value); }
    void tick() {
        int code = dcLiveData;
        std::intptr_t value = 0;
        OnVisSignal(code, value);
    }
};

class TestSimulForm : public TSimulForm {
public:
    using TSimulForm::FormKeyDown;
    void tree(int code, std::intptr_t value = 0) { OnTreeSignal(code, value); }
    void read(const cElement& node) { tree(dcElementRead, reinterpret_cast<std::intptr_t>(&node)); }
};

// A visualisation daemon whose answer the test sets; its thread never runs.
class StubVisDaemon : public cVisDaemon {
public:
    ~StubVisDaemon() override { finish(); }
    int work() override { return 0; }
    bool isLive() override { return live; }
    bool live = true;
};

inline void setFirmware(cDevTarvos& tree, unsigned firmware) {
    tree.setVersion(firmware);
    *tree.controller.softwareVer.value() = firmware;
}

class WindowOnLiveTree : public ::testing::Test {
protected:
    void SetUp() override {
        testApplication();
        savedDevice_ = gDevice;
        savedVis_ = gVisDaemon;
        gDevice = &live;
        gVisDaemon = &vis;
        setFirmware(live, 1220000);
        settle();
        previousHook_ = setMessageBoxHook([this](const sMessageBoxRequest& r) {
            boxes.push_back(r.text);
            return int(mrOk);
        });
    }

    void TearDown() override {
        setMessageBoxHook(previousHook_);
        gDevice = savedDevice_;
        gVisDaemon = savedVis_;
    }

    // Clears every request and the change event, as after a daemon's pass.
    void settle() {
        live.setWriteRequest(0);
        live.setReadRequest(0);
        live.changeEvent()->isSet();
    }

    std::vector<cElement*> writeRequests() {
        cElementList list;
        live.collectWriteRequests(list);
        return list;
    }
    std::vector<cElement*> readRequests() {
        cElementList list;
        live.collectReadRequests(list);
        return list;
    }

    // Comma as the user's decimal separator, before the windows exist.
    ScopedLocale locale{QLocale(QLocale::German, QLocale::Germany)};
    cDevTarvos live;
    StubVisDaemon vis;
    std::vector<QString> boxes;

private:
    cDevTarvos* savedDevice_ = nullptr;
    cVisDaemon* savedVis_ = nullptr;
    MessageBoxHook previousHook_;
};

}  // namespace debug_window_test

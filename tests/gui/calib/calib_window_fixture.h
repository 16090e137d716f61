#pragma once

// The calibration window on a live tree of its own, with the user's decimal
// comma, recorded message boxes and the globals the window reads.

#include <QComboBox>
#include <QLocale>

#include <deque>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/App_globals.h"
#include "app/core/App_vis_daemon.h"
#include "device/Dev_tarvos.h"
#include "device/Dev_velmora.h"
#include "framework/Ipc_daemon_messages.h"
#include "gui/calib/Gui_calib.h"
#include "platform/Msw_message_box.h"
#include "test_application.h"

namespace calib_window_test {

// The window with its protected handlers in reach.
class TestCalibForm : public TCalibForm {
public:
    using TCalibForm::FormActivate;
    using TCalibForm::OnTreeSignal;
    using TCalibForm::OnVisSignal;
    void tree(int code, std::intptr_t value = 0) { OnTreeSignal(code, value); }
    void tick() {
        int code = dcLiveData;
        std::intptr_t value = 0;
        OnVisSignal(code, value);
    }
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

class CalibWindow : public ::testing::Test {
protected:
    void SetUp() override {
        testApplication();
        savedDevice_ = gDevice;
        savedVelmora_ = gVelmora;
        savedVis_ = gVisDaemon;
        gDevice = &live;
        gVelmora = &velmora;
        gVisDaemon = &vis;
        setFirmware(live, 1220000);
        previousHook_ = setMessageBoxHook([this](const sMessageBoxRequest& r) {
            boxes.push_back(r);
            if (!answers.empty()) {
                const int a = answers.front();
                answers.pop_front();
                return a;
            }
            return r.buttons == TMsgButtons::YesNo ? int(mrNo) : int(mrOk);
        });
        form = std::make_unique<TestCalibForm>();
        settle();
    }

    void TearDown() override {
        form.reset();
        setMessageBoxHook(previousHook_);
        gDevice = savedDevice_;
        gVelmora = savedVelmora_;
        gVisDaemon = savedVis_;
    }

    // Clears every request and the change event, as after a daemon's pass.
    void settle() {
        live.setWriteRequest(0);
        live.setReadRequest(0);
        live.changeEvent()->isSet();
    }

    // The user's choice of the item that reads text.
    static void choose(QComboBox* list, const QString& text) {
        const int index = list->findText(text, Qt::MatchExactly);
        ASSERT_GE(index, 0) << text.toStdString() << " in " << list->objectName().toStdString();
        list->setCurrentIndex(index);
        Q_EMIT list->activated(index);
    }
    static void chooseIndex(QComboBox* list, int index) {
        list->setCurrentIndex(index);
        Q_EMIT list->activated(index);
    }
    static QStringList items(const QComboBox* list) {
        QStringList all;
        for (int i = 0; i < list->count(); ++i) all << list->itemText(i);
        return all;
    }

    // Comma as the user's decimal separator, before the window exists.
    ScopedLocale locale{QLocale(QLocale::German, QLocale::Germany)};
    cDevTarvos live;
    cVelmora velmora;
    StubVisDaemon vis;
    std::unique_ptr<TestCalibForm> form;
    std::vector<sMessageBoxRequest> boxes;
    std::deque<int> answers;

private:
    cDevTarvos* savedDevice_ = nullptr;
    cVelmora* savedVelmora_ = nullptr;
    cVisDaemon* savedVis_ = nullptr;
    MessageBoxHook previousHook_;
};

}  // namespace calib_window_test

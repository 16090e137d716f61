// The windows that show live data refresh on a live tick only while the
// visualisation daemon says the data are live.

#include <QCoreApplication>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "app/core/App_vis_daemon.h"
#include "calib/windows/Gui_calib_auto_drive.h"
#include "calib/windows/Gui_calib_auto_idle.h"
#include "framework/Ipc_daemon_messages.h"
#include "framework/Ipc_window_handle.h"
#include "gui/calib/Gui_calib.h"
#include "gui/calib/Gui_calib_precalib.h"
#include "gui/config/Gui_config.h"
#include "gui/debug/Gui_debug.h"
#include "gui/display/Gui_display.h"
#include "test_application.h"

namespace {

// A visualisation daemon whose answer the test sets; its thread never runs.
class StubVisDaemon : public cVisDaemon {
public:
    // Each stub daemon calls finish() in its own destructor because the overriding methods are
    // gone once the base destructor runs.
    ~StubVisDaemon() override { finish(); }
    int work() override { return 0; }
    bool isLive() override { return live; }
    bool live = false;
};

// Each window with its live work counted.
template <typename Form>
class Counting : public Form {
public:
    int refreshes = 0;

protected:
    // The base method is not called, so a tick that passes the gate only raises the count.
    void RefreshLive() override { ++refreshes; }
};

// This window does its live work in StepCalibration(), not in RefreshLive(), so the template above
// cannot count it.
class CountingAutoDrive : public TAutoDriveForm {
public:
    int refreshes = 0;

protected:
    void StepCalibration() override { ++refreshes; }
};

// Both functions of a row must name the same class: refreshes() casts the form back with an
// unchecked static_cast.
struct Window {
    const char* name;
    std::function<TForm*()> make;
    std::function<int(TForm*)> refreshes;
};

template <typename Form>
Window window(const char* name) {
    return {name, [] { return new Counting<Form>; },
            [](TForm* f) { return static_cast<Counting<Form>*>(f)->refreshes; }};
}

const Window windows[] = {
    window<TConfigForm>("configuration"),
    window<TCalibForm>("calibration"),
    window<TDisplayForm>("visualisation"),
    window<TAutoIdleForm>("idle calibration"),
    {"drive calibration", [] { return new CountingAutoDrive; },
     [](TForm* f) { return static_cast<CountingAutoDrive*>(f)->refreshes; }},
    window<TDebugForm>("debug"),
    window<TPrecalibForm>("precalibration"),
};

class LiveGate : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs its application object before the first widget is created.
        testApplication();
        // The tests point this global at a daemon on their own stack, so TearDown() has to put the
        // old pointer back.
        saved_ = gVisDaemon;
        gVisDaemon = nullptr;
    }
    void TearDown() override { gVisDaemon = saved_; }

    static void report(const TForm& form, unsigned message, int code) {
        // The post only queues the message; processEvents() delivers it, so the count is up to
        // date when report() returns. A failed assertion leaves this helper only, not the calling
        // test.
        ASSERT_TRUE(postWindowMessage(form.Handle(), {message, code, 0, 0}));
        QCoreApplication::processEvents();
    }

private:
    cVisDaemon* saved_ = nullptr;
};

}  // namespace

TEST_F(LiveGate, ALiveTickRefreshesOnlyWhileTheVisualisationDaemonIsLive) {
    StubVisDaemon daemon;
    for (const Window& w : windows) {
        SCOPED_TRACE(w.name);
        std::unique_ptr<TForm> form(w.make());

        // The previous window's pass left the global pointing at a live daemon, so every pass
        // starts by clearing it.
        gVisDaemon = nullptr;
        report(*form, WM_VIS_DAEMON, dcLiveData);
        EXPECT_EQ(w.refreshes(form.get()), 0);

        gVisDaemon = &daemon;
        daemon.live = false;
        report(*form, WM_VIS_DAEMON, dcLiveData);
        EXPECT_EQ(w.refreshes(form.get()), 0);

        daemon.live = true;
        report(*form, WM_VIS_DAEMON, dcLiveData);
        EXPECT_EQ(w.refreshes(form.get()), 1);
        // Only the live tick of the visualisation daemon counts.
        for (int code : {dcStarted, dcFinished, dcInitialReadDone}) report(*form, WM_VIS_DAEMON, code);
        report(*form, WM_DEV_DAEMON, dcLiveData);   // the same number is dcIdentifying there
        EXPECT_EQ(w.refreshes(form.get()), 1);
        // Shown or hidden alike.
        form->Show();
        // The tick that made the count 1 came before Show(); this one reaches the shown window and
        // makes it 2.
        report(*form, WM_VIS_DAEMON, dcLiveData);
        form->hide();
        EXPECT_EQ(w.refreshes(form.get()), 2);
    }
}

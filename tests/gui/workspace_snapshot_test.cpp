// The workspace windows read the live tree through their own copy, taken
// under the tree's lock when the main window asks them to load and when they
// are shown.

#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "gui/calib/Gui_calib.h"
#include "gui/config/Gui_config.h"
#include "gui/diag/Gui_diag.h"
#include "gui/display/Gui_display.h"
#include "live_tree_fixture.h"
#include "test_application.h"

namespace {

// One workspace window: how to make it, its load operation and its copy.
struct Workspace {
    const char* name;
    std::function<TForm*()> make;
    std::function<void(TForm*)> load;
    std::function<const cDevTarvos&(TForm*)> copy;
};

template <typename T>
Workspace workspace(const char* name, void (T::*load)()) {
    return {name, [] { return new T; }, [load](TForm* f) { (static_cast<T*>(f)->*load)(); },
            [](TForm* f) -> const cDevTarvos& { return static_cast<T*>(f)->treeSnapshot(); }};
}

const Workspace workspaces[] = {
    workspace<TConfigForm>("configuration", &TConfigForm::LoadFromDevice),
    workspace<TCalibForm>("calibration", &TCalibForm::LoadFromDevice),
    workspace<TDisplayForm>("visualisation", &TDisplayForm::SetupMeters),
    workspace<TDiagForm>("diagnostics", &TDiagForm::ConfigureForEcu),
};

unsigned versionOf(const cDevTarvos& tree) { return *tree.controller.softwareVer.constValue(); }
unsigned cylindersOf(const cDevTarvos& tree) { return *tree.config.engine.cylCount.constValue(); }

}  // namespace

TEST_F(LiveTreeTest, EachLoadCopiesValuesPresenceAndRequestsOfTheLiveTree) {
    for (const Workspace& w : workspaces) {
        SCOPED_TRACE(w.name);
        std::unique_ptr<TForm> form(w.make());
        *live.controller.softwareVer.value() = 1101341;
        *live.config.engine.cylCount.value() = 6;
        live.setVersion(1000000);   // below the window of the passport branch
        live.display.rpm.setReadRequest(1);

        w.load(form.get());
        const cDevTarvos& copy = w.copy(form.get());
        EXPECT_EQ(versionOf(copy), 1101341u);
        EXPECT_EQ(cylindersOf(copy), 6u);
        EXPECT_FALSE(copy.passport.isPresent());
        EXPECT_TRUE(copy.display.isPresent());
        EXPECT_EQ(copy.display.rpm.getReadRequest(), 1);

        // A copy: later changes of the live tree do not reach it until the
        // next load.
        *live.config.engine.cylCount.value() = 4;
        EXPECT_EQ(cylindersOf(copy), 6u);
        w.load(form.get());
        EXPECT_EQ(cylindersOf(w.copy(form.get())), 4u);

        live.display.rpm.setReadRequest(0);
    }
}

TEST_F(LiveTreeTest, ShowingAWorkspaceLoadsItFromTheLiveTree) {
    for (const Workspace& w : workspaces) {
        SCOPED_TRACE(w.name);
        std::unique_ptr<TForm> form(w.make());
        *live.config.engine.cylCount.value() = 3;
        form->Show();
        EXPECT_EQ(cylindersOf(w.copy(form.get())), 3u);
        form->hide();
        *live.config.engine.cylCount.value() = 5;
        form->Show();
        EXPECT_EQ(cylindersOf(w.copy(form.get())), 5u);
        form->hide();
    }
}

TEST_F(LiveTreeTest, TheCopyWaitsForAWriterThatHoldsTheTreesLock) {
    for (const Workspace& w : workspaces) {
        SCOPED_TRACE(w.name);
        std::unique_ptr<TForm> form(w.make());
        *live.config.engine.cylCount.value() = 1;
        *live.controller.softwareVer.value() = 10600;
        std::atomic<bool> locked{false};
        // A writer changes two values under one lock; the copy must hold both
        // new values, never a mixture.
        std::thread writer([&] {
            ASSERT_EQ(live.lock(), 0);
            locked = true;
            *live.config.engine.cylCount.value() = 8;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            *live.controller.softwareVer.value() = 1220000;
            live.unlockAndNotify();
        });
        while (!locked) std::this_thread::yield();
        w.load(form.get());
        writer.join();
        EXPECT_EQ(cylindersOf(w.copy(form.get())), 8u);
        EXPECT_EQ(versionOf(w.copy(form.get())), 1220000u);
    }
}

TEST_F(LiveTreeTest, WithoutALiveTreeALoadKeepsTheLastCopy) {
    for (const Workspace& w : workspaces) {
        SCOPED_TRACE(w.name);
        std::unique_ptr<TForm> form(w.make());
        *live.config.engine.cylCount.value() = 7;
        w.load(form.get());
        cDevTarvos* saved = gDevice;
        gDevice = nullptr;
        w.load(form.get());
        gDevice = saved;
        EXPECT_EQ(cylindersOf(w.copy(form.get())), 7u);
    }
}

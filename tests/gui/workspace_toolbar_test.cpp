// The tool bar the main window and the four workspaces share, laid out for
// the screens technicians use: along the whole top edge of every window, "X"
// 4 pixels before its right end, and each button where it is in every other
// window, so that the bar does not move when the user goes from one
// workspace to the next.

#include <QTest>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/common/Gui_rescale.h"
#include "app/common/Gui_workspace_toolbar.h"
#include "main_window_fixture.h"

using namespace main_window_test;

namespace {

// Windows created while it lives are laid out for `screen`.
class ScopedScreen {
public:
    explicit ScopedScreen(const sScreenMetrics& screen) { overrideScreenMetrics(screen); }
    ~ScopedScreen() { overrideScreenMetrics(std::nullopt); }
    ScopedScreen(const ScopedScreen&) = delete;
    ScopedScreen& operator=(const ScopedScreen&) = delete;
};

struct sBarWindow {
    const char* name;
    TForm* form;
    sWorkspaceToolBar bar;
};

// The shared buttons, by name, in their order from the left.
std::vector<std::pair<std::string, const QWidget*>> sharedButtons(const sWorkspaceToolBar& t) {
    return {{"Options", t.options}, {"Configuration", t.config}, {"Calibration", t.calib},
            {"Visualization", t.display}, {"Diagnostics", t.diagn},  {"X", t.exit}};
}

class WorkspaceToolBars : public MainWindowFixture {
protected:
    // The main window and the workspaces as the program creates them on `screen`.
    std::vector<sBarWindow> createWindows(const sScreenMetrics& screen) {
        const ScopedScreen laidOutFor(screen);
        createMainWindow();
        createWorkspaceWindows();
        return {{"main", MainForm, workspaceToolBarOf(*MainForm)},
                {"configuration", ConfigForm, workspaceToolBarOf(*ConfigForm)},
                {"calibration", CalibForm, workspaceToolBarOf(*CalibForm)},
                {"visualisation", DisplayForm, workspaceToolBarOf(*DisplayForm)},
                {"diagnostics", DiagForm, workspaceToolBarOf(*DiagForm)}};
    }
    void destroyWindows() {
        destroyMainWindow();
        destroyWorkspaceWindows();
    }

    // The bar spans the window's top edge; "X" ends 4 pixels before it.
    static void expectAlongTheTop(const sBarWindow& w, int width) {
        SCOPED_TRACE(w.name);
        EXPECT_EQ(w.form->width(), width);
        EXPECT_EQ(w.bar.bar->x(), 0);
        EXPECT_EQ(w.bar.bar->geometry().right() + 1, width) << "the tool bar stops short of the right edge";
        EXPECT_EQ(w.bar.exit->geometry().right() + 1, width - 4);
        EXPECT_EQ(w.bar.separator->geometry().right() + 1, w.bar.exit->x());
    }
};

}  // namespace

TEST_F(WorkspaceToolBars, EveryToolBarReachesTheRightEdgeWithItsButtonsWhereTheMainWindowHasThem) {
    for (const sScreenMetrics& screen : {sScreenMetrics{1366, 768, 96}, sScreenMetrics{1920, 1080, 96}}) {
        SCOPED_TRACE(screen.width);
        const std::vector<sBarWindow> windows = createWindows(screen);
        const sBarWindow& main = windows.front();
        for (const sBarWindow& w : windows) {
            expectAlongTheTop(w, screen.width);
            const auto buttons = sharedButtons(w.bar);
            const auto mainButtons = sharedButtons(main.bar);
            for (std::size_t i = 0; i < buttons.size(); ++i) {
                const QWidget* b = buttons[i].second;
                const QWidget* m = mainButtons[i].second;
                EXPECT_EQ(std::make_pair(b->x(), b->width()), std::make_pair(m->x(), m->width()))
                    << w.name << ": " << buttons[i].first;
            }
        }
        destroyWindows();
    }
}

TEST_F(WorkspaceToolBars, AWorkspaceGivenAnotherWidthByTheWindowManagerKeepsItsToolBarAlongTheTop) {
    // A panel at the side: the maximised window is narrower than the screen.
    const sScreenMetrics screen{1920, 1080, 96};
    const std::vector<sBarWindow> windows = createWindows(screen);
    for (const sBarWindow& w : windows) {
        if (w.form == MainForm) continue;   // its own tests cover it
        w.form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.form)) << w.name;
        w.form->setWindowState(Qt::WindowNoState);
        for (int width : {1856, 1366}) {
            w.form->resize(width, 1000);
            QCoreApplication::processEvents();
            expectAlongTheTop(w, width);
        }
        w.form->hide();
    }
    destroyWindows();
}

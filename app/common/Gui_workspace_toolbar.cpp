/*
 * Places the shared tool bar's controls one after another from their current widths, and carries
 * out its navigation through the main window link and the shell's hooks.
 */
#include "app/common/Gui_workspace_toolbar.h"

#include <initializer_list>

#include <QWidget>

#include "app/common/App_shell_hooks_registry.h"
#include "app/common/Gui_main_window_link.h"
#include "platform/Msw_form.h"

void layOutWorkspaceToolBar(const sWorkspaceToolBar& t) {
    QWidget* previous = t.options;
    t.options->move(0, t.options->y());
    for (QWidget* w : {t.config, t.calib, t.display, t.diagn, t.separator}) {
        w->move(previous->x() + previous->width(), w->y());
        previous = w;
    }
    // With a bar 1000 wide, the separator at 400 and "X" 50 wide, the separator gets 546 and "X"
    // runs from 946 to 996.
    t.separator->resize(t.bar->width() - t.separator->x() - t.exit->width() - 4, t.separator->height());
    t.exit->move(t.separator->x() + t.separator->width(), t.exit->y());
}

void fitWorkspaceToolBarToWindow(const sWorkspaceToolBar& t) {
    // The width comes first because the layout reads it; a bar without a parent keeps its own.
    if (const QWidget* window = t.bar->parentWidget()) t.bar->resize(window->width(), t.bar->height());
    layOutWorkspaceToolBar(t);
}

void leaveWorkspaceForMainWindow(TForm& from) {
    from.Close();
    if (iMainWindow* main = mainWindowLink()) main->showWithOptionsActive();
}

void leaveWorkspaceFor(TForm& from, eWorkspace target) {
    from.Close();
    shellHooksFor("showWorkspace").showWorkspace(target);
}

void askToQuitProgram(QWidget* owner) {
    if (!shellHooksFor("askQuitQuestion").askQuitQuestion(owner)) return;
    if (iMainWindow* main = mainWindowLink()) main->closeWithoutAsking();
}

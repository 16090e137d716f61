/*
 * Places the workspace tool bar's buttons in a row and moves the user between windows. Leaving a
 * workspace closes it before the next window is shown.
 */
#include "app/Gui_workspace_toolbar.h"

#include <initializer_list>

#include <QWidget>

#include "app/App_quit.h"
#include "app/Gui_main.h"

void layOutWorkspaceToolBar(const sWorkspaceToolBar& t) {
    QWidget* previous = t.options;
    t.options->move(0, t.options->y());
    for (QWidget* w : {t.config, t.calib, t.display, t.diagn, t.separator}) {
        w->move(previous->x() + previous->width(), w->y());
        previous = w;
    }
    // The separator takes the slack: with a bar of 800, the separator at 500 and an exit button of
    // 100, it becomes 196 wide, and the exit button ends at 796, 4 short of the edge.
    t.separator->resize(t.bar->width() - t.separator->x() - t.exit->width() - 4, t.separator->height());
    t.exit->move(t.separator->x() + t.separator->width(), t.exit->y());
}

void fitWorkspaceToolBarToWindow(const sWorkspaceToolBar& t) {
    if (const QWidget* window = t.bar->parentWidget()) t.bar->resize(window->width(), t.bar->height());
    layOutWorkspaceToolBar(t);
}

void leaveWorkspaceForMainWindow(TForm& from) {
    from.Close();
    if (!MainForm) return;
    MainForm->Show();
    MainForm->setActiveControl(MainForm->VrHyperButton1);
}

void leaveWorkspaceFor(TForm& from, eWorkspace target) {
    from.Close();
    showWorkspace(target);
}

// The question comes first; without a main window a Yes has no effect.
void askToQuitProgram(QWidget* owner) {
    if (askQuitQuestion(owner) && MainForm) MainForm->closeWithoutAsking();
}

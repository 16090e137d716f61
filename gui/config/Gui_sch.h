#pragma once

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPoint>

#include "platform/Msw_form.h"
#include "ui_Gui_sch.h"

// The wiring-scheme viewer: a borderless, maximised window created at
// start-up and opened by no command. It shows the picture "schTARVO.jpg"
// from the program's folder; a picture larger than the window is moved by
// dragging it with the left button or with the arrow and page keys, each
// key by one fiftieth of the picture's size. A missing picture leaves it
// empty; one that cannot be decoded leaves it empty with one message. No
// daemon reports to it.
class TSchForm : public TForm, public Ui::TSchForm {
    Q_OBJECT
public:
    explicit TSchForm(QWidget* owner = nullptr);

    void FormCreate();
    // Escape ends a modal run; the arrow and page keys scroll. Keys pass on.
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void SchIMMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint screen);
    void SchIMMouseMove(QObject* sender, Qt::KeyboardModifiers shift, QPoint screen);
    void SchIMMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint screen);
    // The print item has no behaviour (and stays disabled).
    void PrintMNClick(QObject* sender);
    // Ends a modal run, as Escape does.
    void ExitMNClick(QObject* sender);
    // The ranges are the picture's size where it does not fit; where it
    // fits, the range keeps what it was (0 at first) and it cannot scroll.
    void UpdateScrollRanges();

    // The picture file's name in the program's folder.
    static const char* const schFileName;

    QMenuBar* MainMN = nullptr;
    QMenu* Schemat1 = nullptr;
    QAction* PrintMN = nullptr;
    QAction* N1 = nullptr;
    QAction* ExitMN = nullptr;

    bool dragging() const { return dragging_; }
    int horzRange() const { return horzRange_; }
    int vertRange() const { return vertRange_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenu();
    void loadPicture();

    bool dragging_ = false;
    bool canScrollHorz_ = false;
    bool canScrollVert_ = false;
    int horzRange_ = 0;
    int vertRange_ = 0;
    QPoint dragStart_;
    int dragStartHorzPos_ = 0;
    int dragStartVertPos_ = 0;
};

extern TSchForm* SchForm;

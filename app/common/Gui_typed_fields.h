#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "calib/Calib_controller_identity.h"

class QLineEdit;
class QWindow;

// The edits of one window that the user types into, from the first key to
// their commit. Typing marks an edit (the program's own setText does not); a
// load leaves a marked edit's text, cursor and selection as they are.
//
// An edit is left when its window's focus moves from it to another control
// by any means (Tab, a click, the wheel): also while the window is inactive,
// where Qt sends the edit no focus-out, so the window's own focus widget is
// followed. Another window coming to the front, a popup or a message box
// leaves the window's focus widget as it is: no leave. The edit's leave
// runs from the event loop after the move, never inside it (it may show a
// box), and once.
//
// Typed text belongs to the controller it was typed for: when another one
// has been read (another serial number or firmware), the text is dropped
// instead of committed, and the window says so and shows the tree's value.
class cTypedFields : public QObject {
public:
    // The window's commit of a left edit; typed says whether the user typed
    // into it since its last commit (the mark is gone when it runs).
    using tLeave = std::function<void(bool typed)>;
    // The window's word on a typed text dropped for another controller (or
    // typed while none had been read), and its showing of the tree's value.
    using tDropped = std::function<void(QLineEdit* edit, const QString& typedText, bool typedWithoutController)>;

    // The setting an edit holds, as the window's label names it.
    using tName = std::function<QString(const QLineEdit* edit)>;

    cTypedFields(QWidget* window, tDropped dropped, tName name = {});
    ~cTypedFields() override;

    void watch(QLineEdit* edit, tLeave leave);
    bool typed(const QLineEdit* edit) const;
    // The text in an edit that is not typed into.
    void show(QLineEdit* edit, const QString& text) const;
    // Commits the edit now, as its leave would (Enter); a leave the focus
    // has queued for it is done with this.
    void commit(QLineEdit* edit);
    // The window has committed the edit by its own means: its mark and a
    // queued leave go.
    void committed(const QLineEdit* edit);
    // The window closes: every edit left or typed into and not committed
    // yet is committed now.
    void commitAll();
    // A controller has been read: the edits typed for another one drop
    // their text.
    void controllerRead();

    // The program ends: commitAll in every window.
    static void commitInEveryWindow();
    // The program ends without the typed text: every window's marks go,
    // and nothing is committed.
    static void forgetInEveryWindow();

    // The leaves the focus has queued in every window (a click on "X" left
    // the field), held back while the program asks whether to quit: the
    // answer decides what becomes of the typed text, which the close then
    // commits or drops. When the hold ends they are queued again.
    class cLeaveHold {
    public:
        cLeaveHold();
        ~cLeaveHold();
        cLeaveHold(const cLeaveHold&) = delete;
        cLeaveHold& operator=(const cLeaveHold&) = delete;

    private:
        std::vector<std::pair<QPointer<cTypedFields>, QPointer<QLineEdit>>> held_;
    };

    // A text typed into an edit of some window and not committed yet.
    struct sTypedText {
        QString setting;
        QString text;
        // Typed for another controller than the one the tree holds now (or
        // before any was read, one being read now): its commit drops it.
        bool forAnotherController = false;
        QPointer<QLineEdit> edit;
    };
    // Those of every window, in the order the windows were made.
    static std::vector<sTypedText> typedInEveryWindow();
    // The program ends without these typed texts (the quit question named
    // them): their marks go, and nothing of them is committed or said.
    static void forgetInEveryWindow(const std::vector<sTypedText>& texts);

    // A typed text dropped for another controller (or typed while none had
    // been read).
    struct sDroppedText {
        QString setting;
        QString text;
        bool typedWithoutController = false;
        QPointer<QLineEdit> edit;
    };
    // From now on (keep) every window keeps the typed texts it drops, for
    // the program's close to name: the window's line about them goes with
    // the program. Without keep, what was kept is forgotten.
    static void keepDropsForClose(bool keep);
    // What every window kept, in the order the windows were made; it is
    // forgotten.
    static std::vector<sDroppedText> takeDropsForClose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct sField {
        tLeave leave;
        bool typed = false;
        // The controller the tree held at the first key; none before a read.
        std::optional<sControllerIdentity> typedFor;
        bool leavePending = false;
        // Nothing typed and nothing to leave any more.
        void clearMark() {
            typed = false;
            typedFor.reset();
            leavePending = false;
        }
    };
    void followWindowFocus();
    void focusMoved(QObject* now);
    void queueLeave(QLineEdit* edit);
    void leave(QLineEdit* edit);
    void drop(QLineEdit* edit);

    QWidget* window_;
    tDropped dropped_;
    tName name_;
    QHash<QLineEdit*, sField> fields_;
    QPointer<QWindow> followed_;
    QPointer<QObject> focus_;
    bool keepDrops_ = false;
    std::vector<sDroppedText> keptDrops_;
};

// What a window's line says of a typed text that was dropped, with the
// setting as its label names it.
QString typedTextDroppedText(const QString& setting, const QString& typedText, bool typedWithoutController);

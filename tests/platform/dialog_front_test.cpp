// Every modal dialog comes up over the window that opened it and takes the
// focus by itself: message boxes, the open and save dialogs and the program's
// own modal forms, whose window may exist from an earlier show. Without a
// window manager nobody else raises them.

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "modal_answer_guard.h"
#include "platform/Msw_file_dialog.h"
#include "platform/Msw_form.h"
#include "platform/Msw_message_box.h"
#include "test_application.h"

namespace {

// Records the windows that were put on top of the others, in order.
class cRaiseRecorder : public QObject {
public:
    cRaiseRecorder() { QApplication::instance()->installEventFilter(this); }
    ~cRaiseRecorder() override { QApplication::instance()->removeEventFilter(this); }

    std::vector<QPointer<QWidget>> raised;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ZOrderChange && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow()) raised.push_back(widget);
        }
        return false;
    }
};

// What a modal dialog looked like once it was running.
struct sFrontState {
    bool seen = false;
    bool raisedLast = false;     // the last window put on top
    bool active = false;         // the active window, with the focus
    bool ownerBelow = false;     // its owner, if any, is not active
};

class DialogInFront : public ::testing::Test {
protected:
    void SetUp() override {
        testApplication();
        previousBoxHook_ = setMessageBoxHook({});
        previousFileHook_ = setFileDialogHook({});
        ownerWindow_ = std::make_unique<TForm>();
        ownerWindow_->resize(300, 200);
    }
    void TearDown() override {
        ownerWindow_.reset();
        setMessageBoxHook(previousBoxHook_);
        setFileDialogHook(previousFileHook_);
    }

    // Once the modal display runs: how the dialog stands, then it is closed.
    void inspectNextModal(sFrontState& state, const cRaiseRecorder& recorder) {
        whenModal([this, &state, &recorder] {
            const cModalAnswerGuard answer;
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr) << "no modal dialog runs";
            EXPECT_TRUE(pumpEventsUntil([dialog] { return QApplication::activeWindow() == dialog; }, 2000))
                << "the dialog never became the active window";
            state.seen = true;
            state.raisedLast = !recorder.raised.empty() && recorder.raised.back() == dialog;
            state.active = QApplication::activeWindow() == dialog && dialog->windowHandle() &&
                           QGuiApplication::focusWindow() == dialog->windowHandle();
            state.ownerBelow = !owner().isActiveWindow();
            if (auto* form = qobject_cast<TForm*>(dialog)) {
                form->setModalResult(mrCancel);
            } else {
                static_cast<QDialog*>(dialog)->reject();
            }
        });
    }

    std::unique_ptr<TForm> ownerWindow_;
    TForm& owner() { return *ownerWindow_; }

private:
    MessageBoxHook previousBoxHook_;
    FileDialogHook previousFileHook_;
};

}  // namespace

TEST_F(DialogInFront, EveryModalDialogIsRaisedOverItsOwnerAndActive) {
    // A modal form made once and shown again, as the program's are.
    TForm reused;
    reused.resize(200, 100);
    reused.winId();
    const struct {
        const char* name;
        std::function<void()> run;
    } cases[] = {
        {"a message box", [this] { MessageBox(&owner(), QStringLiteral("?"), TMsgIcon::Question, TMsgButtons::YesNo); }},
        // Asked with no owner named: the active window owns it.
        {"a message box without an owner",
         [] { MessageBox(nullptr, QStringLiteral("?"), TMsgIcon::Question, TMsgButtons::YesNo); }},
        {"the open dialog",
         [this] {
             TOpenDialog open(&owner());
             open.Filter = QStringLiteral("Data files *.dat|*.dat");
             open.Execute();
         }},
        {"the save dialog",
         [this] {
             TSaveDialog save(&owner());
             save.Filter = QStringLiteral("Data files *.dat|*.dat");
             save.Execute();
         }},
        {"a modal form", [&reused] { reused.ShowModal(); }},
        {"the same form again", [&reused] { reused.ShowModal(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        owner().Show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&owner()));
        cRaiseRecorder recorder;
        sFrontState state;
        inspectNextModal(state, recorder);
        c.run();
        EXPECT_TRUE(state.seen);
        EXPECT_TRUE(state.raisedLast);
        EXPECT_TRUE(state.active);
        EXPECT_TRUE(state.ownerBelow);
        // Once answered, the window that asked has the keys again.
        EXPECT_TRUE(pumpEventsUntil([this] { return owner().isActiveWindow(); }, 2000));
    }
}

TEST_F(DialogInFront, TheSaveDialogIsOwnedNotParentedAndStartsInItsFirstFolder) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString start = QDir(folder.path()).filePath(QStringLiteral("start"));
    const QString later = QDir(folder.path()).filePath(QStringLiteral("later"));
    ASSERT_TRUE(QDir().mkpath(start));
    ASSERT_TRUE(QDir().mkpath(later));
    struct Case {
        const char* name;
        QString fileName;
        QString folderShown;
    } cases[] = {
        {"a bare name: the first folder", QStringLiteral("Errors.txt"), start},
        {"a name with its folder: that folder", QDir(later).filePath(QStringLiteral("Errors.txt")), later},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSaveDialog save(&owner());
        save.Filter = QStringLiteral("Text file (*.txt)|*.txt");
        save.FileName = c.fileName;
        save.InitialDir = start;
        bool seen = false;
        whenModal([&] {
            const cModalAnswerGuard answer;
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr) << "no file dialog runs";
            seen = true;
            // No parent, so no owner's style sheet reaches it; kept with its owner.
            EXPECT_EQ(dialog->parentWidget(), nullptr);
            ASSERT_NE(dialog->windowHandle(), nullptr);
            EXPECT_EQ(dialog->windowHandle()->transientParent(), owner().windowHandle());
            EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(c.folderShown).canonicalPath());
            dialog->reject();
        });
        EXPECT_FALSE(save.Execute());
        EXPECT_TRUE(seen);
    }

    // The test hook is told the first folder too.
    std::vector<sFileDialogRequest> asked;
    const FileDialogHook previous = setFileDialogHook([&](const sFileDialogRequest& r) -> std::optional<QString> {
        asked.push_back(r);
        return std::nullopt;
    });
    TSaveDialog save(&owner());
    save.InitialDir = start;
    save.FileName = QStringLiteral("Errors.txt");
    EXPECT_FALSE(save.Execute());
    setFileDialogHook(previous);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].initialDir, start);
    EXPECT_EQ(asked[0].fileName, QStringLiteral("Errors.txt"));
}

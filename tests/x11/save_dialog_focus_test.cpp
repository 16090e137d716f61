// The save dialog asks before it replaces a file. Answered "No", the dialog
// stays open for another name and has the keys again: Escape still closes it.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "modal_answer_guard.h"
#include "platform/Msw_file_dialog.h"
#include "platform/Msw_form.h"
#include "platform/Msw_message_box.h"
#include "test_application.h"
#include "window_keys.h"
#include "x_probe.h"

namespace {

// Runs action once ready() holds, from the event loop running then (that of
// a modal display opened meanwhile too); gives up after many tries.
void whenReady(std::function<bool()> ready, std::function<void()> action, int triesLeft = 2000) {
    QTimer::singleShot(5, [=] {
        if (ready() || triesLeft <= 0) {
            action();
        } else {
            whenReady(ready, action, triesLeft - 1);
        }
    });
}

template <class Dialog>
Dialog* modalOfType() {
    return qobject_cast<Dialog*>(QApplication::activeModalWidget());
}

class SaveDialogFocus : public ::testing::Test {
protected:
    void SetUp() override {
        testApplication();
        previousBoxHook_ = setMessageBoxHook({});
        previousFileHook_ = setFileDialogHook({});
        ASSERT_TRUE(x_.connected());
        owner_ = std::make_unique<TForm>();
        owner_->setGeometry(0, 0, 900, 700);
    }
    void TearDown() override {
        owner_.reset();
        setMessageBoxHook(previousBoxHook_);
        setFileDialogHook(previousFileHook_);
    }

    cXProbe x_;
    std::unique_ptr<TForm> owner_;

private:
    MessageBoxHook previousBoxHook_;
    FileDialogHook previousFileHook_;
};

}  // namespace

TEST_F(SaveDialogFocus, AfterNoToReplacingTheDialogHasTheKeysAgain) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString existing = QDir(folder.path()).filePath(QStringLiteral("capture.csv"));
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    owner_->Show();
    ASSERT_TRUE(hasTheKeys(x_, *owner_));
    TSaveDialog save(owner_.get());
    save.Filter = QStringLiteral("Capture files *.csv|*.csv");
    save.DefaultExt = QStringLiteral("csv");
    save.FileName = existing;
    save.OverwritePrompt = true;

    bool dialogHadKeys = false, asked = false, askedWithKeys = false, keysBack = false, escapeTyped = false;
    QPointer<QFileDialog> dialog;
    // The user takes the offered name, which is there already...
    whenReady([] { return modalOfType<QFileDialog>() != nullptr; },
              [&] {
                  // The dialog stays open for the steps below; the last one answers it.
                  cModalAnswerGuard answerDialog;
                  dialog = modalOfType<QFileDialog>();
                  ASSERT_NE(dialog, nullptr) << "no save dialog runs";
                  dialogHadKeys = hasTheKeys(x_, *dialog);
                  // ...and is asked whether to replace it: "No".
                  whenReady([] { return modalOfType<QMessageBox>() != nullptr; },
                            [&] {
                                QMessageBox* box = modalOfType<QMessageBox>();
                                asked = box != nullptr;
                                if (!asked) {
                                    if (dialog) dialog->reject();
                                    return;
                                }
                                // Escape reaches the box through the X server, after the callback.
                                const cModalAnswerGuard answerBox(box, kTypedAnswerMs);
                                askedWithKeys = hasTheKeys(x_, *box);
                                x_.typeKey(xkey::escape);
                                // Back in the dialog: Escape leaves it.
                                whenReady([&] { return modalOfType<QFileDialog>() == dialog; },
                                          [&] {
                                              const cModalAnswerGuard answerDialogAtLast(dialog, kTypedAnswerMs);
                                              keysBack = dialog && hasTheKeys(x_, *dialog);
                                              escapeTyped = x_.typeKey(xkey::escape);
                                              // A key gone nowhere: the test ends the dialog itself.
                                              QTimer::singleShot(0, [&] {
                                                  if (dialog && !keysBack) dialog->reject();
                                              });
                                          });
                            });
                  x_.typeKey(xkey::enter);
                  answerDialog.leaveOpen();
              });
    EXPECT_FALSE(save.Execute());
    EXPECT_TRUE(dialogHadKeys);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(askedWithKeys);
    EXPECT_TRUE(keysBack);
    EXPECT_TRUE(escapeTyped);
    EXPECT_TRUE(QFile::exists(existing));
}

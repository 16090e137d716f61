#pragma once

// Answers a modal dialog that a test's callback looks at, on every way out
// of the callback. A failed ASSERT returns from the callback at once, and a
// dialog left open keeps its modal loop, and the test with it, waiting for
// ever: the next test would never start.
//
// Left by a failure, the guard answers the dialog at once. Left normally,
// the callback meant to answer it: a dialog still open then was left open by
// a fault, which the guard reports before it answers it. An answer on its way
// (a key typed through the X server reaches the program later) is given
// answerMs to arrive first.

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

class cModalAnswerGuard {
public:
    // By default the modal dialog that runs now: the one whose loop runs the
    // callback.
    explicit cModalAnswerGuard(QWidget* modal = QApplication::activeModalWidget(), int answerMs = 0)
        : dialog_(qobject_cast<QDialog*>(modal)),
          answerMs_(answerMs),
          fatalBefore_(fatalFailures()) {}
    ~cModalAnswerGuard() {
        if (!dialog_ || !dialog_->isVisible()) return;
        if (fatalFailures() != fatalBefore_) {
            dialog_->done(QDialog::Rejected);
        } else if (answerMs_ > 0) {
            if (!leftOpen_) answerUnlessClosed(dialog_, answerMs_);
        } else if (!leftOpen_) {
            ADD_FAILURE() << "the dialog was left open; the test closed it";
            dialog_->done(QDialog::Rejected);
        }
    }
    // The callback leaves the dialog open on purpose, for a later step to
    // answer: only a failure still answers it here.
    void leaveOpen() { leftOpen_ = true; }

    cModalAnswerGuard(const cModalAnswerGuard&) = delete;
    cModalAnswerGuard& operator=(const cModalAnswerGuard&) = delete;

private:
    // Lives on the dialog until it closes: a timer with it for context fires
    // only while the display it was made for still runs, never on a later
    // display of the same dialog.
    class cOpenWatch : public QObject {
    public:
        explicit cOpenWatch(QDialog* dialog) : QObject(dialog) { dialog->installEventFilter(this); }
        bool closed = false;

    protected:
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Hide) closed = true;
            return false;
        }
    };

    // The test's fatal failures so far: one more on the way out means that a
    // failed ASSERT returned from the callback.
    static int fatalFailures() {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        if (!test) return 0;
        const ::testing::TestResult* result = test->result();
        int count = 0;
        for (int i = 0; i < result->total_part_count(); ++i) count += result->GetTestPartResult(i).fatally_failed();
        return count;
    }

    static void answerUnlessClosed(QDialog* dialog, int answerMs) {
        auto* watch = new cOpenWatch(dialog);
        QTimer::singleShot(answerMs, watch, [watch, dialog] {
            if (!watch->closed) {
                ADD_FAILURE() << "the answer never reached the dialog; the test closed it";
                dialog->done(QDialog::Rejected);
            }
            watch->deleteLater();
        });
    }

    QPointer<QDialog> dialog_;
    int answerMs_;
    int fatalBefore_;
    bool leftOpen_ = false;
};

#pragma once

// What the tests of a message box on a real X server share: the real box
// runs (no test hook answers it), the probe is connected, and a mark sent to
// a window tells when the program has handled everything sent before it.

#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "platform/Msw_message_box.h"
#include "test_application.h"
#include "x_mark_watch.h"
#include "x_probe.h"

inline QRect rectOf(const xcb_rectangle_t& r) { return {r.x, r.y, r.width, r.height}; }

class cXBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        testApplication();
        previousHook_ = setMessageBoxHook({});
        ASSERT_TRUE(x_.connected());
        marks_ = std::make_unique<cXMarkWatch>(x_.markType());
    }
    void TearDown() override {
        marks_.reset();
        setMessageBoxHook(previousHook_);
    }

    // Sends a mark to window and runs the event loop until the program has
    // handled it; whileWaiting runs on each pass.
    bool markHandled(QWidget& window, const std::function<void()>& whileWaiting = {}) {
        const int marks = marks_->seen();
        if (!x_.sendMark(static_cast<xcb_window_t>(window.winId()))) return false;
        return pumpEventsUntil(
            [&] {
                if (whileWaiting) whileWaiting();
                return marks_->seen() > marks;
            },
            20000);
    }

    cXProbe x_;

private:
    MessageBoxHook previousHook_;
    std::unique_ptr<cXMarkWatch> marks_;
};

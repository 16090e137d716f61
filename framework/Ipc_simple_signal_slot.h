#pragma once

#include <cstdint>

#include "framework/Bs_object.h"
#include "framework/Ipc_window_handle.h"

// One receiving window of a signal.
class cSimpleSignalSlot : public cObject {
public:
    explicit cSimpleSignalSlot(WindowHandle window) : window_(window) {}

    // Posts WM_USER + id with (code, value) without waiting: 0, or errSystem
    // when the window is gone or the post failed.
    int post(const int& id, const int& code, const std::intptr_t& value);

    WindowHandle window() const { return window_; }
    // Set by the signal the slot is connected to, so receivers can tell
    // reports of a deleted daemon from current ones.
    void setSender(std::uint64_t sender) { sender_ = sender; }

private:
    WindowHandle window_;
    std::uint64_t sender_ = 0;
};

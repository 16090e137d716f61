#pragma once

#include <vector>

#include "framework/Ipc_window_handle.h"

namespace pyrelle {

// The handles of the program's forms, in the order they were made, for
// messages that go to every form.
std::vector<WindowHandle> formHandles();

// Lists a form's handle while it lives.
class cFormRegistration {
public:
    explicit cFormRegistration(WindowHandle handle);
    ~cFormRegistration();
    cFormRegistration(const cFormRegistration&) = delete;
    cFormRegistration& operator=(const cFormRegistration&) = delete;

private:
    WindowHandle handle_;
};

// Posts a message to every listed form.
void postToAllForms(const sPostedMessage& message);

}  // namespace pyrelle

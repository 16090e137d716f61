/*
 * Keeps one process-wide list of form handles behind a mutex; registration objects add their
 * handle when made and remove it when destroyed.
 */
#include "flasher/Fl_forms.h"

#include <algorithm>
#include <mutex>

namespace pyrelle {

namespace {

struct sForms {
    std::mutex m;
    std::vector<WindowHandle> handles;
};

sForms& forms() {
    static sForms f;
    return f;
}

}  // namespace

std::vector<WindowHandle> formHandles() {
    std::lock_guard<std::mutex> g(forms().m);
    return forms().handles;
}

cFormRegistration::cFormRegistration(WindowHandle handle) : handle_(handle) {
    std::lock_guard<std::mutex> g(forms().m);
    forms().handles.push_back(handle);
}

cFormRegistration::~cFormRegistration() {
    std::lock_guard<std::mutex> g(forms().m);
    auto& h = forms().handles;
    h.erase(std::remove(h.begin(), h.end(), handle_), h.end());
}

void postToAllForms(const sPostedMessage& message) {
    // Loops over a copy, so the mutex is free while posting and forms can register or go away
    // meanwhile.
    for (const WindowHandle h : formHandles()) postWindowMessage(h, message);
}

}  // namespace pyrelle

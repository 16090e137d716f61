/*
 * Tells a first instance of the program from a later one by a named event, and builds the version
 * text from the build's macros. checkFirstInstance has to run before the wake-up calls, which
 * return false while no event is held.
 */
#include "app/core/App_app.h"

// The build's version, from the project's version number.
#ifndef KARSOLIN_VERSION_MAJOR
#define KARSOLIN_VERSION_MAJOR 0
#define KARSOLIN_VERSION_MINOR 0
#define KARSOLIN_VERSION_PATCH 0
#define KARSOLIN_VERSION_TWEAK 0
#define KARSOLIN_VERSION_KNOWN 0
#else
// This hangs on the major number alone, so a build that defines it must define the other three as
// well.
#define KARSOLIN_VERSION_KNOWN 1
#endif

cApp::~cApp() {
    delete instanceEvent;
    instanceEvent = nullptr;
}

bool cApp::checkFirstInstance(const std::string& name) {
    if (instanceEvent) return true;
    instanceEvent = new cInstanceEvent;
    const cInstanceEvent::eOpened opened = instanceEvent->open(cInstanceEvent::defaultFolder(), name);
    // Without an event the program counts as first, and a later call tries to open it again.
    if (opened == cInstanceEvent::eOpened::failed) {
        delete instanceEvent;
        instanceEvent = nullptr;
        return true;
    }
    return opened == cInstanceEvent::eOpened::created;
}

bool cApp::wakeFirstInstance() { return instanceEvent && instanceEvent->set(); }

bool cApp::wasWoken() { return instanceEvent && instanceEvent->consume(); }

// For example 2, 5, 1, 3 gives "2.5.1 rc3" in the long form and "2.5" in the short one.
std::string cApp::formatVersion(unsigned major, unsigned minor, unsigned release, unsigned build, bool longForm) {
    std::string text = std::to_string(major) + "." + std::to_string(minor);
    if (!longForm) return text;
    text += "." + std::to_string(release);
    if (build != 0) text += " rc" + std::to_string(build);
    return text;
}

std::string cApp::versionString(const bool& longForm) {
    if (!KARSOLIN_VERSION_KNOWN) return {};
    return formatVersion(KARSOLIN_VERSION_MAJOR, KARSOLIN_VERSION_MINOR, KARSOLIN_VERSION_PATCH,
                         KARSOLIN_VERSION_TWEAK, longForm);
}

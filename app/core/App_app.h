#pragma once

#include <string>

#include "app/core/App_instance_event.h"
#include "framework/Bs_object.h"

// The generic part of the application object: whether this is the first
// instance of the program for this user, the wake-up of that first instance
// by a later one, and the program's version text. The program's own part
// (its global objects) derives from it.
class cApp : public cObject {
public:
    cApp() = default;
    ~cApp() override;

    virtual int init() = 0;
    virtual int shutdown() = 0;

    // True for the first instance, also when no single-instance event can be
    // had at all; false when another instance holds the event "name" (the
    // event is then kept for wakeFirstInstance). Asked again, true.
    virtual bool checkFirstInstance(const std::string& name);
    // A later instance signals the first one; false when the signal could
    // not be given (no first instance listens).
    virtual bool wakeFirstInstance();
    // The first instance's zero-time check, which consumes the signal.
    virtual bool wasWoken();

    // The program's version: "major.minor", or in the long form
    // "major.minor.release" with " rc" and the build number when that is
    // not 0. Empty when the build gave no version.
    static std::string versionString(const bool& longForm);
    static std::string formatVersion(unsigned major, unsigned minor, unsigned release, unsigned build,
                                     bool longForm);

protected:
    cInstanceEvent* instanceEvent = nullptr;
};

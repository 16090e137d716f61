#pragma once

// Root of the system's own classes. A derived class frees what it owns in
// cleanup() while owns is set, and calls its own cleanup() from its destructor.
class cObject {
public:
    cObject() = default;
    virtual ~cObject();
    cObject(const cObject&) = delete;
    cObject& operator=(const cObject&) = delete;

    virtual void cleanup();

    bool owns = true;
};

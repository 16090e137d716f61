#pragma once

#include <memory>

#include "framework/Bs_object.h"

// A re-entrant mutex with timed locking. Each lock() needs its own unlock();
// unlock() by a thread that does not own it fails. A mutex whose owner thread
// ends without releasing it is handed to the next locker (abandoned).
class cMutex : public cObject {
public:
    cMutex();
    explicit cMutex(const bool& initialOwner);
    ~cMutex() override;

    int create(const bool& initialOwner);
    void close();

    int lock(const int& ms);   // 0, errTimeout or errSystem
    bool unlock();             // success flag

    struct State;

private:
    std::shared_ptr<State> handle_;
};

#pragma once

#include <atomic>

#include "framework/Bs_object.h"
#include "framework/Mt_mutex.h"

// The values the car's petrol controller reports over OBD, each with a flag
// that says it is valid, and whether a petrol-controller link is up.
// Accessors do not lock: writers take lock()/unlock() around each group of
// stores, and readers that need a consistent set do the same. Each value is
// atomic on its own, so a reader without the lock sees the old or the new
// value, never a torn one.
class cPetEcu : public cObject {
public:
    cPetEcu() = default;
    ~cPetEcu() override = default;

    int lock();     // waits without limit: 0, or errSystem when the wait fails
    int unlock();   // non-zero when released

    float getShortTrim() const { return shortTrim_.load(std::memory_order_relaxed); }
    void setShortTrim(const float& value) { shortTrim_.store(value, std::memory_order_relaxed); }
    bool hasShortTrim() const { return hasShortTrim_.load(std::memory_order_relaxed); }
    void setHasShortTrim(const bool& value) { hasShortTrim_.store(value, std::memory_order_relaxed); }

    float getLongTrim() const { return longTrim_.load(std::memory_order_relaxed); }
    void setLongTrim(const float& value) { longTrim_.store(value, std::memory_order_relaxed); }
    bool hasLongTrim() const { return hasLongTrim_.load(std::memory_order_relaxed); }
    void setHasLongTrim(const bool& value) { hasLongTrim_.store(value, std::memory_order_relaxed); }

    float getMpow() const { return mpow_.load(std::memory_order_relaxed); }
    bool hasMpow() const { return hasMpow_.load(std::memory_order_relaxed); }
    float getObdMap() const { return obdMap_.load(std::memory_order_relaxed); }
    bool hasObdMap() const { return hasObdMap_.load(std::memory_order_relaxed); }
    float getLambda() const { return lambda_.load(std::memory_order_relaxed); }   // volts
    void setLambda(const float& value) { lambda_.store(value, std::memory_order_relaxed); }
    bool hasLambda() const { return hasLambda_.load(std::memory_order_relaxed); }
    void setHasLambda(const bool& value) { hasLambda_.store(value, std::memory_order_relaxed); }

    bool isConnected() const { return connected_.load(std::memory_order_relaxed); }
    void setConnected(const bool& value) { connected_.store(value, std::memory_order_relaxed); }

private:
    cMutex mutex_{false};
    std::atomic<float> shortTrim_{0.0f};
    std::atomic<float> longTrim_{0.0f};
    std::atomic<float> mpow_{0.0f};
    std::atomic<float> obdMap_{0.0f};
    std::atomic<float> lambda_{0.0f};
    std::atomic<bool> hasShortTrim_{false};
    std::atomic<bool> hasLongTrim_{false};
    std::atomic<bool> hasMpow_{false};
    std::atomic<bool> hasObdMap_{false};
    std::atomic<bool> hasLambda_{false};
    std::atomic<bool> connected_{false};
};

// The one record, created at start-up and deleted at shutdown.
extern cPetEcu* gPetEcu;

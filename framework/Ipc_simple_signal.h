#pragma once

#include <cstdint>
#include <vector>

#include "framework/Bs_object.h"
#include "framework/Ipc_simple_signal_slot.h"

// An ordered list of window slots; emit posts one message per slot, first
// connected first. The signal owns its slots.
class cSimpleSignal : public cObject {
public:
    cSimpleSignal();
    ~cSimpleSignal() override;

    void cleanup() override;
    void connect(cSimpleSignalSlot* slot);
    void emit(const int& id, const int& code, const std::intptr_t& value);

    const std::vector<cSimpleSignalSlot*>& slots() const { return slots_; }
    std::uint64_t senderId() const { return senderId_; }

    // Whether the signal with this id still exists (0 counts as alive: a
    // message without a sender is never stale).
    static bool isAlive(std::uint64_t senderId);

private:
    std::vector<cSimpleSignalSlot*> slots_;
    std::uint64_t senderId_;
};

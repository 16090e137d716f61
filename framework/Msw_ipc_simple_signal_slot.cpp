/*
 * Packs the signal's id, code and value into one message and posts it to the slot's window,
 * turning a failed post into errSystem.
 */
#include "framework/Bs_result.h"
#include "framework/Ipc_daemon_messages.h"
#include "framework/Ipc_simple_signal_slot.h"

int cSimpleSignalSlot::post(const int& id, const int& code, const std::intptr_t& value) {
    sPostedMessage m;
    m.message = WM_USER + static_cast<unsigned>(id);
    m.code = code;
    m.value = value;
    m.sender = sender_;
    return postWindowMessage(window_, m) ? errOk : errSystem;
}

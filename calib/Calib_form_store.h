#pragma once

#include "app/core/App_asked_edits.h"
#include "framework/Bs_result.h"
#include "framework/Ds_root.h"

// One edit of the calibration window stored into the live tree: the value
// under the tree's lock, optionally with a write request of priority 1 (so
// it is written even when the controller holds it already), then the lock
// released with the change event set, which wakes the device daemon.
// Inside an asked edit it is recorded as the user's write. Nothing happens
// when the lock cannot be had.
template <typename Node, typename Value>
void storeAndNotify(cRoot& tree, Node& node, Value value, bool writeRequest = false) {
    if (tree.lock() != errOk) return;
    cAskedLeaves asked(tree);
    *node.value() = static_cast<typename Node::ValueType>(value);
    if (writeRequest) node.setWriteRequest(1);
    asked.ask();
    tree.unlockAndNotify();
}

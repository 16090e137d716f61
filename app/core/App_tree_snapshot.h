#pragma once

#include <functional>

class cDevTarvos;

// Copies the live tree gDevice into copy (windows, presence, requests and
// values) under the tree's lock, so that copy holds one consistent state
// that can be read at leisure after the lock is released. False, with copy
// unchanged, when there is no live tree or its lock cannot be had.
bool snapshotLiveTree(cDevTarvos& copy);

// Runs read on the live tree gDevice under the tree's lock: for a window that
// needs a few values of one consistent state, without copying the whole
// tree. False, with read not run, when there is no live tree or its lock
// cannot be had.
bool readLiveTree(const std::function<void(const cDevTarvos&)>& read);

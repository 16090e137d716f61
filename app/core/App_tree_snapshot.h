#pragma once

class cDevTarvos;

// Copies the live tree gDevice into copy (windows, presence, requests and
// values) under the tree's lock, so that copy holds one consistent state
// that can be read at leisure after the lock is released. False, with copy
// unchanged, when there is no live tree or its lock cannot be had.
bool snapshotLiveTree(cDevTarvos& copy);

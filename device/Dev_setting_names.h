#pragma once

#include <string>
#include <vector>

class cElement;

// The names the windows give the controller's settings, for texts that say
// what became of a write: the English sources of the windows' own labels
// (translated by whoever shows them) wherever a window labels the setting,
// plain words where none does. Never a node's own name, which no window
// shows. Two nodes a window shows under one label are told apart as the
// window tells them: the column or group it shows each in, in brackets
// ("RPM for change over (Gas)"), so that no two settings share a name.
//
// The names of the node at path, one label or several (a node that two
// controls share, such as the engine type's bits); empty for a node no
// text needs to name.
std::vector<const char*> settingNameSources(const std::string& path);

// The same for a node of the tree: its own path first, then its parents'
// (a leaf of a table is named as its table).
std::vector<const char*> settingNameSources(const cElement* node);

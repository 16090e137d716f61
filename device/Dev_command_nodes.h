#pragma once

class cDevTarvos;
class cElement;

// Whether writing leaf is an act of the controller's (a command, a request,
// a password to compare) rather than a setting it keeps: such a write
// counts only when the controller acknowledges it, never because its memory
// happened to hold the same byte already.
bool isCommandNode(const cDevTarvos& tree, const cElement* leaf);

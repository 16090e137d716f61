#pragma once

#include <string>

// Overwrites a password held in a text, the spare room of its buffer too,
// before emptying it, so that it does not linger in freed memory.
void wipePasswordText(std::string& text);

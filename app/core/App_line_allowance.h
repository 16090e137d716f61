#pragma once

// How long the main window's connection waits for a reply before it takes
// the line as lost and identifies the controller again. Only tests change it
// (tests/support/scoped_line_allowance.h), so that a whole-program test whose
// subject is not the line's timing cannot lose its line to a stall of the
// test machine.

inline constexpr int kProgramLineAllowanceMs = 200;

// The allowance the next connection is opened with, in ms.
int lineAllowanceMs();

// Test seam: the allowance of every connection opened from now on; 0 or
// less brings back the program's own.
void setLineAllowanceForTests(int ms);

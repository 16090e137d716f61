#pragma once

// How long the main window's connection waits for a reply before it takes
// the line as lost and identifies the controller again. Only tests change it
// (tests/support/scoped_line_allowance.h), so that a whole-program test whose
// subject is not the line's timing cannot lose its line to a stall of the
// test machine.

inline constexpr int kProgramLineAllowanceMs = 200;

// The allowance of the main window's connection, in ms, asked at each wait
// for a reply.
int lineAllowanceMs();

// Test seam: the allowance from now on, of the connection open now too; 0
// or less brings back the program's own.
void setLineAllowanceForTests(int ms);

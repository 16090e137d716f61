#pragma once

// The allowance for a reply (setLineAllowanceForTests) of the program's
// connection during the life of the object, the one open already included;
// the program's own 200 ms come back when it goes, also on the open
// connection, and even when the test fails half-way. For whole-program tests
// whose subject is not the line's timing: several seconds, so that a stall of
// the machine cannot pass for a lost line. Tests of the line's timing (lost
// replies, silence, drops, reconnection) keep the program's own for it: a
// test that needs a long run-up first ends the object before the fault. The
// end's bound for its last writes (setShutdownFlushForTests) is stretched
// alike, so that a stall cannot cut them short either.

#include "app/core/App_line_allowance.h"
#include "app/core/App_shutdown_flush.h"

class cScopedLineAllowance {
public:
    // Long enough that no stall of a loaded test machine reaches it.
    static constexpr int kStallProofMs = 5000;
    static constexpr int kStallProofFlushMs = 4 * kStallProofMs;

    explicit cScopedLineAllowance(int ms = kStallProofMs) {
        setLineAllowanceForTests(ms);
        setShutdownFlushForTests(kStallProofFlushMs);
    }
    ~cScopedLineAllowance() {
        setLineAllowanceForTests(0);
        setShutdownFlushForTests(0);
    }
    cScopedLineAllowance(const cScopedLineAllowance&) = delete;
    cScopedLineAllowance& operator=(const cScopedLineAllowance&) = delete;
};

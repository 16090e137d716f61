/*
 * Holds the allowance in an atomic, so one thread may change it while another reads it.
 */
#include "app/core/App_line_allowance.h"

#include <atomic>

namespace {

std::atomic<int> allowanceMs{kProgramLineAllowanceMs};

}  // namespace

int lineAllowanceMs() { return allowanceMs; }

void setLineAllowanceForTests(int ms) { allowanceMs = ms > 0 ? ms : kProgramLineAllowanceMs; }

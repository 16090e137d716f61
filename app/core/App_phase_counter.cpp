/*
 * Defines the shared counter, a plain int since one thread uses it.
 */
#include "app/core/App_phase_counter.h"

int phaseCounter = 0;

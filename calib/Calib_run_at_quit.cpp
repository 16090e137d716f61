#include "calib/Calib_run_at_quit.h"

namespace {

int holds = 0;

}  // namespace

cRunsHeldForQuit::cRunsHeldForQuit() { ++holds; }

cRunsHeldForQuit::~cRunsHeldForQuit() { --holds; }

bool runsHeldForQuit() { return holds > 0; }

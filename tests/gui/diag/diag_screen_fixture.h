#pragma once

// The diagnostics tests that judge a window's look on the screens it is laid
// out for: connected as the other diagnostics tests, the windows laid out for
// the screen of the parameter.

#include "diag_fixture.h"
#include "screen_fixture.h"

namespace diag_test {

using screen_fixture::screenTestName;
using screen_fixture::sTestScreen;

class DiagOnScreen : public DiagConnectedTest, public screen_fixture::OnTestScreen {};

}  // namespace diag_test

#pragma once

// Under the address sanitizer, the leak check runs when the program is done
// with its own objects, before the libraries' exit handlers run: at exit a
// library's thread may still be ending while the library's handlers tear
// down what would free that thread's data, and the check then reports the
// library's race rather than a leak of the program's. Elsewhere it does
// nothing. Called once, as main returns; the check at exit is then skipped.

#include "platform/base/Msw_sanitizers.h"

#ifdef KARSOLIN_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

inline void checkLeaksBeforeLibrariesEnd() {
#ifdef KARSOLIN_ADDRESS_SANITIZER
    __lsan_do_leak_check();
#endif
}

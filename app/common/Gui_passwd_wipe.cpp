/*
 * Zeroes a string through a volatile pointer, so that the compiler cannot drop the writes as dead.
 */
#include "app/common/Gui_passwd_wipe.h"

void wipePasswordText(std::string& text) {
    // Growing only to the capacity does not reallocate, which would leave the old buffer behind
    // unwiped.
    text.resize(text.capacity());
    volatile char* p = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

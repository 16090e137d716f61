/*
 * Filters a text and its caret together in one pass.
 */
#include "calib/Calib_vpow_filter.h"

sVpowFiltered filterVpowText(const std::u16string& text, int caret) {
    sVpowFiltered out;
    out.text.reserve(text.size());
    int p = caret;
    for (const char16_t c : text) {
        if ((c >= u'0' && c <= u'9') || c == u',') {
            out.text.push_back(c);
        } else {
            --p;
        }
    }
    // Removals after the caret count too: "1a2b" with caret 1 reaches -1, so 0.
    out.caret = p < 0 ? 0 : p;
    return out;
}

/*
 * Parses a four-part dotted version strictly and formats it for display. A rejected text gives a
 * default sVersion whose known is false, which versionText turns into "unknown".
 */
#include "flasher/Fl_version.h"

#include <charconv>

#ifndef PYRELLE_VERSION
#define PYRELLE_VERSION ""
#endif

namespace pyrelle {

sVersion parseVersion(std::string_view text) {
    unsigned parts[4] = {};
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 4; ++i) {
        const auto r = std::from_chars(p, end, parts[i]);
        // from_chars fails on an empty part, a sign or a leading space; the limit refuses 65536
        // and above.
        if (r.ec != std::errc() || parts[i] > 0xFFFF) return {};
        p = r.ptr;
        if (i < 3) {
            if (p == end || *p != '.') return {};
            ++p;
        }
    }
    if (p != end) return {};
    return {parts[0], parts[1], parts[2], parts[3], true};
}

std::string versionText(char selector, const sVersion& v) {
    if (!v.known) return "unknown";
    if (selector == 'b') {
        std::string t = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.release);
        if (v.build != 0) t += " rc" + std::to_string(v.build);
        return t;
    }
    return std::to_string(v.major) + "." + std::to_string(v.minor);
}

sVersion programVersion() { return parseVersion(PYRELLE_VERSION); }

}  // namespace pyrelle

/*
 * Decides from three environment values alone, without contacting a display. Each listed platform
 * is judged by reachOf, and the first one that is not unavailable settles the answer.
 */
#include "app/core/App_window_display.h"

#include <cstdlib>
#include <string_view>

namespace {

// getenv gives null for an unset name, from which no std::string may be built.
std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

enum class eReach { person, nobody, unavailable };

eReach reachOf(std::string_view platform, const sWindowDisplay& display) {
    // Cuts the options off, so "xcb:name" is judged as "xcb"; without a colon the whole entry
    // stays.
    platform = platform.substr(0, platform.find(':'));
    if (platform == "offscreen" || platform == "minimal") return eReach::nobody;
    if (platform == "xcb") return display.x11Display.empty() ? eReach::unavailable : eReach::person;
    if (platform.starts_with("wayland")) {
        return display.waylandDisplay.empty() ? eReach::unavailable : eReach::person;
    }
    return platform.empty() ? eReach::unavailable : eReach::person;
}

}  // namespace

sWindowDisplay windowDisplayOfEnvironment() {
    return {environmentValue("QT_QPA_PLATFORM"), environmentValue("DISPLAY"), environmentValue("WAYLAND_DISPLAY")};
}

bool windowsReachAPerson(const sWindowDisplay& display) {
    if (display.qtPlatform.empty()) return !display.x11Display.empty() || !display.waylandDisplay.empty();
    std::string_view rest = display.qtPlatform;
    for (;;) {
        const std::size_t end = rest.find(';');
        const eReach reach = reachOf(rest.substr(0, end), display);
        // With "wayland;offscreen" and no WAYLAND_DISPLAY, the first entry is passed over and the
        // second answers false.
        if (reach != eReach::unavailable) return reach == eReach::person;
        if (end == std::string_view::npos) return false;
        rest.remove_prefix(end + 1);
    }
}

/*
 * Turns a text script into a list of drive segments and works out the engine's operating point at
 * a given tick of it. parseDriveScript splits the text into lines and words, parseLine checks one
 * segment, and the finished script is handed out once the whole text has passed. drivePointAt
 * keeps no state: it walks the segments from the start point on each call, so the same arguments
 * give the same point.
 */
#include "controller_emulator_drive.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

constexpr double kAtmosphereBar = 1.0;
// Manifold pressures a petrol engine can have: a little vacuum is always
// left, and a turbocharger's boost stays well below this.
constexpr double kLeastMapBar = 0.1;
constexpr double kMostMapBar = 2.5;
constexpr double kMostRpm = 9000;

// The whole word must be a number: "1.5x" fails because strtod stops at the x, and "inf" or "nan"
// fails the finite test. The output may be written even when the result is false.
bool number(const std::string& word, double& out) {
    if (word.empty()) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtod(word.c_str(), &end);
    return *end == '\0' && errno == 0 && std::isfinite(out);
}

// Digits alone are accepted, so a sign or a decimal point fails. The limit of 12 digits keeps
// strtoll far from overflow.
bool ticksOf(const std::string& word, long long& out) {
    if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos || word.size() > 12) return false;
    out = std::strtoll(word.c_str(), nullptr, 10);
    return true;
}

bool parseLine(const std::vector<std::string>& w, sDriveSegment& s, std::string& why) {
    const std::string& kind = w[0];
    // A missing optional length passes and leaves ticks at 0, which drivePointAt takes as endless
    // for the last segment of a script that does not repeat.
    auto ticksAt = [&](std::size_t i, bool required) {
        if (w.size() <= i) {
            if (required) why = kind + " needs a number of ticks";
            return !required;
        }
        if (!ticksOf(w[i], s.ticks)) {
            why = "not a number of ticks: " + w[i];
            return false;
        }
        return true;
    };
    auto rpmAt = [&](std::size_t i) {
        if (w.size() > i && number(w[i], s.rpm) && s.rpm >= 0 && s.rpm <= kMostRpm) return true;
        why = kind + " needs an rpm from 0 to " + std::to_string(static_cast<int>(kMostRpm));
        return false;
    };
    auto mapAt = [&](std::size_t i) {
        if (w.size() > i && number(w[i], s.mapBar) && s.mapBar >= kLeastMapBar && s.mapBar <= kMostMapBar) return true;
        why = kind + " needs a manifold pressure from 0.1 to 2.5 bar";
        return false;
    };
    std::size_t most = 0;
    if (kind == "idle") {
        s.kind = sDriveSegment::Idle;
        if (!rpmAt(1) || !ticksAt(2, false)) return false;
        most = 3;
    } else if (kind == "point") {
        s.kind = sDriveSegment::Point;
        if (!rpmAt(1) || !mapAt(2) || !ticksAt(3, false)) return false;
        most = 4;
    } else if (kind == "ramp") {
        s.kind = sDriveSegment::Ramp;
        if (!rpmAt(1) || !mapAt(2) || !ticksAt(3, true)) return false;
        // drivePointAt divides by a ramp's ticks.
        if (s.ticks == 0) {
            why = "a ramp takes at least one tick";
            return false;
        }
        most = 4;
    } else if (kind == "hold") {
        s.kind = sDriveSegment::Hold;
        if (!ticksAt(1, true)) return false;
        most = 2;
    } else if (kind == "stall") {
        s.kind = sDriveSegment::Stall;
        if (!ticksAt(1, false)) return false;
        most = 2;
    } else {
        why = "unknown segment: " + kind;
        return false;
    }
    // The count includes the keyword, so "idle 800 50 7" has four words against a limit of three
    // and fails.
    if (w.size() > most) {
        why = "too many words for " + kind;
        return false;
    }
    return true;
}

}  // namespace

bool parseDriveScript(std::string_view text, sDriveScript& out, std::string& error) {
    sDriveScript script;
    std::istringstream lines{std::string(text)};
    std::string line;
    int lineNo = 0;
    while (std::getline(lines, line)) {
        ++lineNo;
        // Without a "#" find gives npos, and substr then keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;
        if (script.repeat) {
            error = "line " + std::to_string(lineNo) + ": nothing may follow repeat";
            return false;
        }
        // With further words, as in "repeat 3", the line goes on to parseLine and fails there as
        // an unknown segment.
        if (w[0] == "repeat" && w.size() == 1) {
            script.repeat = true;
            continue;
        }
        sDriveSegment s;
        std::string why;
        if (!parseLine(w, s, why)) {
            error = "line " + std::to_string(lineNo) + ": " + why;
            return false;
        }
        script.segments.push_back(s);
    }
    if (script.segments.empty()) {
        error = "no segments";
        return false;
    }
    if (script.repeat) {
        for (const auto& s : script.segments) {
            if (s.ticks == 0) {
                error = "a script that repeats needs a length for every segment";
                return false;
            }
        }
    }
    out = std::move(script);
    return true;
}

sOperatingPoint drivePointAt(const sDriveScript& script, long long t, double idleMapBar, sOperatingPoint start) {
    if (script.segments.empty()) return start;
    long long period = 0;
    for (const auto& s : script.segments) period += s.ticks;
    if (script.repeat && period > 0) t %= period;

    sOperatingPoint at = start;
    for (std::size_t i = 0; i < script.segments.size(); ++i) {
        const sDriveSegment& s = script.segments[i];
        const bool last = i + 1 == script.segments.size();
        // An endless last segment gets a span just beyond t, so the walk always stops in it. A
        // segment of 0 ticks earlier in the list takes effect and is passed at once, leaving its
        // point for the next one.
        const long long span = (last && !script.repeat && s.ticks == 0) ? t + 1 : s.ticks;
        const long long into = std::min(t, span);
        switch (s.kind) {
        case sDriveSegment::Idle:
            at = {s.rpm, idleMapBar};
            break;
        case sDriveSegment::Point:
            at = {s.rpm, s.mapBar};
            break;
        case sDriveSegment::Ramp: {
            // From 800 rpm to 2000 over 10 ticks, tick 0 gives 800 and tick 5 gives 800 + 1200 *
            // 0.5 = 1400. The target itself is reached at tick 10, when the next segment begins.
            const double f = static_cast<double>(into) / static_cast<double>(s.ticks);
            const double from = at.rpm, fromMap = at.mapBar;
            at = {from + (s.rpm - from) * std::min(1.0, f), fromMap + (s.mapBar - fromMap) * std::min(1.0, f)};
            if (t < span) return at;
            at = {s.rpm, s.mapBar};
            break;
        }
        case sDriveSegment::Hold:
            break;
        case sDriveSegment::Stall:
            at = {0, kAtmosphereBar};
            break;
        }
        if (t < span) return at;
        // What is left of t counts from the start of the next segment.
        t -= span;
    }
    // A script that has run out holds its last point.
    return at;
}

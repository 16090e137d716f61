/*
 * Builds, parses and evaluates the scripts that give a node its value on each tick. A factory such
 * as scriptRamp checks its arguments and stores the kind with its numbers, and valueAt later picks
 * the formula by kind and relies on those checks instead of repeating them. parseNodeScript goes
 * through the same factories, so a script typed as words obeys the same rules, and an exception
 * from a factory becomes error text. describe writes a script back in the word order the parser
 * reads.
 */
#include "controller_emulator_script.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

// Only Counting uses start; the other kinds depend on t and the stored numbers alone.
long long cNodeScript::valueAt(long long t, long long start) const {
    switch (kind_) {
    case Constant:
        return values_[0];
    case Sequence:
        // Clamping the index makes the last value hold: with values 1 2 3, t = 5 reads index 2 and
        // gives 3. A negative t reads the first value.
        return values_[static_cast<std::size_t>(std::clamp<long long>(t, 0, static_cast<long long>(values_.size()) - 1))];
    case Ramp: {
        // Both ends return the stored number exactly, and past these two checks 0 < t < ticks_, so
        // the division below has a positive divisor.
        if (t >= ticks_) return values_[1];
        if (t <= 0) return values_[0];
        const double from = static_cast<double>(values_[0]);
        const double to = static_cast<double>(values_[1]);
        // "ramp 800 3000 50" at t = 10 gives 800 + 2200 * 10 / 50 = 1240. Halves round away from
        // zero.
        return std::llround(from + (to - from) * static_cast<double>(t) / static_cast<double>(ticks_));
    }
    case Step:
        return t < ticks_ ? values_[0] : values_[1];
    case Pattern:
        // The remainder starts the list again: "pattern 5 41" at t = 3 reads index 1 and gives 41.
        return values_[static_cast<std::size_t>(t % static_cast<long long>(values_.size()))];
    case Counting:
        // Not reduced to the node's width here: start 250 with a step of 10 gives 260 at t = 1.
        // wraps() marks this kind for the code that stores the value.
        return start + values_[0] * t;
    case Function:
        return fn_(t);
    }
    return start;
}

// A ramp stays between its two stored ends and a step takes one of them, so the stored values are
// enough to bound both. A function script stores none and gives 0.
long long cNodeScript::least() const {
    return values_.empty() ? 0 : *std::min_element(values_.begin(), values_.end());
}

long long cNodeScript::greatest() const {
    return values_.empty() ? 0 : *std::max_element(values_.begin(), values_.end());
}

std::string cNodeScript::describe() const {
    std::string s;
    // The tick count goes first for a step and last for a ramp, matching the argument order of
    // scriptStepAt and scriptRamp; a change here must be made in parseNodeScript too.
    auto list = [&](const char* name, bool withTicks) {
        s = name;
        if (withTicks && kind_ == Step) s += " " + std::to_string(ticks_);
        for (long long v : values_) s += " " + std::to_string(v);
        if (withTicks && kind_ == Ramp) s += " " + std::to_string(ticks_);
    };
    switch (kind_) {
    case Constant: list("const", false); break;
    case Sequence: list("seq", false); break;
    case Ramp: list("ramp", true); break;
    case Step: list("step", true); break;
    case Pattern: list("pattern", false); break;
    case Counting: list("count", false); break;
    case Function: s = "function"; break;
    }
    return s;
}

cNodeScript scriptConstant(long long value) {
    cNodeScript s;
    s.kind_ = cNodeScript::Constant;
    s.values_ = {value};
    return s;
}

cNodeScript scriptSequence(std::vector<long long> values) {
    if (values.empty()) throw std::invalid_argument("a sequence needs at least one value");
    cNodeScript s;
    s.kind_ = cNodeScript::Sequence;
    s.values_ = std::move(values);
    return s;
}

cNodeScript scriptRamp(long long from, long long to, long long ticks) {
    if (ticks <= 0) throw std::invalid_argument("a ramp takes at least one tick");
    cNodeScript s;
    s.kind_ = cNodeScript::Ramp;
    s.values_ = {from, to};
    s.ticks_ = ticks;
    return s;
}

cNodeScript scriptStepAt(long long tick, long long before, long long after) {
    cNodeScript s;
    s.kind_ = cNodeScript::Step;
    s.values_ = {before, after};
    s.ticks_ = tick;
    return s;
}

cNodeScript scriptPattern(std::vector<long long> values) {
    // valueAt takes t modulo the number of values, so an empty list would divide by zero.
    if (values.empty()) throw std::invalid_argument("a pattern needs at least one value");
    cNodeScript s;
    s.kind_ = cNodeScript::Pattern;
    s.values_ = std::move(values);
    return s;
}

cNodeScript scriptCounting(long long by) {
    cNodeScript s;
    s.kind_ = cNodeScript::Counting;
    s.values_ = {by};
    return s;
}

cNodeScript scriptFunction(std::function<long long(long long)> fn) {
    // Calling an empty std::function throws, so it is turned down here instead of on a later tick.
    if (!fn) throw std::invalid_argument("a function script needs a function");
    cNodeScript s;
    s.kind_ = cNodeScript::Function;
    s.fn_ = std::move(fn);
    return s;
}

namespace {

bool toNumber(const std::string& word, long long& out) {
    // strtoll would read an empty word as 0 and stop at its terminator, which the final check
    // would accept.
    if (word.empty()) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    // Base 0 takes the base from the prefix: "0x10" is 16 and "010" is 8.
    out = std::strtoll(word.c_str(), &end, 0);
    return *end == '\0' && errno == 0;
}

}  // namespace

// out changes only on success and error only on failure, so a caller keeps its earlier script when
// the words are bad.
bool parseNodeScript(const std::vector<std::string>& words, cNodeScript& out, std::string& error) {
    if (words.empty()) {
        error = "no script";
        return false;
    }
    std::vector<long long> n;
    for (std::size_t i = 1; i < words.size(); ++i) {
        long long v = 0;
        if (!toNumber(words[i], v)) {
            error = "not a number: " + words[i];
            return false;
        }
        n.push_back(v);
    }
    const std::string& kind = words[0];
    auto need = [&](std::size_t count) {
        if (n.size() == count) return true;
        error = kind + " takes " + std::to_string(count) + " numbers";
        return false;
    };
    try {
        if (kind == "const") {
            if (!need(1)) return false;
            out = scriptConstant(n[0]);
        } else if (kind == "seq" || kind == "pattern") {
            if (n.empty()) {
                error = kind + " takes at least one number";
                return false;
            }
            out = kind == "seq" ? scriptSequence(n) : scriptPattern(n);
        } else if (kind == "ramp") {
            if (!need(3)) return false;
            out = scriptRamp(n[0], n[1], n[2]);
        } else if (kind == "step") {
            if (!need(3)) return false;
            out = scriptStepAt(n[0], n[1], n[2]);
        } else if (kind == "count") {
            if (n.size() > 1) {
                error = "count takes at most one number";
                return false;
            }
            out = scriptCounting(n.empty() ? 1 : n[0]);
        } else {
            error = "unknown script: " + kind;
            return false;
        }
    } catch (const std::invalid_argument& e) {
        // Reached when the count of numbers is right but a value is not: "ramp 0 5 0" passes
        // need(3), then scriptRamp throws because of the zero ticks.
        error = e.what();
        return false;
    }
    return true;
}

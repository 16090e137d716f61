#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What drives one value of the emulated controller on every live tick. A
// script is a function of the ticks since it was set (0 the moment it is
// set, when its first value is stored at once) and of the value the node
// held then. Values are plain numbers: signed values are given as such and
// stored in the node's own width.
class cNodeScript {
public:
    enum eKind { Constant, Sequence, Ramp, Step, Pattern, Counting, Function };

    eKind kind() const { return kind_; }
    // The value t ticks after the script was set on a node that held `start`.
    long long valueAt(long long t, long long start) const;
    // Counting wraps in the node's width; every other kind must fit it.
    bool wraps() const { return kind_ == Counting; }
    // The least and greatest value the script can give (not for Counting
    // or Function).
    long long least() const;
    long long greatest() const;
    // "ramp 800 3000 50", for traffic dumps and the hand tool.
    std::string describe() const;

    friend cNodeScript scriptConstant(long long value);
    friend cNodeScript scriptSequence(std::vector<long long> values);
    friend cNodeScript scriptRamp(long long from, long long to, long long ticks);
    friend cNodeScript scriptStepAt(long long tick, long long before, long long after);
    friend cNodeScript scriptPattern(std::vector<long long> values);
    friend cNodeScript scriptCounting(long long by);
    friend cNodeScript scriptFunction(std::function<long long(long long t)> fn);

private:
    eKind kind_ = Constant;
    std::vector<long long> values_;
    long long ticks_ = 0;
    std::function<long long(long long)> fn_;
};

// The value, every tick.
cNodeScript scriptConstant(long long value);
// One value per tick from the first, then the last one holds.
cNodeScript scriptSequence(std::vector<long long> values);
// A straight line from `from` (tick 0) to `to` (tick `ticks`, > 0), rounded
// to whole numbers, then `to` holds.
cNodeScript scriptRamp(long long from, long long to, long long ticks);
// `before` until tick `tick`, `after` from it on.
cNodeScript scriptStepAt(long long tick, long long before, long long after);
// The values one per tick, over and over.
cNodeScript scriptPattern(std::vector<long long> values);
// The node's own value, plus `by` on every tick, wrapping in its width:
// counting numbers that mean nothing, for tests that only need values to
// change.
cNodeScript scriptCounting(long long by = 1);
// Any function of the tick.
cNodeScript scriptFunction(std::function<long long(long long t)> fn);

// Reads a script from words as the hand tool takes them: "const 5",
// "seq 1 2 3", "ramp 800 3000 50", "step 10 800 0", "pattern 5 41",
// "count [BY]". False with a reason on anything else.
bool parseNodeScript(const std::vector<std::string>& words, cNodeScript& out, std::string& error);

#pragma once

#include <array>
#include <optional>
#include <string>

// The rules of the diagnostics window's rail section tests, gas enable masks
// and injection-time corrections, on plain numbers.

// diagn.tests: 255 no test, 5 lambda test, 10 + N gas rail section N.
constexpr int noTest = 255;
constexpr int lambdaTest = 5;
constexpr int firstSectionTest = 10;

// The rail section (1-8) a test code tests; 0 for no section's test.
int sectionOfTest(int code);

// The test the controller goes on running after the program, as the
// diagnostics window knows it once the device daemon has stopped: the
// program's close says it in place of the user's asks of diagn.tests.
struct sTestAtEnd {
    // The test running (noTest: none); when not known, the one that ran
    // before its end was written.
    int code = noTest;
    // False: the end's write went out and its answer never came.
    bool known = true;
    bool operator==(const sTestAtEnd&) const = default;
};

// What one tick of the test timer stores in diagn.tests, given the selected
// test and the value the tree holds: a chosen test is requested on every
// tick (the controller's keep-alive) with one tick of 255 between two tests;
// no test writes 255 once.
struct sTestsStep {
    unsigned char value = noTest;
    bool request = false;
    bool operator==(const sTestsStep&) const = default;
};
sTestsStep nextTestsValue(int selected, unsigned char current);

// The engine counts as running above the threshold, not at it.
bool engineIsRunning(unsigned rpm, unsigned threshold);

// The gas and petrol enable masks (bit N - 1: rail section N) the window puts
// back whenever the engine starts or stops or the fuel changes: gas on every
// section only while the engine runs on gas (fuel state 2).
struct sMaskPair {
    unsigned char onGas = 0;
    unsigned char onPet = 0;
    bool operator==(const sMaskPair&) const = default;
};
sMaskPair defaultMasks(bool engineRunning, unsigned fuel);

// A correction box's text as a whole decimal number; none for an empty box
// or one without a number.
std::optional<int> correctionOf(const std::string& text);

// The corrections stored into the eight signed bytes: a number as its low
// 8 bits; a box without one leaves its byte as it is.
void storeCorrections(const std::array<std::optional<int>, 8>& values, signed char* elements);

// The position (0-based) whose value a clicked link box takes: the
// highest-numbered other ticked one; none when no other is ticked.
std::optional<int> linkSource(const std::array<bool, 8>& ticked, int clicked);

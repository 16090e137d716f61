/*
 * Decides, without touching window or controller, what the rail section tests, enable masks and
 * correction boxes should hold. The functions keep no state: the caller passes in the current
 * values and stores the results.
 */
#include "gui/diag/core/App_diag_injectors.h"

#include <charconv>

namespace {

constexpr unsigned gasFuelState = 2;

}  // namespace

// Changing from test 11 to 12 takes two steps: current 11 gives 255, then current 255 gives 12,
// which is requested again on each later tick.
sTestsStep nextTestsValue(int selected, unsigned char current) {
    if (selected == noTest) return current == noTest ? sTestsStep{noTest, false} : sTestsStep{noTest, true};
    if (current == static_cast<unsigned>(selected)) return {current, true};
    // Between two tests the controller first sees the end of the old one.
    if (current == noTest) return {static_cast<unsigned char>(selected), true};
    return {noTest, true};
}

int sectionOfTest(int code) {
    // Code 13 gives section 3; codes 5, 10 and 255 give -5, 0 and 245, all outside the range and
    // so 0.
    const int section = code - firstSectionTest;
    return section >= 1 && section <= 8 ? section : 0;
}

bool engineIsRunning(unsigned rpm, unsigned threshold) { return rpm > threshold; }

sMaskPair defaultMasks(bool engineRunning, unsigned fuel) {
    if (engineRunning && fuel == gasFuelState) return {0xFF, 0x00};
    return {0x00, 0xFF};
}

std::optional<int> correctionOf(const std::string& text) {
    int value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [end, error] = std::from_chars(first, last, value);
    // The whole text must be consumed: "12a", a leading space or plus sign, and a number too large
    // for int all give none.
    if (error != std::errc() || end != last || first == last) return std::nullopt;
    return value;
}

void storeCorrections(const std::array<std::optional<int>, 8>& values, signed char* elements) {
    for (int i = 0; i < 8; ++i) {
        // 200 is stored as the byte 0xC8, which reads back as -56; -3 stays -3.
        if (values[i]) elements[i] = static_cast<signed char>(static_cast<unsigned char>(*values[i] & 0xFF));
    }
}

std::optional<int> linkSource(const std::array<bool, 8>& ticked, int clicked) {
    std::optional<int> source;
    for (int i = 0; i < 8; ++i) {
        // The loop runs on after a match so that the highest index wins.
        if (i != clicked && ticked[i]) source = i;
    }
    return source;
}

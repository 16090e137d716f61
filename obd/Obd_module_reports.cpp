/*
 * Turns the texts of module reports into table indexes, display texts and numbers; the functions
 * keep no state and accept null.
 */
#include "obd/Obd_module_reports.h"

#include <charconv>
#include <cstring>
#include <iterator>

namespace {

// A name's position is the index handed to callers, so the order must stay and new names go at the
// end.
const char* const protocolNames[] = {
    "CAN ISO/DIS 15765-4 [11/250]",
    "CAN ISO/DIS 15765-4 [11/500]",
    "CAN ISO/DIS 15765-4 [29/250]",
    "CAN ISO/DIS 15765-4 [29/500]",
    "ISO 9141-2",
    "KW2 ISO/DIS 14230-4 [FAST]",
    "VPW ISO/DIS 11519-4",
    "PWM ISO/DIS 11519-4",
};

}  // namespace

int obdProtocolIndex(const char* name) {
    if (!name) return -1;
    for (std::size_t i = 0; i < std::size(protocolNames); ++i)
        if (std::strcmp(name, protocolNames[i]) == 0) return static_cast<int>(i);
    return -1;
}

std::string obdModuleVersionText(const char* text) {
    std::string version = text ? text : "";
    if (version.size() == 3) return std::string{version[0], '.', version[1], '.', version[2]};
    return version;
}

int obdModuleVersionNumber(const char* text) {
    if (!text) return 0;
    const char* first = text;
    const char* last = text + std::strlen(text);
    // from_chars takes a minus but no plus, so the plus is skipped here; the digit test refuses
    // "+-5", while "+12" gives 12.
    if (first != last && *first == '+') {
        ++first;
        if (first == last || *first < '0' || *first > '9') return 0;
    }
    int value = 0;
    auto [end, error] = std::from_chars(first, last, value, 10);
    if (error != std::errc() || end != last) return 0;
    return value;
}

/*
 * Orders serial ports, shortens a port text to a given width, and builds the controller label and
 * the flashing program's arguments. detectedPorts enumerates from the folder that systemTtyFolder
 * holds and sorts with portNameLess, which ranks names through portKey. fitPortText tries ever
 * shorter texts and takes the first that fits. The tty folder is the only state that changes here,
 * so setSystemTtyFolder affects only later calls of detectedPorts.
 */
#include "app/Gui_main_texts.h"

#include <algorithm>
#include <cctype>
#include <tuple>

#include "comm/Cm_io_comport.h"

namespace {

struct sPortKey {
    int family = 3;            // 0 ttyUSB, 1 ttyACM, 2 ttyS, 3 anything else
    unsigned long number = 0;  // the number behind the family's name
};

// "/dev/ttyACM1" gives family 1, number 1. A name with no number or with other characters behind
// it, such as "/dev/ttyS1a", keeps family 3 and number 0.
sPortKey portKey(const std::string& name) {
    static const char* const families[] = {"/dev/ttyUSB", "/dev/ttyACM", "/dev/ttyS"};
    sPortKey key;
    for (int f = 0; f < 3; ++f) {
        const std::string prefix = families[f];
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string rest = name.substr(prefix.size());
        // At most nine digits fit even a 32-bit unsigned long, and the size check above leaves at
        // least one character, so std::stoul cannot throw.
        if (rest.size() > 9 || !std::all_of(rest.begin(), rest.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
            continue;
        }
        key.family = f;
        key.number = std::stoul(rest);
        return key;
    }
    return key;
}

}  // namespace

bool portNameLess(std::string a, std::string b) {
    const sPortKey ka = portKey(a);
    const sPortKey kb = portKey(b);
    if (ka.family == 3 && kb.family == 3) return false;
    return std::tie(ka.family, ka.number) < std::tie(kb.family, kb.number);
}

// Returned by reference so that setSystemTtyFolder can assign through it. There is no lock around
// it.
static std::string& systemTtyFolder() {
    static std::string folder = "/sys/class/tty";
    return folder;
}

void setSystemTtyFolder(const std::string& folder) { systemTtyFolder() = folder; }

std::vector<std::string> detectedPorts() {
    std::vector<std::string> ports;
    cComPort::enumeratePortsFrom(systemTtyFolder(), ports);
    std::stable_sort(ports.begin(), ports.end(), portNameLess);
    return ports;
}

std::string portDisplayName(const std::string& path) {
    static const std::string devices = "/dev/";
    if (path.size() > devices.size() && path.compare(0, devices.size(), devices) == 0) return path.substr(devices.size());
    return path;
}

namespace {

const std::u32string ellipsis = U"\u2026";

// text with only its first and last characters, keep of them in all, and an
// ellipsis between.
std::u32string keepEnds(const std::u32string& text, std::size_t keep) {
    // An odd count gives the extra character to the front: 5 keeps three and two, 0 leaves the
    // ellipsis alone. Callers pass less than the text's length, so the two ends never overlap.
    const std::size_t left = (keep + 1) / 2;
    const std::size_t right = keep / 2;
    return text.substr(0, left) + ellipsis + text.substr(text.size() - right);
}

}  // namespace

std::u32string fitPortText(const std::u32string& before, const std::u32string& port, const std::u32string& after,
                           int width, const TextWidth& measure) {
    auto fits = [&](const std::u32string& text) { return measure(text) <= width; };
    const std::u32string whole = before + port + after;
    if (fits(whole)) return whole;

    const std::size_t slash = port.rfind(U'/');
    // The folder keeps its slash: "/dev/ttyUSB0" splits into "/dev/" and "ttyUSB0". Without a
    // slash it is empty and the first loop is skipped.
    const std::u32string folder = slash == std::u32string::npos ? std::u32string() : port.substr(0, slash + 1);
    const std::u32string name = port.substr(folder.size());
    // Testing before decrementing runs the unsigned count from size - 1 down to 0 without
    // wrapping. For "/dev/" it starts with "/d…v/" and ends with "…".
    for (std::size_t keep = folder.size(); keep-- > 0;) {
        const std::u32string text = before + keepEnds(folder, keep) + name + after;
        if (fits(text)) return text;
    }

    const std::u32string shortPort = folder.empty() ? name : ellipsis + name;
    for (std::size_t keep = before.size(); keep-- > 0;) {
        const std::u32string text = keepEnds(before, keep) + shortPort + after;
        if (fits(text)) return text;
    }

    // Not even the name fits: the shortest text above, elided in the middle.
    const std::u32string rest = (before.empty() ? std::u32string() : ellipsis) + shortPort + after;
    for (std::size_t keep = rest.size(); keep-- > 0;) {
        const std::u32string text = keepEnds(rest, keep);
        if (fits(text)) return text;
    }
    // Can still be wider than width: the caller gets an ellipsis rather than an empty text.
    return ellipsis;
}

std::string ecuTypeLabel(int modelSeries, unsigned variant, bool plus) {
    // Series 4, variant 2 and plus give "Morvane402S Plus".
    std::string label = "Morvane" + std::to_string(modelSeries) + "0" + std::to_string(variant) + "S";
    if (plus) label += " Plus";
    return label;
}

// Only the length is tested: "en" and a seven-character code come back unchanged.
std::string shortLanguageCode(const std::string& code) { return code.size() == 5 ? code.substr(0, 2) : code; }

std::vector<std::string> flasherArguments(const std::string& portName, const std::string& languageCode) {
    std::string lang = shortLanguageCode(languageCode);
    for (char& c : lang) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Each option is an element of its own and FlashBtnClick passes the list to QProcess, so a
    // port name needs no quoting. "pl_PL" ends up as "--lang=PL".
    return {"-m0", "--ecu=pemra4", "--port=" + portName, "--lang=" + lang};
}

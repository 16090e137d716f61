#include "app/Gui_main_texts.h"

#include <algorithm>
#include <cctype>
#include <tuple>

#include "comm/Cm_io_comport.h"

namespace {

struct sPortKey {
    int family = 3;            // 0 ttyS, 1 ttyACM, 2 ttyUSB, 3 anything else
    unsigned long number = 0;  // the number behind the family's name
};

sPortKey portKey(const std::string& name) {
    static const char* const families[] = {"/dev/ttyS", "/dev/ttyACM", "/dev/ttyUSB"};
    sPortKey key;
    for (int f = 0; f < 3; ++f) {
        const std::string prefix = families[f];
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string rest = name.substr(prefix.size());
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

sFirmwareVersionText firmwareVersionText(unsigned version) {
    sFirmwareVersionText t;
    std::string digits = std::to_string(version <= 1000000 ? version : version / 100);
    // Each point goes in at a position counted from the end, clamped to the start.
    auto insertPoint = [&](std::size_t fromEnd) {
        const std::size_t at = digits.size() > fromEnd ? digits.size() - fromEnd : 0;
        digits.insert(at, ".");
    };
    insertPoint(2);
    insertPoint(5);
    t.version = digits;
    t.release = std::to_string(version % 100);
    return t;
}

std::string ecuTypeLabel(int modelSeries, unsigned variant, bool plus) {
    std::string label = "Morvane" + std::to_string(modelSeries) + "0" + std::to_string(variant) + "S";
    if (plus) label += " Plus";
    return label;
}

std::string shortLanguageCode(const std::string& code) { return code.size() == 5 ? code.substr(0, 2) : code; }

std::vector<std::string> flasherArguments(const std::string& portName, const std::string& languageCode) {
    std::string lang = shortLanguageCode(languageCode);
    for (char& c : lang) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return {"-m0", "--ecu=pemra4", "--port=" + portName, "--lang=" + lang};
}

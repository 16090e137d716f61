/*
 * Turns nodes into distinct setting names, joins such names into the quoted list for a line's %1,
 * and fills the reflashed sentence with two firmware versions.
 */
#include "calib/Calib_run_line_texts.h"

#include <algorithm>

#include "app/core/App_asked_edits.h"
#include "app/core/App_firmware_version.h"
#include "platform/base/Msw_translation.h"

std::vector<std::string> settingNamesOf(const std::vector<const cElement*>& nodes) {
    std::vector<std::string> names;
    for (const cElement* node : nodes) {
        std::string name = settingNameOf(node);
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    }
    return names;
}

std::string settingsListText(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) {
        if (!out.empty()) out += ", ";
        out += quotedSetting(name);
    }
    return out;
}

std::string reflashedText(unsigned runFirmware, unsigned firmwareNow) {
    // The order counts: the run's firmware fills %1 and the present one %2, although the sentence
    // mentions %2 first.
    return i18n::filled(run_interruption_text::reflashed, {firmwareVersionName(runFirmware), firmwareVersionName(firmwareNow)});
}

/*
 * Limits the calibration coefficients, scales them to raw integers and stores them, and also
 * writes the smooth change-over level and the controller requests. Functions that write nodes in
 * place keep one order: lock, build cAskedLeaves, change the values, set any write requests, call
 * ask(), then unlockAndNotify. Tau goes through storeAndNotify instead, and filterTauText works on
 * text alone.
 */
#include "calib/Calib_form_coeffs.h"

#include <algorithm>

#include "calib/Calib_form_store.h"
#include "device/Dev_tarvos.h"

namespace {

constexpr unsigned milliMultiplierFirmware = 10900;

// Indexed by the level that is also stored as mode. The first two rows hold equal parameters, so
// only mode tells those levels apart.
const sHeatingLevel heatingLevels[] = {
    {5000, 30, 20, 2500},   // disabled
    {5000, 30, 20, 2500},   // weak
    {4000, 20, 20, 3500},   // middle
    {3000, 20, 20, 5000},   // high
};

}  // namespace

float clampK(float k) {
    if (k > 3.0f) return 3.0f;
    if (k < 0.1f) return 0.1f;
    return k;
}

unsigned short kRaw(float k, unsigned firmware) {
    const double scale = firmware >= milliMultiplierFirmware ? 1000.0 : 1024.0;
    // Clamping first keeps the product within unsigned short: a k of 5 becomes 3 and gives 3000,
    // or 3072 on the older scale.
    return static_cast<unsigned short>(static_cast<double>(clampK(k)) * scale);
}

float storeK(cDevTarvos& tree, float k) {
    k = clampK(k);
    if (tree.lock() != errOk) return k;
    cAskedLeaves asked(tree);
    *tree.calib.autoCalib.k.value() = kRaw(k, *tree.controller.softwareVer.value());
    asked.ask();
    tree.unlockAndNotify();
    // This is the clamped float, not the truncated raw read back: 0.11 is returned although raw
    // 109 is stored.
    return k;
}

float storeTau(cDevTarvos& tree, float tau) {
    tau = std::clamp(tau, -5.0f, 5.0f);
    // The limits of -5 and 5 keep the product within -5000..5000, which fits a short.
    storeAndNotify(tree, tree.calib.autoCalib.tau, static_cast<short>(static_cast<double>(tau) * 1000.0));
    return tau;
}

std::optional<sHeatingLevel> heatingLevel(int index) {
    if (index < 0 || index > 3) return std::nullopt;
    return heatingLevels[index];
}

void storeHeatingLevel(cDevTarvos& tree, int index) {
    const auto level = heatingLevel(index);
    if (!level) return;
    auto& adv = tree.calib.advanced;
    if (tree.lock() != errOk) return;
    cAskedLeaves asked(tree);
    *adv.mode.value() = static_cast<unsigned char>(index);
    *adv.phaseOneCycles.value() = level->phaseOneCycles;
    *adv.phaseTwoCycles.value() = level->phaseTwoCycles;
    *adv.period.value() = level->period;
    *adv.intensity.value() = level->intensity;
    // The casts give the list one element type, which the loop needs to deduce it from the braces.
    for (cElement* node : {static_cast<cElement*>(&adv.mode), static_cast<cElement*>(&adv.phaseOneCycles),
                           static_cast<cElement*>(&adv.phaseTwoCycles), static_cast<cElement*>(&adv.period),
                           static_cast<cElement*>(&adv.intensity)}) {
        node->setWriteRequest(1);
    }
    asked.ask();
    tree.unlockAndNotify();
}

sFilteredText filterTauText(std::u16string_view text, char16_t separator, int caret) {
    sFilteredText out;
    out.caret = caret;
    for (char16_t c : text) {
        if ((c >= u'0' && c <= u'9') || c == separator || c == u'-') {
            out.text += c;
        } else {
            --out.caret;
        }
    }
    // "1a2b" with the caret at 4 becomes "12" with the caret at 2; with the caret at 1 the count
    // reaches -1 and is raised to 0.
    if (out.caret < 0) out.caret = 0;
    return out;
}

void sendPetrolMemo(cDevTarvos& tree) {
    auto& control = tree.controller.control;
    if (tree.lock() != errOk) return;
    cAskedLeaves asked(tree);
    unsigned char& byte = *control.value();
    // Keeps the top bit and replaces the rest, so 0x85 becomes 0x82.
    byte = static_cast<unsigned char>((byte & 0x80) | petrolMemoCommand);
    control.setWriteRequest(1);
    asked.ask();
    tree.unlockAndNotify();
}

void requestInjOffsetRead(cDevTarvos& tree) {
    if (tree.lock() != errOk) return;
    // No value changes here, only the request flag; the notify that follows wakes the daemon to
    // serve it.
    tree.calib.injOffset.setReadRequest(1);
    tree.unlockAndNotify();
}

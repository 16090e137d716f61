#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "device/Dev_tarvos.h"
#include "files/Blowfish.h"
#include "files/Misc_vehicle_file.h"
#include "files/Misc_vehicle_keys.h"
#include "framework/Ds_element.h"

namespace vehicle_test {

// Every leaf's raw bytes, in tree order (a fresh tree has every node present).
inline std::vector<unsigned char> treeBytes(cDevTarvos& tree) {
    cElementList leaves;
    tree.getLeaves(leaves);
    std::vector<unsigned char> bytes;
    for (cElement* leaf : leaves) {
        std::vector<unsigned char> value(leaf->getSize());
        leaf->storeRaw(value.data());
        bytes.insert(bytes.end(), value.begin(), value.end());
    }
    return bytes;
}

// Random values in every leaf, then values the import would normalise made
// plain: passport texts of printable characters without blanks at the ends,
// non-zero times, a hardware version that passes the smooth change-over test.
inline void fillRandom(cDevTarvos& tree, unsigned seed, unsigned version) {
    std::mt19937 random(seed);
    cElementList leaves;
    tree.getLeaves(leaves);
    for (cElement* leaf : leaves) {
        std::vector<unsigned char> value(leaf->getSize());
        for (auto& b : value) b = static_cast<unsigned char>(random());
        leaf->loadRaw(value.data());
    }
    auto text = [&](unsigned char* field, unsigned n) {
        const unsigned length = random() % (n + 1);
        for (unsigned i = 0; i < n; ++i) field[i] = i < length ? static_cast<unsigned char>('!' + random() % 94) : 0;
    };
    text(tree.passport.make.value(), 10);
    text(tree.passport.model.value(), 20);
    text(tree.passport.vin.value(), 17);
    text(tree.passport.others.value(), 20);
    *tree.controller.softwareVer.value() = version;
    *tree.calib.changeOver.maxGasInjTime.value() |= 1;
    *tree.calib.changeOver.overlappingTime.value() |= 1;
    *tree.controller.hardwareVer.value() = 5 + random() % 200;
}

inline std::string text(const std::vector<unsigned char>& bytes) { return {bytes.begin(), bytes.end()}; }

inline std::vector<unsigned char> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The enciphered file of an INI text under a key.
inline std::vector<unsigned char> encipher(const std::string& ini, const std::string& key = "WOMBATFIDDLE") {
    TBlowfish cipher;
    sVehicleFileCipher keys;
    keys.key = key;
    return encipherVehicleText(ini, cipher, keys);
}

// A staged file of a text, whatever it holds.
inline sVehicleFile staged(const std::string& ini) {
    sVehicleFile file;
    stageVehicleFile(ini, file);
    return file;
}

}  // namespace vehicle_test

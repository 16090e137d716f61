/*
 * Checks the user's change-over choices and writes the accepted ones to the live tree. A single
 * value goes through storeAndNotify once the function's own hold has ended. The flag bit and the
 * pressure-off table are instead written in place under one hold, with cAskedLeaves built before
 * the change and ask() called after it, before the release. pressOffTable only converts texts and
 * never touches the tree.
 */
#include "calib/Calib_form_change_over.h"

#include "calib/Calib_form_numbers.h"
#include "calib/Calib_form_store.h"
#include "device/Dev_tarvos.h"

namespace {

constexpr unsigned unifiedFirmware = 1100000;
constexpr int minimumDistance = 5;   // degrees between change-back and change-over

}  // namespace

sTemperatureChoice chooseTemperature(cDevTarvos& tree, eTemperaturePair pair, bool petrolColumn, int value) {
    auto& co = tree.calib.changeOver;
    auto& on = pair == eTemperaturePair::Rail ? co.railTempOn : co.reducerTempOn;
    auto& off = pair == eTemperaturePair::Rail ? co.railTempOff : co.reducerTempOff;
    sTemperatureChoice choice;
    if (tree.lock() != errOk) return choice;
    const int onValue = *on.value();
    const int offValue = *off.value();
    tree.unlock();

    // Both are the values read before any store, so they also describe a refused choice.
    choice.limit = petrolColumn ? onValue : offValue;
    choice.current = petrolColumn ? offValue : onValue;
    // With 40 for change-over and 30 for change-back, the petrol column accepts 35 but not 36, and
    // the gas column accepts 35 but not 34.
    choice.accepted = petrolColumn ? value <= onValue - minimumDistance : value >= offValue + minimumDistance;
    if (choice.accepted) storeAndNotify(tree, petrolColumn ? off : on, value);
    return choice;
}

void setChangeOverFlag(cDevTarvos& tree, unsigned char flag, bool set) {
    auto& type = tree.calib.changeOver.typeOfChangeOver;
    if (tree.lock() != errOk) return;
    cAskedLeaves asked(tree);
    unsigned char& bits = *type.value();
    // Read and written under the same hold, so a change to another bit cannot be lost in between.
    // Clearing 0x02 in 0x07 leaves 0x05.
    bits = static_cast<unsigned char>(set ? bits | flag : bits & ~flag);
    asked.ask();
    tree.unlockAndNotify();
}

unsigned char packedOverlap(int gasToPetrol, int petrolToGas) {
    // 3 and -2 give 10 * 16 + 5 = 165. Each overlap fits its nibble from -7 to 8; a petrolToGas of
    // 9 would carry into the high one.
    return static_cast<unsigned char>((gasToPetrol + 7) * 16 + (petrolToGas + 7));
}

void storeOverlap(cDevTarvos& tree, int gasToPetrol, int petrolToGas) {
    auto& co = tree.calib.changeOver;
    if (tree.lock() != errOk) return;
    const unsigned firmware = *tree.controller.softwareVer.value();
    tree.unlock();
    if (firmware < unifiedFirmware) {
        storeAndNotify(tree, co.overlappingTime, packedOverlap(gasToPetrol, petrolToGas));
    } else {
        storeAndNotify(tree, co.petToGasOverlapTime, petrolToGas);
        storeAndNotify(tree, co.gasToPetOverlapTime, gasToPetrol);
    }
}

std::optional<std::array<unsigned char, 15>> pressOffTable(const std::array<std::string, 15>& texts, int& firstBad) {
    std::array<unsigned char, 15> table{};
    for (int i = 0; i < 15; ++i) {
        const auto value = wholeNumberIn(texts[i], 0, 255);
        if (!value) {
            // Set only on failure; on success the caller's firstBad keeps its old value.
            firstBad = i;
            return std::nullopt;
        }
        table[i] = static_cast<unsigned char>(*value);
    }
    return table;
}

void storePressOffTable(cDevTarvos& tree, const std::array<unsigned char, 15>& table) {
    auto& node = tree.calib.changeOver.pressOffTab;
    if (tree.lock() != errOk) return;
    cAskedLeaves asked(tree);
    for (int i = 0; i < 15; ++i) node.value()[i] = table[i];
    // One request covers the whole table, so it follows the loop that fills all fifteen entries.
    node.setWriteRequest(1);
    asked.ask();
    tree.unlockAndNotify();
}

/*
 * Converts between the injector nodes of the device tree and the check boxes and list positions
 * that show them. gasInjView only reads a snapshot, while the functions that change the tree pass
 * their node changes to configurationEdit as one lambda each.
 */
#include "gui/config/core/App_gas_inj_config.h"

#include "device/Dev_tarvos.h"
#include "gui/config/core/App_config_edits.h"

int coefficientItem(int raw) {
    // A signed byte also holds values such as 125, which have no list item. Within the range, -120
    // gives 0 and 120 gives 240.
    if (raw < coefficientMin || raw > coefficientMax) return -1;
    return raw - coefficientMin;
}

std::optional<signed char> coefficientOfItem(int item) {
    if (item < 0 || item >= coefficientItemCount) return std::nullopt;
    // The cast cannot overflow, because items 0 to 240 give -120 to 120.
    return static_cast<signed char>(item + coefficientMin);
}

unsigned char maskOfBoxes(const tInjectorBoxes& boxes) {
    unsigned mask = 0;
    for (std::size_t n = 0; n < boxes.size(); ++n) {
        // Boxes 0 and 2 set give 1 + 4 = 5, which boxesOfMask turns back into the same boxes.
        if (boxes[n]) mask |= 1u << n;
    }
    return static_cast<unsigned char>(mask);
}

tInjectorBoxes boxesOfMask(unsigned char mask) {
    tInjectorBoxes boxes{};
    for (std::size_t n = 0; n < boxes.size(); ++n) boxes[n] = (mask >> n) & 1u;
    return boxes;
}

sGasInjView gasInjView(const cDevTarvos& t) {
    const cInjector& inj = t.config.injector;
    sGasInjView v;
    v.onGas = boxesOfMask(*inj.enableMaskOnGas.constValue());
    v.onPetrol = boxesOfMask(*inj.enableMaskOnPet.constValue());
    const signed char* coefficients = inj.timeCompensation.constValue();
    // An element outside the range becomes -1. coefficientOfItem turns that into nothing, and
    // storeTimeCompensation then leaves the element untouched.
    for (std::size_t n = 0; n < v.coefficientItems.size(); ++n) v.coefficientItems[n] = coefficientItem(coefficients[n]);
    return v;
}

void requestEnableMaskReads(cDevTarvos& tree) {
    configurationEdit(tree, [&] {
        tree.config.injector.enableMaskOnPet.setReadRequest(1);
        tree.config.injector.enableMaskOnGas.setReadRequest(1);
    });
}

void storeEnableMask(cDevTarvos& tree, eInjectorColumn column, unsigned char mask) {
    cInjector& inj = tree.config.injector;
    // Bound by reference, so that the edit changes the tree's own node and not a copy.
    cVariable<unsigned char>& node = column == eInjectorColumn::onGas ? inj.enableMaskOnGas : inj.enableMaskOnPet;
    configurationEdit(tree, [&] {
        *node.value() = mask;
        node.setWriteRequest(1);
        node.setReadRequest(0);
    });
}

void storeTimeCompensation(cDevTarvos& tree, const std::array<std::optional<signed char>, 8>& coefficients) {
    configurationEdit(tree, [&] {
        signed char* elements = tree.config.injector.timeCompensation.value();
        for (std::size_t n = 0; n < coefficients.size(); ++n) {
            if (coefficients[n]) elements[n] = *coefficients[n];
        }
    });
}

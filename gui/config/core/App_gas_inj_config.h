#pragma once

#include <array>
#include <optional>

class cDevTarvos;

// The gas-injector window's rules: per-cylinder enable masks (bit n-1 is
// injector n) on gas and on petrol, and eight time-compensation
// coefficients chosen from -120..120. Plain functions over the tree; the
// window only copies their results into its controls.

using tInjectorBoxes = std::array<bool, 8>;

// The coefficient lists: item i shows i - 120.
inline constexpr int coefficientMin = -120;
inline constexpr int coefficientMax = 120;
inline constexpr int coefficientItemCount = coefficientMax - coefficientMin + 1;

// The list item of a raw coefficient; -1 (nothing selected) outside -120..120.
int coefficientItem(int raw);
// The coefficient an item stands for; nothing for no selection.
std::optional<signed char> coefficientOfItem(int item);

unsigned char maskOfBoxes(const tInjectorBoxes& boxes);
tInjectorBoxes boxesOfMask(unsigned char mask);

// What the window shows, from one tree snapshot.
struct sGasInjView {
    tInjectorBoxes onGas{};
    tInjectorBoxes onPetrol{};
    std::array<int, 8> coefficientItems{};   // -1: no item
};
sGasInjView gasInjView(const cDevTarvos& snapshot);

// The poll of Get mode: read requests of priority 1 on the petrol mask, then
// the gas mask, and the daemon woken.
void requestEnableMaskReads(cDevTarvos& tree);

enum class eInjectorColumn { onGas, onPetrol };
// A mask set by the user: stored with a write request of priority 1, a
// pending read of it dropped, the daemon woken.
void storeEnableMask(cDevTarvos& tree, eInjectorColumn column, unsigned char mask);

// The eight coefficients as the lists show them; a list without a selection
// keeps the tree's element. One edit, no write request: the daemon writes
// what differs from the controller.
void storeTimeCompensation(cDevTarvos& tree, const std::array<std::optional<signed char>, 8>& coefficients);

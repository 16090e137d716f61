#include "controller_emulator_tarvos.h"

#include "controller_emulator_reactions.h"
#include "controller_emulator_tree_memory.h"
#include "device/Dev_tarvos.h"

std::unique_ptr<cControllerEmulator> makeTarvosControllerEmulator(eMaVersion version, unsigned firmwareVersion,
                                                                  const std::function<void(cDevTarvos&)>& fill) {
    auto tree = std::make_unique<cDevTarvos>();
    if (fill) fill(*tree);
    auto emu = makeTreeControllerEmulator(std::move(tree), version, firmwareVersion);
    emu->attach<cControllerReactions>();
    return emu;
}

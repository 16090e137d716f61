/*
 * Forwards name and parent to cContainer; the header's initialisers build the leaves.
 */
#include "device/Dev_tarvos_display.h"

cDisplay::cDisplay(const std::string& name, cContainer* parent) : cContainer(name, parent) {}
cDisplay::~cDisplay() = default;

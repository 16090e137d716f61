/*
 * Forwards name and parent to cContainer; the header's initialisers build the leaves.
 */
#include "device/Dev_tarvos_controller.h"

cController::cController(const std::string& name, cContainer* parent) : cContainer(name, parent) {}
cController::~cController() = default;

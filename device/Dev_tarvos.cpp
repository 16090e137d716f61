/*
 * Keeps the tree's constructor and destructor, with all their member code, in one unit.
 */
#include "device/Dev_tarvos.h"

cDevTarvos::cDevTarvos() = default;
cDevTarvos::~cDevTarvos() = default;

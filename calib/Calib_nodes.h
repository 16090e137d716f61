#pragma once

#include <vector>

class cDevDaemon;
class cDevTarvos;
class cElement;

// The nodes a calibration run writes: the fuel switch, the masks, the
// multipliers, the injector and engine settings, the maps.
std::vector<cElement*> calibrationNodes(cDevTarvos& tree);

// Whether node is one of calibrationNodes, or lies below or above one: a
// refusal of it concerns a calibration's writes.
bool isCalibrationNode(cDevTarvos& tree, const cElement* node);

// Takes back what a calibration run asked to write and the device daemon has
// not sent yet: whatever answers next may be another controller. Its write
// requests go at once; with the daemon, values the run changed without a
// request go back to what the controller holds (a window may hear of a new
// pass only after its read took those nodes). Takes the tree's lock.
void withdrawCalibrationWrites(cDevTarvos& tree, cDevDaemon* daemon = nullptr);

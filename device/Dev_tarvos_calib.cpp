/*
 * The constructors only pass name and parent to cContainer; the child nodes are then built by the
 * header's member initializers, in the order they are declared there.
 */
#include "device/Dev_tarvos_calib.h"

cChangeOver::cChangeOver(const std::string& name, cContainer* parent) : cContainer(name, parent) {}
cChangeOver::~cChangeOver() = default;

cAutoCalib::cAutoCalib(const std::string& name, cContainer* parent) : cContainer(name, parent) {}
cAutoCalib::~cAutoCalib() = default;

cAdvanced::cAdvanced(const std::string& name, cContainer* parent) : cContainer(name, parent) {}
cAdvanced::~cAdvanced() = default;

cCalib::cCalib(const std::string& name, cContainer* parent) : cContainer(name, parent) {}
cCalib::~cCalib() = default;

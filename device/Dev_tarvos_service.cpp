/*
 * Constructs both containers by handing name and parent to cContainer; the header builds the
 * leaves.
 */
#include "device/Dev_tarvos_service.h"

cSimul::cSimul(const std::string& name, cContainer* parent) : cContainer(name, parent) {}
cSimul::~cSimul() = default;

cDebug::cDebug(const std::string& name, cContainer* parent) : cContainer(name, parent) {}
cDebug::~cDebug() = default;

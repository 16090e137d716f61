/*
 * Constructs the passport, algorithm and raw-value containers by handing name and parent to
 * cContainer; the header's initialisers then build their leaves.
 */
#include "device/Dev_tarvos_passport.h"

cPassport::cPassport(const std::string& name, cContainer* parent) : cContainer(name, parent) {}
cPassport::~cPassport() = default;

cAlgorithm::cAlgorithm(const std::string& name, cContainer* parent) : cContainer(name, parent) {}
cAlgorithm::~cAlgorithm() = default;

cRaw::cRaw(const std::string& name, cContainer* parent) : cContainer(name, parent) {}
cRaw::~cRaw() = default;

/*
 * Constructs the diagnostic containers by handing name and parent to cContainer; their leaves come
 * from initialisers in the header.
 */
#include "device/Dev_tarvos_diagn.h"

cDiagn::cDiagn(const std::string& name, cContainer* parent) : cContainer(name, parent) {}
cDiagn::~cDiagn() = default;

cEvents::cEvents(const std::string& name, cContainer* parent) : cContainer(name, parent) {}
cEvents::~cEvents() = default;

cDiagn2::cDiagn2(const std::string& name, cContainer* parent) : cContainer(name, parent) {}
cDiagn2::~cDiagn2() = default;

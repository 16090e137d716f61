/*
 * Selects the worker maker by controller type; types without their own branch get tarvo.
 */
#include "flasher/Fl_worker_factories.h"

#include "flasher/Fw_firmware_file.h"

namespace pyrelle {

const ControllerWorkerFactory& sWorkerFactories::forControllerType(int type) const {
    if (type == 2) return pemra2;
    if (type == 3) return pemra3;
    return tarvo;
}

}  // namespace pyrelle

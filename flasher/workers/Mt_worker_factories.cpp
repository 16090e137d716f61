// The makers of the program's workers, one per controller family, and the
// OBD module's driver object. Each family's worker registers its maker here.

#include "flasher/Fl_worker_factories.h"

namespace pyrelle {

sWorkerFactories pyrelleWorkerFactories() {
    sWorkerFactories factories;
    return factories;
}

cModuleDriver& pyrelleModuleDriver() {
    static cAbsentModuleDriver driver;
    return driver;
}

}  // namespace pyrelle

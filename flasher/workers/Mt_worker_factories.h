#pragma once

#include "flasher/Fl_worker_factories.h"
#include "flasher/workers/Wk_protocol_constants.h"

namespace pyrelle {

// The program's workers with the given bootloader constants (the program
// itself reads them from its settings file).
sWorkerFactories pyrelleWorkerFactories(const sBootloaderConstants& constants);

}  // namespace pyrelle

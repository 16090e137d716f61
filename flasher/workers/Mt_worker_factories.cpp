// The makers of the program's workers, one per controller family, and the
// OBD module's driver object. Each family's worker registers its maker here.

#include "flasher/Fl_settings.h"
#include "flasher/Fl_worker_factories.h"
#include "flasher/workers/Mt_worker_factories.h"
#include "flasher/workers/Mt_worker_pemra2.h"
#include "flasher/workers/Mt_worker_pemra3.h"
#include "flasher/workers/Mt_worker_tarvo.h"
#include "flasher/workers/Tools.h"

namespace pyrelle {

sWorkerFactories pyrelleWorkerFactories() {
    // Read once at start, as the cipher seeds are.
    return pyrelleWorkerFactories(bootloaderConstantsFromSettingsFile(flasherSettingsPath()));
}

sWorkerFactories pyrelleWorkerFactories(const sBootloaderConstants& constants) {
    sWorkerFactories factories;
    factories.pemra3 = [constants](sControllerRun& run) -> std::unique_ptr<cWorker> {
        return std::make_unique<nPemra3::cWorker>(std::move(run.port), run.text, run.window, constants);
    };
    factories.pemra2 = [constants](sControllerRun& run) -> std::unique_ptr<cWorker> {
        return std::make_unique<nPemra2::cWorker>(std::move(run.port), run.text, run.window, constants);
    };
    factories.tarvo = [constants](sControllerRun& run) -> std::unique_ptr<cWorker> {
        return std::make_unique<nTarvo::cWorker>(std::move(run.port), run.mode, run.text, run.window,
                                                 run.controllerType, run.password, run.speed, constants);
    };
    factories.zentro = [](const sModuleRun& run) -> std::unique_ptr<cWorker> {
        return std::make_unique<nZentro::cWorker>(run.portName, run.fileName, run.window);
    };
    return factories;
}

cModuleDriver& pyrelleModuleDriver() {
    return flasherObdModule();
}

}  // namespace pyrelle

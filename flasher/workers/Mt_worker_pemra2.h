#pragma once

#include "flasher/workers/Mt_worker_pemra.h"

namespace pyrelle::nPemra2 {

// Pemra2 controllers: 2400 baud, two synchronisations without confirmation,
// a pause before identify, the marker one page lower.
class cWorker : public cPemraWorker {
public:
    cWorker(std::unique_ptr<cComPort> port, TMemoryStream* stream, WindowHandle window,
            const sBootloaderConstants& constants = defaultBootloaderConstants())
        : cPemraWorker(kPemra2Family, constants, std::move(port), stream, window) {}
};

}  // namespace pyrelle::nPemra2

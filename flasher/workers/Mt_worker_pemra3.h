#pragma once

#include "flasher/workers/Mt_worker_pemra.h"

namespace pyrelle::nPemra3 {

// Pemra3 controllers: 9600 baud, one synchronisation with confirmation.
class cWorker : public cPemraWorker {
public:
    cWorker(std::unique_ptr<cComPort> port, TMemoryStream* stream, WindowHandle window,
            const sBootloaderConstants& constants = defaultBootloaderConstants())
        : cPemraWorker(kPemra3Family, constants, std::move(port), stream, window) {}
};

}  // namespace pyrelle::nPemra3

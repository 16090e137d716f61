#pragma once

#include <functional>
#include <memory>
#include <string>

#include "files/Misc_stream.h"
#include "flasher/Io_comport.h"
#include "flasher/Mt_worker.h"
#include "framework/Ipc_window_handle.h"

namespace pyrelle {

// What the main window hands the worker of a controller family.
struct sControllerRun {
    std::unique_ptr<cComPort> port;   // open with the family's line settings; the worker takes it
    TMemoryStream* text = nullptr;    // the deciphered firmware text, at its start (the window's)
    WindowHandle window = 0;
    int speed = 9600;                 // the programming speed of the menu (Tarvo only)
    std::string password;             // the controller password (Tarvo only)
    int controllerType = 0;           // the file's controller type (Tarvo only)
    unsigned char mode = 0;           // WorkerMode (Tarvo only)
};

// What the main window hands the OBD module's worker: no port, no text.
struct sModuleRun {
    std::string portName;   // the port box's text ("USB" or a serial port)
    std::string fileName;   // the module file, unread
    WindowHandle window = 0;
};

using ControllerWorkerFactory = std::function<std::unique_ptr<cWorker>(sControllerRun&)>;
using ModuleWorkerFactory = std::function<std::unique_ptr<cWorker>(const sModuleRun&)>;

// One maker per family. A maker that is not set, or that makes nothing,
// leaves the run failed with wrProgrammingError.
struct sWorkerFactories {
    ControllerWorkerFactory tarvo;    // controller types 0, 4 and 8, and the restart run
    ControllerWorkerFactory pemra2;   // type 2
    ControllerWorkerFactory pemra3;   // type 3
    ModuleWorkerFactory zentro;       // ".enc" files through the module driver

    const ControllerWorkerFactory& forControllerType(int type) const;
};

// The OBD module's driver as the program sees it: loaded once before the
// main window is made, asked whether it is there, unloaded at the end.
class cModuleDriver {
public:
    virtual ~cModuleDriver() = default;
    virtual bool load() = 0;
    virtual void unload() = 0;
    virtual bool isLoaded() const = 0;
};

// A driver that is never there.
class cAbsentModuleDriver : public cModuleDriver {
public:
    bool load() override { return false; }
    void unload() override {}
    bool isLoaded() const override { return false; }
};

// The program's own workers and module driver (flasher/workers/).
sWorkerFactories pyrelleWorkerFactories();
cModuleDriver& pyrelleModuleDriver();

}  // namespace pyrelle

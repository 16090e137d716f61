#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "flasher/Fl_worker_factories.h"
#include "framework/Ipc_window_handle.h"
#include "obd/Obd_zentrix_api.h"

// Pyrelle's side of the OBD module's driver library: it binds all nine entry
// points and only ever calls Zentrix_Update. (Karsolin has a module class of
// its own that opens the module; the two share nothing but the interface.)
namespace pyrelle {

class cObdModule : public cModuleDriver {
public:
    static constexpr const char* unavailable = "unavailable";

    cObdModule();
    ~cObdModule() override;
    cObdModule(const cObdModule&) = delete;
    cObdModule& operator=(const cObdModule&) = delete;

    // The folder the library is loaded from (the program's own by default).
    void setProgramFolder(const std::string& folder);

    bool load() override;
    // Waits for an update that is running before the library goes.
    void unload() override;
    bool isLoaded() const override;

    void setWindow(WindowHandle window);
    // The driver's code of Zentrix_Update; without a library no call is made
    // and the code is -1101 (a communication error).
    int update(const std::string& portName, const std::string& fileName);
    void freeModule();

    // The version of a library file from its name's ".so.a.b.c.d" suffix.
    static std::string fileVersion(const std::string& path);

    // The driver's callback; context is the module object.
    static void onModuleMessage(int32_t reserved, const ObdModuleMessage* message, void* context);

    std::string libraryVersion() const;
    std::string moduleVersion() const;
    signed char protocolIndex() const;
    int protocolCount() const;

    // The code update gives when no driver is loaded.
    static constexpr int kNoDriverCode = -1101;

private:
    void unloadLocked();
    void handle(const ObdModuleMessage& message);

    mutable std::mutex callMutex_;   // held while the driver runs an update, and to load or unload
    mutable std::mutex m_;           // the texts, the counters and the window
    std::string programFolder_;
    std::atomic<void*> library_{nullptr};
    ZentrixInitFn init_ = nullptr;
    ZentrixFreeFn free_ = nullptr;
    ZentrixConnectFn connect_ = nullptr;
    ZentrixDisconnectFn disconnect_ = nullptr;
    ZentrixPowertrainFn powertrain_ = nullptr;
    ZentrixFrozeFrameFn frozeFrame_ = nullptr;
    ZentrixDtcFn dtc_ = nullptr;
    ZentrixResetFn reset_ = nullptr;
    ZentrixUpdateFn update_ = nullptr;
    ZentrixHandle moduleHandle_ = 0;
    int protocolCount_ = 0;
    signed char protocolIndex_ = -1;
    std::string libraryVersion_ = unavailable;
    std::string moduleVersion_ = unavailable;
    WindowHandle window_ = 0;
};

// The program's one module object.
cObdModule& flasherObdModule();

namespace nZentro {

// Updates the OBD module through the driver: no port, no text.
class cWorker : public pyrelle::cWorker {
public:
    cWorker(const std::string& portName, const std::string& fileName, WindowHandle window,
            cObdModule& module = flasherObdModule());
    ~cWorker() override;

protected:
    void Execute() override;

private:
    std::string portName;
    std::string fileName;
    cObdModule& module_;
};

// The result of a driver code.
int resultOfDriverCode(int code);

}  // namespace nZentro
}  // namespace pyrelle

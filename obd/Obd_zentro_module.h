#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "obd/Obd_zentrix_api.h"

class cEvent;

// The program's handle on the OBD module's driver library, which lies in the
// program's folder. load() releases whatever was loaded, loads the library,
// binds its entry points and initialises it with the data folder of the
// language set by setLanguage(); unload() releases it. Only initialisation
// and release are ever called; the other entry points are bound so that a
// library lacking one of them is refused.
//
// load, unload and setLanguage run on the window thread. The library may
// report from any thread; the report members are guarded by their own lock.
class cObdModule {
public:
    cObdModule();
    ~cObdModule();
    cObdModule(const cObdModule&) = delete;
    cObdModule& operator=(const cObdModule&) = delete;

    // Stores the language whose data folder the next load() uses; it does not
    // reload. Only two lower-case letters make a loadable language.
    void setLanguage(const std::string& code);
    // true when the library was loaded, bound and Zentrix_Init gave a handle.
    // A zero handle leaves the library loaded without a handle.
    bool load();
    // Frees the module handle when there is one and releases the library.
    // Safe in any state.
    void unload();

    // The callback handed to the library; context is the cObdModule.
    static void onModuleMessage(std::int32_t reserved, const ObdModuleMessage* report, void* context) noexcept;
    // The file version of a library file, "unavailable" when it has none.
    static std::string fileVersion(const std::string& path);

    // The folder the library and the module's data are found in: the running
    // program's folder unless set otherwise.
    void setProgramFolder(const std::string& folder);
    const std::string& getProgramFolder() const { return programFolder_; }
    std::string libraryPath() const;
    std::string dataPath() const;

    bool isLoaded() const { return libraryHandle_ != nullptr; }
    ZentrixHandle getModuleHandle() const { return moduleHandle_; }
    const std::string& getLanguageFolder() const { return languageFolder_; }
    const std::string& getDllVersion() const { return dllVersion_; }
    std::string getModuleVersion() const;
    int getModuleVersionNumber() const;
    signed char getProtocolIndex() const;
    int getProtocolReportCount() const;

    static constexpr const char* unavailable = "unavailable";
    static constexpr const char* initOptions = "NOTHREAD ONLYFIRSTFROZEFRAME";

private:
    void handleReport(const ObdModuleMessage& report);

    ZentrixInitFn init_ = nullptr;
    ZentrixFreeFn free_ = nullptr;
    ZentrixConnectFn connect_ = nullptr;
    ZentrixDisconnectFn disconnect_ = nullptr;
    ZentrixPowertrainFn powertrain_ = nullptr;
    ZentrixFrozeFrameFn frozeFrame_ = nullptr;
    ZentrixDtcFn dtc_ = nullptr;
    ZentrixResetFn reset_ = nullptr;
    void* libraryHandle_ = nullptr;
    ZentrixHandle moduleHandle_ = 0;
    std::string dllVersion_;
    std::string languageFolder_;
    std::string programFolder_;

    // Written by the library's reports, from whatever thread it uses.
    mutable std::mutex reportMutex_;
    int protocolReportCount_ = 0;
    signed char protocolIndex_ = -1;
    std::string moduleVersion_;
    int moduleVersionNumber_ = 0;
};

// The one module object (created at start-up, deleted at shutdown) and the
// event handed to the library (created by the program entry, manual reset).
extern cObdModule* gObdModule;
extern cEvent* gObdEvent;

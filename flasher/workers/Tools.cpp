/*
 * Loads the OBD module's driver library, runs an update through it and turns the driver's messages
 * into window messages. The worker hands its window to cObdModule, calls update and maps the
 * returned code to a worker result, while the driver reports through onModuleMessage to handle.
 * callMutex_ keeps the library in place for the length of a driver call; m_ guards the texts,
 * counters and window for short moments. Where both are needed callMutex_ is taken first, and
 * handle must keep to m_, because update holds callMutex_ until the driver returns.
 */
#include "flasher/workers/Tools.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>

#include "flasher/Fl_forms.h"
#include "flasher/Mt_worker_messages.h"
#include "obd/Obd_module_reports.h"
#include "platform/base/Msw_user_folders.h"

namespace pyrelle {

namespace {

template <class Fn>
bool bind(void* library, const char* name, Fn& target) {
    target = reinterpret_cast<Fn>(::dlsym(library, name));
    return target != nullptr;
}

bool parseVersionSuffix(const std::string& text, unsigned (&parts)[4]) {
    std::size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return false;
        unsigned long value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            value = value * 10 + static_cast<unsigned long>(text[pos++] - '0');
            // Checked after each digit, so value cannot overflow however long the run of digits
            // is.
            if (value > 0xFFFF) return false;
        }
        parts[i] = static_cast<unsigned>(value);
        if (i < 3) {
            if (pos >= text.size() || text[pos] != '.') return false;
            ++pos;
        }
    }
    return pos == text.size();
}

}  // namespace

cObdModule::cObdModule() { unload(); }

cObdModule::~cObdModule() { unload(); }

void cObdModule::setProgramFolder(const std::string& folder) {
    std::lock_guard<std::mutex> g(m_);
    programFolder_ = folder;
}

// A library loaded earlier is dropped first, so a failed load leaves the module without a driver,
// not with the old one. unloadLocked is called because callMutex_ is already held and is not
// recursive.
bool cObdModule::load() {
    std::lock_guard<std::mutex> call(callMutex_);
    unloadLocked();
    std::string folder;
    {
        std::lock_guard<std::mutex> g(m_);
        folder = programFolder_.empty() ? programFolder() : programFolder_;
    }
    const std::string path = (std::filesystem::path(folder) / ZENTRIX_LIBRARY_FILE).string();
    // RTLD_NOW makes a library with unresolved symbols fail here instead of in the middle of an
    // update.
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    // Stored before binding, so that unloadLocked can close the library if an entry point is
    // missing.
    library_ = library;
    {
        std::lock_guard<std::mutex> g(m_);
        libraryVersion_ = fileVersion(path);
    }
    // In this order; a library lacking any of them is not used.
    const bool bound = bind(library, "Zentrix_Init", init_) && bind(library, "Zentrix_Connect", connect_) &&
                       bind(library, "Zentrix_Disconnect", disconnect_) &&
                       bind(library, "Zentrix_Powertrain", powertrain_) &&
                       bind(library, "Zentrix_FrozeFrame", frozeFrame_) && bind(library, "Zentrix_DTC", dtc_) &&
                       bind(library, "Zentrix_Reset", reset_) && bind(library, "Zentrix_Free", free_) &&
                       bind(library, "Zentrix_Update", update_);
    if (!bound) {
        unloadLocked();
        return false;
    }
    return true;
}

void cObdModule::unload() {
    std::lock_guard<std::mutex> call(callMutex_);
    unloadLocked();
}

// The caller must hold callMutex_. The handle is released before dlclose because free_ is code
// inside the library, and the pointers are cleared because they would no longer lead to loaded
// code. The protocol index and count keep their values.
void cObdModule::unloadLocked() {
    if (void* library = library_.exchange(nullptr)) {
        if (moduleHandle_ != 0 && free_) free_(moduleHandle_);
        moduleHandle_ = 0;
        ::dlclose(library);
    }
    init_ = nullptr;
    free_ = nullptr;
    connect_ = nullptr;
    disconnect_ = nullptr;
    powertrain_ = nullptr;
    frozeFrame_ = nullptr;
    dtc_ = nullptr;
    reset_ = nullptr;
    update_ = nullptr;
    std::lock_guard<std::mutex> g(m_);
    libraryVersion_ = unavailable;
    moduleVersion_ = unavailable;
}

// Reads the atomic without callMutex_, so it does not wait for a running update. The answer may be
// out of date at once, which is why update checks again under the lock.
bool cObdModule::isLoaded() const { return library_.load() != nullptr; }

void cObdModule::setWindow(WindowHandle window) {
    std::lock_guard<std::mutex> g(m_);
    window_ = window;
}

int cObdModule::update(const std::string& portName, const std::string& fileName) {
    // The library stays loaded until the driver has returned.
    std::lock_guard<std::mutex> call(callMutex_);
    if (!library_.load() || !update_) return kNoDriverCode;
    return update_(portName.c_str(), fileName.c_str(), &cObdModule::onModuleMessage, "", this);
}

void cObdModule::freeModule() {
    std::lock_guard<std::mutex> call(callMutex_);
    if (moduleHandle_ != 0 && free_) free_(moduleHandle_);
    moduleHandle_ = 0;
}

std::string cObdModule::fileVersion(const std::string& path) {
    // A Linux library carries its version in the name of the file its links
    // lead to: libZentrix.so.1.0.0.0.
    std::error_code error;
    const std::filesystem::path file = std::filesystem::canonical(path, error);
    if (error) return unavailable;
    const std::string name = file.filename().string();
    const std::size_t so = name.find(".so.");
    if (so == std::string::npos) return unavailable;
    unsigned parts[4];
    if (!parseVersionSuffix(name.substr(so + 4), parts)) return unavailable;
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) + "." +
           std::to_string(parts[3]);
}

// A static function can serve as a plain callback; the context that update passed, its own this,
// leads back to the object.
void cObdModule::onModuleMessage(int32_t, const ObdModuleMessage* message, void* context) {
    if (!message || !context) return;
    static_cast<cObdModule*>(context)->handle(*message);
}

void cObdModule::handle(const ObdModuleMessage& message) {
    switch (message.type) {
    case ZENTRIX_REPORT_PROGRESS: {
        const long long position = message.field1.number;
        const long long total = message.field2.number;
        // Without a total there is no percentage, and the divisions below need one that is not
        // zero.
        if (total == 0) return;
        WindowHandle window;
        {
            std::lock_guard<std::mutex> g(m_);
            window = window_;
        }
        // The first half of the driver's count is writing and the second verifying, each with its
        // own percentage. With a total of 200, position 50 is programming at 50 and position 150
        // is verifying at 50.
        const long long half = total / 2;
        int code = wsProgramming;
        long long percent = 0;
        if (half == 0) {
            // A total of 1 has no halves: the position over the total.
            percent = position * 100 / total;
        } else if (position < half) {
            percent = position * 100 / half;
        } else {
            code = wsVerifying;
            percent = (position - half) * 100 / half;
        }
        if (half == 0) percent = std::clamp(percent, 0LL, 100LL);
        postWindowMessage(window, {WM_WORKER_STATUS, code, static_cast<std::intptr_t>(percent), 0});
        return;
    }
    case ZENTRIX_REPORT_MODULE_VERSION: {
        {
            std::lock_guard<std::mutex> g(m_);
            moduleVersion_ = obdModuleVersionText(message.field2.text);
        }
        // Sent after m_ is released, since a form that reacts by calling moduleVersion needs that
        // lock.
        postToAllForms({WM_MODULE_BROADCAST, 2, 1, 0});
        return;
    }
    case ZENTRIX_REPORT_PROTOCOL: {
        const int index = obdProtocolIndex(message.field1.text);
        {
            std::lock_guard<std::mutex> g(m_);
            protocolIndex_ = static_cast<signed char>(index);
            // Goes up with each report, even if the index is the same as before, so a repeated
            // report can be noticed.
            ++protocolCount_;
        }
        postToAllForms({WM_MODULE_BROADCAST, 1, index, 0});
        return;
    }
    default:
        return;
    }
}

std::string cObdModule::libraryVersion() const {
    std::lock_guard<std::mutex> g(m_);
    return libraryVersion_;
}

std::string cObdModule::moduleVersion() const {
    std::lock_guard<std::mutex> g(m_);
    return moduleVersion_;
}

signed char cObdModule::protocolIndex() const {
    std::lock_guard<std::mutex> g(m_);
    return protocolIndex_;
}

int cObdModule::protocolCount() const {
    std::lock_guard<std::mutex> g(m_);
    return protocolCount_;
}

// Built on the first call and destroyed at program exit, when its destructor unloads the library.
cObdModule& flasherObdModule() {
    static cObdModule module;
    return module;
}

namespace nZentro {

// Codes outside -1108 to -1101 give wrOk, 0 among them. kNoDriverCode is -1101 and so becomes
// wrCommunication.
int resultOfDriverCode(int code) {
    if (code >= -1108 && code <= -1106) return wrInvalidFile;
    if (code == -1105) return wrCommunication;
    if (code == -1104) return wrFirmwareMismatch;
    if (code >= -1103 && code <= -1101) return wrCommunication;
    return wrOk;
}

cWorker::cWorker(const std::string& portName, const std::string& fileName, WindowHandle window, cObdModule& module)
    : pyrelle::cWorker(nullptr, nullptr, window), portName(portName), fileName(fileName), module_(module) {}

cWorker::~cWorker() { finish(); }

// The window is set before the update begins, so the first progress report already has its target.
// Once started, the update lasts until the driver returns; no stop request is looked at here.
void cWorker::Execute() {
    module_.setWindow(window);
    post(wsProgramming, 0);
    // A path typed without the driver must not reach a missing entry point.
    if (!module_.isLoaded()) {
        result = wrCommunication;
        return;
    }
    result = resultOfDriverCode(module_.update(portName, fileName));
    if (result == wrOk) post(wsDone, 0);
}

}  // namespace nZentro
}  // namespace pyrelle

/*
 * Loads the OBD driver library at run time, starts its module and keeps what the module reports.
 * load checks the language code, opens the library, binds its entry points and calls init_ with
 * this object as context. Reports then come in through onModuleMessage, are stored by handleReport
 * under reportMutex_ and go on as codes to gObdNotifyTarget. The report getters take the same
 * mutex, so other threads may call them. setLanguage and setProgramFolder only change the paths
 * that the next load uses.
 */
#include "obd/Obd_zentro_module.h"

#include <filesystem>
#include <system_error>

#include <dlfcn.h>

#include "framework/Ipc_daemon_messages.h"
#include "framework/Mt_event.h"
#include "obd/Obd_language_code.h"
#include "obd/Obd_module_reports.h"
#include "obd/Obd_notify_target.h"

cObdModule* gObdModule = nullptr;
cEvent* gObdEvent = nullptr;

namespace {

std::string runningProgramFolder() {
    std::error_code error;
    // When the link cannot be read, paths are relative to the working folder.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return ".";
    return exe.parent_path().string();
}

template <typename T>
bool bind(void* library, const char* name, T& target) {
    target = reinterpret_cast<T>(::dlsym(library, name));
    return target != nullptr;
}

// Up to four decimal parts of at most 16 bits each, missing parts 0.
bool parseVersionSuffix(const std::string& suffix, unsigned (&parts)[4]) {
    std::size_t count = 0;
    std::size_t pos = 0;
    for (;;) {
        std::size_t dot = suffix.find('.', pos);
        std::string part = suffix.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
        // Five digits at most keep value below 100000, so it cannot overflow before the 16-bit
        // test. The count test stops a fifth part before it is written, and "1..2" or a trailing
        // dot fails as an empty part.
        if (part.empty() || part.size() > 5 || count == 4) return false;
        unsigned value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (value > 0xFFFF) return false;
        parts[count++] = value;
        if (dot == std::string::npos) break;
        pos = dot + 1;
    }
    for (; count < 4; ++count) parts[count] = 0;
    return true;
}

}  // namespace

cObdModule::cObdModule() : programFolder_(runningProgramFolder()) { unload(); }

cObdModule::~cObdModule() { unload(); }

void cObdModule::setLanguage(const std::string& code) { languageFolder_ = code; }

void cObdModule::setProgramFolder(const std::string& folder) {
    // Trailing slashes go because the path methods add their own; a lone "/" stays.
    programFolder_ = folder;
    while (programFolder_.size() > 1 && programFolder_.back() == '/') programFolder_.pop_back();
}

std::string cObdModule::libraryPath() const { return programFolder_ + "/" + ZENTRIX_LIBRARY_FILE; }

std::string cObdModule::dataPath() const { return programFolder_ + "/obd/" + languageFolder_ + "/"; }

bool cObdModule::load() {
    // Runs before the checks, so even a refused language leaves the former library closed.
    unload();
    // The language names a folder: only a plain two-letter code may do that.
    if (!isPathLanguageCode(languageFolder_)) return false;

    const std::string path = libraryPath();
    // RTLD_NOW makes a library with unresolved functions fail here instead of at a later call.
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    // Stored before binding, so that unload can close the library when an entry point is missing.
    libraryHandle_ = library;
    dllVersion_ = fileVersion(path);

    // In this order; a library lacking any of them is not used.
    const bool bound = bind(library, "Zentrix_Init", init_) && bind(library, "Zentrix_Connect", connect_) &&
                       bind(library, "Zentrix_Disconnect", disconnect_) &&
                       bind(library, "Zentrix_Powertrain", powertrain_) &&
                       bind(library, "Zentrix_FrozeFrame", frozeFrame_) && bind(library, "Zentrix_DTC", dtc_) &&
                       bind(library, "Zentrix_Reset", reset_) && bind(library, "Zentrix_Free", free_);
    if (!bound) {
        unload();
        return false;
    }

    // Reset before init_, since the library may signal the event from then on.
    if (gObdEvent) gObdEvent->reset();
    const std::string data = dataPath();
    // The library keeps this as the context of its reports, so the object must not move while
    // loaded. A zero handle makes load fail but leaves the library open until the next unload.
    moduleHandle_ = init_(data.c_str(), &cObdModule::onModuleMessage, initOptions, this,
                          gObdEvent ? gObdEvent->descriptor() : -1);
    return moduleHandle_ != 0;
}

void cObdModule::unload() {
    if (libraryHandle_) {
        // The module is freed before dlclose, while its code is still mapped; the handle is 0 when
        // init_ failed or never ran.
        if (moduleHandle_ != 0 && free_) free_(moduleHandle_);
        moduleHandle_ = 0;
        ::dlclose(libraryHandle_);
        libraryHandle_ = nullptr;
    }
    dllVersion_ = unavailable;
    {
        // Taken only now, so that a report delivered while free_ runs can still get the mutex.
        std::lock_guard<std::mutex> guard(reportMutex_);
        moduleVersion_ = unavailable;
    }
    init_ = nullptr;
    free_ = nullptr;
    connect_ = nullptr;
    disconnect_ = nullptr;
    powertrain_ = nullptr;
    frozeFrame_ = nullptr;
    dtc_ = nullptr;
    reset_ = nullptr;
}

void cObdModule::onModuleMessage(std::int32_t, const ObdModuleMessage* report, void* context) noexcept {
    if (!context || !report) return;
    // The library is C: nothing may be thrown back into it.
    try {
        static_cast<cObdModule*>(context)->handleReport(*report);
    } catch (...) {
    }
}

void cObdModule::handleReport(const ObdModuleMessage& report) {
    switch (report.type) {
    case ZENTRIX_REPORT_MODULE_VERSION: {
        if (!report.field2.text || !report.field3.text) return;
        std::string version = obdModuleVersionText(report.field2.text);
        int number = obdModuleVersionNumber(report.field3.text);
        {
            std::lock_guard<std::mutex> guard(reportMutex_);
            moduleVersion_ = std::move(version);
            moduleVersionNumber_ = number;
        }
        // Called after the lock is released, so a target that reads a getter from its notify does
        // not deadlock on reportMutex_.
        gObdNotifyTarget.notify(dcObdModuleVersion, 1);
        break;
    }
    case ZENTRIX_REPORT_PROTOCOL: {
        if (!report.field1.text) return;
        // An unknown name gives -1, which is still stored, counted and passed on.
        const auto index = static_cast<signed char>(obdProtocolIndex(report.field1.text));
        {
            std::lock_guard<std::mutex> guard(reportMutex_);
            protocolIndex_ = index;
            ++protocolReportCount_;
        }
        gObdNotifyTarget.notify(dcObdProtocol, static_cast<std::intptr_t>(index));
        break;
    }
    default:
        break;
    }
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

std::string cObdModule::getModuleVersion() const {
    std::lock_guard<std::mutex> guard(reportMutex_);
    return moduleVersion_;
}

int cObdModule::getModuleVersionNumber() const {
    std::lock_guard<std::mutex> guard(reportMutex_);
    return moduleVersionNumber_;
}

signed char cObdModule::getProtocolIndex() const {
    std::lock_guard<std::mutex> guard(reportMutex_);
    return protocolIndex_;
}

int cObdModule::getProtocolReportCount() const {
    std::lock_guard<std::mutex> guard(reportMutex_);
    return protocolReportCount_;
}

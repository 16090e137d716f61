#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include <dlfcn.h>

#include "obd/Obd_zentrix_api.h"
#include "obd/standin/Obd_zentrix_standin_control.h"

// The tests' own reference to a stand-in driver library. dlopen of the same
// file gives the very object the module object loads, so the test can
// instruct it and read its calls; holding the reference also keeps the
// library's record across the module's unload.
class StandinLibrary {
public:
    // RTLD_NOW binds the symbols at load, so an unresolved function fails here and not at its
    // first call. Throws when the file cannot be loaded or lacks an entry.
    explicit StandinLibrary(const std::string& folder = KARSOLIN_PROGRAM_DIR)
        : handle_(::dlopen((folder + "/" + ZENTRIX_LIBRARY_FILE).c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (!handle_) throw std::runtime_error(std::string("stand-in not found: ") + ::dlerror());
        resolve(reset, "ZentrixStandin_reset");
        resolve(setInitHandle, "ZentrixStandin_setInitHandle");
        resolve(setUpdateCode, "ZentrixStandin_setUpdateCode");
        resolve(queueTextReport, "ZentrixStandin_queueTextReport");
        resolve(queueNumberReport, "ZentrixStandin_queueNumberReport");
        resolve(sendTextReport, "ZentrixStandin_sendTextReport");
        resolve(sendNumberReport, "ZentrixStandin_sendNumberReport");
        resolve(callCount, "ZentrixStandin_callCount");
        resolve(getCall, "ZentrixStandin_getCall");
        resolve(holdUpdate, "ZentrixStandin_holdUpdate");
        resolve(releaseUpdate, "ZentrixStandin_releaseUpdate");
        resolve(updatesHeld, "ZentrixStandin_updatesHeld");
        // Has to follow the resolve calls, as reset is null until then.
        reset();
    }
    ~StandinLibrary() {
        // Must precede dlclose, which may unmap the code behind the pointer.
        reset();
        ::dlclose(handle_);
    }
    // A copy would close the same handle a second time.
    StandinLibrary(const StandinLibrary&) = delete;
    StandinLibrary& operator=(const StandinLibrary&) = delete;

    std::vector<ZentrixStandinCall> calls() const {
        std::vector<ZentrixStandinCall> all(static_cast<std::size_t>(callCount()));
        for (std::size_t i = 0; i < all.size(); ++i) getCall(static_cast<int>(i), &all[i]);
        return all;
    }
    // Keeps the order of the calls, so a test can compare a whole sequence at once.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& c : calls()) names.emplace_back(c.entry);
        return names;
    }

    // decltype takes the signature from the control header without needing the function at link
    // time.
    decltype(&ZentrixStandin_reset) reset = nullptr;
    decltype(&ZentrixStandin_setInitHandle) setInitHandle = nullptr;
    decltype(&ZentrixStandin_setUpdateCode) setUpdateCode = nullptr;
    decltype(&ZentrixStandin_queueTextReport) queueTextReport = nullptr;
    decltype(&ZentrixStandin_queueNumberReport) queueNumberReport = nullptr;
    decltype(&ZentrixStandin_sendTextReport) sendTextReport = nullptr;
    decltype(&ZentrixStandin_sendNumberReport) sendNumberReport = nullptr;
    decltype(&ZentrixStandin_callCount) callCount = nullptr;
    decltype(&ZentrixStandin_getCall) getCall = nullptr;
    decltype(&ZentrixStandin_holdUpdate) holdUpdate = nullptr;
    decltype(&ZentrixStandin_releaseUpdate) releaseUpdate = nullptr;
    decltype(&ZentrixStandin_updatesHeld) updatesHeld = nullptr;

    // Whether the library file in folder is loaded in this process at all.
    static bool isInProcess(const std::string& folder) {
        // RTLD_NOLOAD finds a library only if it is already loaded, but still adds a reference,
        // hence the dlclose below.
        void* h = ::dlopen((folder + "/" + ZENTRIX_LIBRARY_FILE).c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!h) return false;
        ::dlclose(h);
        return true;
    }

private:
    template <typename T>
    void resolve(T& target, const char* name) {
        // T is deduced from the member passed in, so the cast matches its declaration.
        target = reinterpret_cast<T>(::dlsym(handle_, name));
        if (!target) throw std::runtime_error(std::string("stand-in lacks ") + name);
    }

    void* handle_;
};

/*
 * Plays scripted runs in place of real flashing workers. The factories record what the window
 * hands over, then build a worker from the next script; its Execute posts the statuses, waits if
 * told to, and ends with a result or an exception. The bytes read are shared with the test's
 * thread under a mutex, while the script queue and the run records have no lock.
 */
#include "flasher_test_worker.h"

#include <stdexcept>

using namespace pyrelle;

cScriptedWorker::cScriptedWorker(std::unique_ptr<cComPort> port, TMemoryStream* stream, WindowHandle window,
                                 sWorkerScript script)
    : cWorker(std::move(port), stream, window), script_(std::move(script)) {
    mode = script_.mode;
}

// Called here because Execute uses script_, read_ and the mutex, which are gone by the time the
// base destructor runs.
cScriptedWorker::~cScriptedWorker() { finish(); }

std::vector<std::uint8_t> cScriptedWorker::bytesRead() const {
    std::lock_guard<std::mutex> g(m_);
    return read_;
}

void cScriptedWorker::Execute() {
    for (const auto& [code, percent] : script_.statuses) post(static_cast<signed char>(code), percent);
    if (script_.waitOnPort && port) {
        while (!isStopRequested()) {
            if (script_.readsText && stream) {
                // The whole text, as a worker parses it: after its owner let
                // it go, the sanitizers see this read.
                std::vector<unsigned char> copy(stream->Size());
                // Back to the beginning on each pass, as the previous read moved the position.
                stream->Seek(0);
                stream->Read(copy);
                ++textReads_;
            }
            unsigned char b = 0;
            // A count of zero leads to another look at the stop request; a negative one ends the
            // wait, and the rest of the script still runs.
            const int n = port->read(&b, 1);
            if (n == 1) {
                std::lock_guard<std::mutex> g(m_);
                read_.push_back(b);
            } else if (n < 0) {
                break;
            }
        }
    }
    if (script_.waitForStop) {
        while (!sleepUnlessStopped(1000)) {
        }
    }
    // Thrown before the assignment below, so the script's result is not set.
    if (script_.throws) throw std::runtime_error("scripted failure");
    result = script_.result;
}

sWorkerScript cScriptedWorkers::next() {
    // Copied, not moved, so that the default can serve again.
    if (scripts_.empty()) return default_;
    sWorkerScript s = std::move(scripts_.front());
    scripts_.pop_front();
    return s;
}

std::unique_ptr<cWorker> cScriptedWorkers::makeController(sWorkerRunRecord::eFamily family, sControllerRun& run) {
    sWorkerRunRecord r;
    r.family = family;
    // The port's settings are taken down now, because the port is moved into the worker further
    // below.
    if (run.port) {
        r.portOpen = run.port->isOpen();
        r.portName = run.port->name();
        r.baudRate = run.port->baudRate();
        r.interval = run.port->readInterval();
        r.constant = run.port->totalConstant();
        r.multiplier = run.port->totalMultiplier();
        r.abortOnError = run.port->abortOnError();
    }
    if (run.text) r.text = run.text->bytes();
    r.speed = run.speed;
    r.password = run.password;
    r.controllerType = run.controllerType;
    r.mode = run.mode;
    r.window = run.window;
    runs_.push_back(r);
    // The run is already recorded by now, and no script is taken from the queue.
    if (makeNothing_) return nullptr;
    sWorkerScript script = next();
    // The Tarvo worker takes its mode from the window; the others have none.
    if (family == sWorkerRunRecord::eFamily::tarvo) script.mode = run.mode;
    auto worker = std::make_unique<cScriptedWorker>(std::move(run.port), run.text, run.window, std::move(script));
    // A bare pointer: the caller owns the worker, so forgetLatest has to follow its deletion.
    latest_ = worker.get();
    return worker;
}

sWorkerFactories cScriptedWorkers::factories() {
    using F = sWorkerRunRecord::eFamily;
    sWorkerFactories f;
    // The makers capture this, so they must not be called once this object is gone.
    f.tarvo = [this](sControllerRun& run) { return makeController(F::tarvo, run); };
    f.pemra2 = [this](sControllerRun& run) { return makeController(F::pemra2, run); };
    f.pemra3 = [this](sControllerRun& run) { return makeController(F::pemra3, run); };
    f.zentro = [this](const sModuleRun& run) -> std::unique_ptr<cWorker> {
        sWorkerRunRecord r;
        r.family = F::zentro;
        r.modulePortName = run.portName;
        r.moduleFileName = run.fileName;
        r.window = run.window;
        runs_.push_back(r);
        if (makeNothing_) return nullptr;
        auto worker = std::make_unique<cScriptedWorker>(nullptr, nullptr, run.window, next());
        latest_ = worker.get();
        return worker;
    };
    return f;
}

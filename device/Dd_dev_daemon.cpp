// The device daemon: construction, the operations other threads call, and
// the connection pass up to the idle loop.

#include "device/Dd_dev_daemon.h"

#include "device/Dd_write_ledger.h"

#include "comm/Cm_io_comport.h"
#include "comm/Cm_ma_layer.h"
#include "device/Dev_tarvos.h"
#include "device/Dev_velmora.h"
#include "framework/Bs_result.h"
#include "framework/Dm_tree_map.h"
#include "framework/Ipc_daemon_messages.h"
#include "framework/Mt_event.h"
#include "framework/Mt_mutex.h"

cDevDaemon* gDevDaemon = nullptr;

namespace {

// Waits for the state mutex: the daemon's own steps and other threads.
constexpr int kStateWaitMs = 100;
// The same inside the password wait.
constexpr int kPasswordStateWaitMs = 200;
// Longest single wait of the password loop; its events end it at once.
constexpr int kPasswordWaitMs = 1000;
constexpr int kIdentifyAttempts = 3;

// Firmware from which the controller's serial speed is checked.
constexpr unsigned kSpeedCheckFirmware = 1101336;
// Firmware above which the maps and the change-over travel on their own.
constexpr unsigned kSeparateMapsFirmware = 1100000;
// Firmware from which the sensor-emulation byte means something to the
// capabilities.
constexpr unsigned kSensorEmulationFirmware = 1200000;

// Result of a daemon whose connection attempt failed.
constexpr int kConnectFailedResult = 3;

// Overwrites a secret text in place, also the spare room of its buffer,
// before it is emptied.
void wipeText(std::string& text) {
    text.resize(text.capacity());   // the spare room becomes zeros
    volatile char* p = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

// Results after which the pass starts again from the identification.
bool restartsPass(int r) { return r == errTimeout || r == errBadReply || r == errPasswordRequired; }

// The controller's serial-speed codes.
int speedOfCode(unsigned char code) {
    switch (code) {
    case 1: return 2400;
    case 2: return 4800;
    case 4: return 19200;
    case 5: return 38400;
    default: return 9600;   // 3, and 0 or anything unknown
    }
}

int codeOfSpeed(int rate) {
    switch (rate) {
    case 2400: return 1;
    case 4800: return 2;
    case 19200: return 4;
    case 38400: return 5;
    default: return 3;
    }
}

bool isSupportedSpeed(int rate) {
    return rate == 2400 || rate == 4800 || rate == 9600 || rate == 19200 || rate == 38400;
}

}  // namespace

cDevDaemon::cDevDaemon(cRoot* tree, cTreeMap* map, cMemAccessLayer* protocol)
    : tree_(tree),
      map_(map),
      protocol_(protocol),
      stateMutex_(new cMutex(false)),
      randomPasswordEvent_(new cEvent(false, false)),
      passwordEvent_(new cEvent(false, false)),
      device_(dynamic_cast<cDevTarvos*>(tree)) {
    // The tree outlives its daemons: what was notified before this one was
    // for the daemon before it, and only later notifications wait for a phase.
    if (tree_) notificationsTaken_ = notificationsWritten_ = tree_->notifications();
}

cDevDaemon::~cDevDaemon() {
    // The thread uses everything below: it must be over first.
    finish();
    cDevDaemon::cleanup();
}

void cDevDaemon::cleanup() {
    wipeText(passwordText_);
    wipeText(randomPasswordText_);
    if (!owns) return;
    delete passwordEvent_;
    passwordEvent_ = nullptr;
    delete randomPasswordEvent_;
    randomPasswordEvent_ = nullptr;
    delete stateMutex_;
    stateMutex_ = nullptr;
    delete map_;
    map_ = nullptr;
    delete protocol_;   // with the framing layer and the port
    protocol_ = nullptr;
}

int cDevDaemon::setBaudRate(int rate) {
    if (!isSupportedSpeed(rate)) return errBadArgument;
    baudRate_ = rate;
    return errOk;
}

// ---- operations for other threads ----

int cDevDaemon::lockState(const int& ms) {
    if (!stateMutex_) return errBadArgument;
    return stateMutex_->lock(ms);
}

bool cDevDaemon::isReady() {
    // A daemon whose thread is over serves nobody, whatever its last read did.
    if (ended_.load() || isTerminated()) return false;
    if (lockState(kStateWaitMs) != errOk) return false;
    const bool ready = ready_;
    stateMutex_->unlock();
    return ready;
}

void cDevDaemon::setWriteThreshold(const int& priority) {
    if (lockState(kStateWaitMs) != errOk) return;
    writeThreshold_ = priority;
    stateMutex_->unlock();
}

void cDevDaemon::setReadThreshold(const int& priority) {
    if (lockState(kStateWaitMs) != errOk) return;
    readThreshold_ = priority;
    stateMutex_->unlock();
}

int cDevDaemon::getWriteThreshold() {
    if (lockState(kStateWaitMs) != errOk) return 1;
    const int threshold = writeThreshold_;
    stateMutex_->unlock();
    return threshold;
}

int cDevDaemon::getReadThreshold() {
    if (lockState(kStateWaitMs) != errOk) return 1;
    const int threshold = readThreshold_;
    stateMutex_->unlock();
    return threshold;
}

int cDevDaemon::submitPassword(const std::string& text) {
    if (!passwordEvent_ || lockState(kStateWaitMs) != errOk) return 1;
    wipeText(passwordText_);
    passwordText_ = text;
    stateMutex_->unlock();
    return passwordEvent_->set() ? 0 : 1;
}

int cDevDaemon::requestRandomPassword() {
    if (!randomPasswordEvent_) return 1;
    return randomPasswordEvent_->set() ? 0 : 1;
}

int cDevDaemon::getRandomPassword(std::string& out) {
    if (lockState(kStateWaitMs) != errOk) return 1;
    out = randomPasswordText_;
    wipeText(randomPasswordText_);
    stateMutex_->unlock();
    return 0;
}

// ---- the thread ----

int cDevDaemon::waitOrStop(cEvent* event, const int& ms) {
    if (!event) return errBadArgument;
    cEvent* events[2] = {event, stopEvent()};
    return cEvent::waitAny(events, stopEvent() ? 2 : 1, ms);
}

int cDevDaemon::work() {
    int r;
    try {
        r = runPasses();
    } catch (...) {
        r = errSystem;
    }
    const bool imageMirrors = ready_;
    if (lockState(kStateWaitMs) == errOk) {
        ready_ = false;
        wipeText(passwordText_);
        wipeText(randomPasswordText_);
        stateMutex_->unlock();
    }
    // Nothing answers a daemon that has ended.
    searchGate_->noAnswer();
    abandonAskedWrites(imageMirrors);
    ended_ = true;
    return r;
}

void cDevDaemon::abandonAskedWrites(bool imageMirrors) {
    if (!ledger_) return;
    bool settled = false;
    if (imageMirrors && tree_->lock() == errOk) {
        settled = ledger_->abandonAll(eNotWrittenCause::lineLost, heldImage());
        tree_->unlock();
    } else {
        settled = ledger_->abandonAll(eNotWrittenCause::lineLost);
    }
    if (settled) notify(dcWriteOutcome, 0);
}

int cDevDaemon::startPass() {
    // What waited to be written, or was on its way, is lost with the pass.
    abandonAskedWrites(ready_);
    // The pass's initial read reads every setting.
    settingsReadWanted_ = false;
    if (tree_->lock() != errOk) return errSystem;
    tree_->setWriteRequest(0);
    tree_->setReadRequest(0);
    tree_->unlock();
    passwordEvent_->reset();
    randomPasswordEvent_->reset();
    setWriteThreshold(100);
    setReadThreshold(100);
    return errOk;
}

// Up to three identification attempts: 0 when identified, when the
// controller wants the password (passwordWanted) or when a stop came;
// otherwise the thread's result.
int cDevDaemon::identification(bool& passwordWanted) {
    passwordWanted = false;
    for (int attempt = 0; attempt < kIdentifyAttempts; ++attempt) {
        if (isStopRequested()) return errOk;
        const int r = identify();
        if (r == errOk) return errOk;
        if (r == errPasswordRequired) {
            passwordWanted = true;
            return errOk;
        }
        if (r == errRefused) {
            notify(dcConnectFailed, errRefused);
            return kConnectFailedResult;
        }
        if (r == errBadArgument || r == errSystem) return r;
        // Unanswered (or the state mutex was busy): try again at once.
    }
    notify(dcConnectFailed, 0);
    return kConnectFailedResult;
}

int cDevDaemon::runPasses() {
    if (!tree_ || !device_ || !map_ || !protocol_ || !stateMutex_ || !passwordEvent_ || !randomPasswordEvent_) {
        return errBadArgument;
    }
    // Idle below normal, raised to time-critical for each transaction by the
    // port; where that raise is refused, idling lower could never be undone.
    setPriority(restingPriority(1, cComPort::kTimeCriticalPriority, sPriorityRights::ofCallingThread()));
    for (;;) {
        if (isStopRequested()) return errOk;
        int r = startPass();
        if (r != errOk) return r;

        bool passwordWanted = false;
        r = identification(passwordWanted);
        if (r != errOk) return r;
        if (isStopRequested()) return errOk;
        if (passwordWanted) {
            if (waitForPassword() == errOk) notify(dcIdentified, 0);
            continue;
        }
        notify(dcIdentified, 0);

        bool changed = false;
        r = negotiateBaudRate(changed);
        if (changed) {
            notify(dcBaudRateChanged, r);
            return errOk;
        }
        if (restartsPass(r)) continue;
        if (r == errRefused) {
            notify(dcConnectFailed, errRefused);
            return errRefused;
        }
        if (r != errOk) return r;
        // Stopped before the tree was read: nothing to report as read.
        if (isStopRequested()) return errOk;

        notify(dcInitialReadStarted, 0);
        r = initialRead();
        updateCapabilities();
        notify(dcInitialReadDone, r);
        if (restartsPass(r)) continue;
        if (r == errRefused) {
            notify(dcConnectFailed, errRefused);
            return errRefused;
        }
        if (r != errOk) return r;

        idleCount_ = 0;
        noteTraffic();
        while (!isStopRequested()) {
            r = idleStep();
            if (r != errOk) break;
        }
        if (r == errOk) return errOk;   // stopped
        if (restartsPass(r)) continue;
        return r;
    }
}

int cDevDaemon::identify() {
    softwareVersion_ = 0;
    int r = lockState(kStateWaitMs);
    if (r != errOk) {
        notify(dcIdentified, r);
        return r;
    }
    ready_ = false;
    stateMutex_->unlock();

    notify(dcIdentifying, 0);
    unsigned version = 0;
    r = protocol_->readSoftwareVersion(version);
    noteTraffic();
    if (r == errOk || r == errPasswordRequired) {
        // An answer: a load that holds the search ends before the answer
        // reaches the tree. Stopped meanwhile, the answer goes unused.
        if (!searchGate_->admitAnswer([this] { return isStopRequested(); })) return r;
    } else {
        searchGate_->noAnswer();
    }
    if (r == errPasswordRequired) {
        notify(dcIdentified, r);
        return r;
    }
    if (r == errOk) {
        softwareVersion_ = version;
        if (tree_->lock() != errOk) {
            notify(dcIdentified, errSystem);
            return errSystem;
        }
        tree_->setByteOrder(protocol_->isDeviceLittleEndian(), hostIsLittleEndian());
        tree_->setVersion(version);
        // The image takes this firmware's layout and the tree's values.
        const int built = map_->build();
        if (built == errOk) map_->storeAll();
        tree_->unlock();
        notify(dcIdentified, built);
        return built;
    }
    if (r == errBadArgument || r == errSystem) notify(dcIdentified, r);
    return r;
}

int cDevDaemon::waitForPassword() {
    for (;;) {
        if (isStopRequested()) return errPasswordRequired;

        // One wait for whichever comes first, so that the thread sleeps while
        // the user types; a password goes before a key request made with it.
        cEvent* events[3] = {passwordEvent_, randomPasswordEvent_, stopEvent()};
        const int w = cEvent::waitAny(events, stopEvent() ? 3 : 2, kPasswordWaitMs);
        if (w == 2) return errPasswordRequired;   // stop
        if (w == errSystem) return w;
        if (w == 0) {
            const int r = lockState(kPasswordStateWaitMs);
            if (r != errOk) return r;
            std::string password = passwordText_;
            wipeText(passwordText_);
            stateMutex_->unlock();
            const int sent = protocol_->sendPassword(password);
            wipeText(password);
            noteTraffic();
            return sent;
        }
        if (w != 1) continue;   // nothing yet

        std::string key;
        int r = protocol_->requestRandomPassword(key);
        noteTraffic();
        if (r == errOk) r = lockState(kPasswordStateWaitMs);
        if (r != errOk) {
            wipeText(key);
            notify(dcRandomPasswordDone, r);
            return r;
        }
        wipeText(randomPasswordText_);
        randomPasswordText_ = key;
        stateMutex_->unlock();
        wipeText(key);
        notify(dcRandomPasswordDone, 0);
    }
}

int cDevDaemon::negotiateBaudRate(bool& changed) {
    changed = false;
    setReadThreshold(100);
    if (softwareVersion_ < kSpeedCheckFirmware) return errOk;

    auto& node = device_->controller.sciBaudrate;
    if (tree_->lock() != errOk) return errSystem;
    node.setReadRequest(101);
    tree_->unlock();
    int r = readPending();
    if (r != errOk) return r;
    if (isStopRequested()) return errOk;   // the read may not have happened

    if (tree_->lock() != errOk) return errSystem;
    const unsigned char code = *node.value();
    tree_->unlock();
    if (speedOfCode(code) == baudRate_) return errOk;

    if (!isSupportedSpeed(baudRate_)) baudRate_ = 9600;
    if (tree_->lock() != errOk) return errSystem;
    *node.value() = static_cast<unsigned char>(codeOfSpeed(baudRate_));
    node.setWriteRequest(101);
    tree_->unlock();
    int written = 0;
    r = writePending(&written);
    // Only a write the controller acknowledged changed its speed. One that
    // refuses the code keeps the speed this line talks at, and the pass goes
    // on at it.
    changed = r == errOk && written > 0;
    return r;
}

int cDevDaemon::initialRead() {
    setReadThreshold(100);
    setWriteThreshold(100);

    if (tree_->lock() != errOk) return errSystem;
    // Pending edits and reads go: the read replaces the tree's values anyway.
    device_->setReadRequest(0);
    device_->setWriteRequest(0);
    markTreeForReading();
    tree_->unlock();

    const int r = readPending();
    // Edits a window took back while the tree was being read: the tree now
    // holds what this controller has, so they go back to that. Asked values
    // the read replaced were never written.
    bool settled = false;
    if (r == errOk && tree_->lock() == errOk) {
        applyWithdrawnEdits();
        settled = ledger_ && ledger_->settleAfterInitialRead();
        if (ledger_) ledger_->heldValues().initialReadDone(heldImage());
        tree_->unlock();
    }
    if (settled) notify(dcWriteOutcome, 0);

    const int w = lockState(kStateWaitMs);
    if (w != errOk) {
        notify(dcIdentified, w);
        return w;
    }
    ready_ = true;
    stateMutex_->unlock();
    setReadThreshold(1);
    return r;
}

void cDevDaemon::markTreeForReading() {
    cDevTarvos& t = *device_;
    // Later settings override earlier ones on the same leaves.
    t.config.setReadRequest(100);
    t.config.engine.setReadRequest(101);
    t.config.injector.injCharacteristic.setReadRequest(102);
    t.calib.setReadRequest(100);
    if (softwareVersion_ > kSeparateMapsFirmware) {
        t.calib.userMap.setReadRequest(101);
        t.calib.psiMap.setReadRequest(102);
        t.calib.changeOver.setReadRequest(103);
    }
    t.controller.setReadRequest(101);
    t.controller.passwd.setReadRequest(0);
    t.controller.passwdCmp.setReadRequest(0);
    t.display.setReadRequest(100);
    t.diagn.events.setReadRequest(100);
    t.diagn2.events.mode.setReadRequest(100);
    t.diagn2.events.index.setReadRequest(100);
    t.diagn2.events.mask.setReadRequest(100);
    t.passport.setReadRequest(104);
}

int cDevDaemon::readSettingsAgain() {
    if (!isReady()) return errBadArgument;
    settingsReadWanted_ = true;
    tree_->changeEvent()->set();
    return errOk;
}

void cDevDaemon::updateCapabilities() {
    if (tree_->lock() != errOk) return;
    const cController& c = device_->controller;
    const unsigned softwareVer = *c.softwareVer.constValue();
    const unsigned char id = *c.id.constValue();
    const unsigned char sensorEmulation =
        softwareVer < kSensorEmulationFirmware ? 0 : *device_->config.engine.sensorEmulation.constValue();
    const unsigned char hardwareVer = *c.hardwareVer.constValue();
    tree_->unlock();
    if (gVelmora) gVelmora->update(softwareVer, id, sensorEmulation, hardwareVer);
}

#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "controller_emulator_memory.h"
#include "controller_emulator_model.h"
#include "controller_emulator_script.h"
#include "inheriting_mutex.h"
#include "pty_number_hold.h"

// One scripted fault. Faults wait in a queue and each applies to the next
// request that would be answered (well-formed, in the emulator's version).
struct sEmulatorFault {
    enum eKind {
        Silence,        // no reply for `count` requests
        CorruptCrc,     // the reply's check value is wrong
        CutOff,         // only the first `keep` bytes of the reply frame (default: half)
        WrongEcho,      // a read reply echoes another address
        Noise,          // `noise` bytes go out before the reply frame
        Delay,          // the reply goes out after `delayMs`
        PreviousReply,  // the reply given to the previous request is sent again
        CloseLine,      // the line is closed instead of replying
        Replace,        // `bytes` go out in place of the reply frame
        Drop,           // a pulled plug: `count` requests never reach the controller, nothing comes back
    };
    eKind kind = Silence;
    int count = 1;
    unsigned keep = 0;
    int delayMs = 0;
    std::vector<std::uint8_t> noise;
    std::vector<std::uint8_t> bytes;
    // The fault waits for a write request and begins with it; reads before
    // it are answered. With writeTo, only a write of the node at that path
    // begins it.
    bool fromWrite = false;
    std::string writeTo;
    // Drop with fromWrite: this many write requests are answered first.
    int passWrites = 0;
};

// One frame the emulator received, with what it did about it.
struct sEmulatorRequest {
    std::chrono::steady_clock::time_point receivedAt;
    std::vector<std::uint8_t> frame;    // as received, flags included
    bool frameOk = false;               // flags, escapes and check value were right
    std::vector<std::uint8_t> payload;  // unescaped message (empty for a bad frame)
    std::vector<std::uint8_t> reply;    // reply message the controller gave (empty: none)
    std::vector<std::uint8_t> sent;     // the bytes that went out on the line for it
    bool faulted = false;               // a fault was applied to this request
    sEmulatorFault::eKind fault = sEmulatorFault::Silence;
    bool answered = false;              // some bytes went out for it
    bool silenced = false;              // the controller was deaf (reset, terminal mode)
    bool dropped = false;               // lost on the line (a Drop fault): never applied, never answered
    long long tick = 0;                 // the live tick when it came
    cCoveredNodes nodes;                // the nodes its address covers, the node itself first (or null)

    // The path of the node at its address ("" when unknown).
    std::string path() const { return nodes && !nodes->empty() ? nodes->front().path : std::string(); }
};

// The controller side of the serial line on a pseudo-terminal. It checks
// frames and check values (silent on bad frames and on requests in the other
// protocol version), answers reads with 0x13 and the echo, writes with 0x11,
// everything but the password nodes with 0x66 while locked, and unknown
// addresses, wrong lengths and unknown messages with 0x67. It records every
// frame it receives and injects scripted faults.
//
// Its memory holds every value until something drives it: a script per
// value (setScript), or a reaction registered on the model hook (addHook;
// controller_emulator_reactions.h and controller_emulator_engine.h hold the
// common ones). Scripts and the per-tick hooks run once per live tick: every
// 100 ms while it serves (the clock starts with start), or only on tickLive
// when a test drives time itself (setLiveTickMs(0); emulator_tick_pump.h).
class cControllerEmulator {
public:
    // The emulator writes firmwareVersion into softwareVer (5.3.0) when that
    // node exists with 4 bytes.
    cControllerEmulator(std::unique_ptr<cEmulatedMemory> memory, eMaVersion version, unsigned firmwareVersion);
    ~cControllerEmulator();
    cControllerEmulator(const cControllerEmulator&) = delete;
    cControllerEmulator& operator=(const cControllerEmulator&) = delete;

    // Opens the pseudo-terminal and starts serving; 0 or errSystem.
    int start();
    // Stops serving and closes the line; safe to call twice.
    void stop();
    // The device path a port opens: the pseudo-terminal's slave side, or
    // the link to it (linkPortName).
    std::string portName() const { return linkName_.empty() ? portName_ : linkName_; }
    // From now on the port is named by linkPath, a symbolic link to the
    // line, so that a line opened again (reopenLine) is found under the same
    // name. Call it after start, from the test's thread; 0 or errSystem.
    int linkPortName(const std::string& linkPath);
    // After the line was closed (closeLine, a CloseLine fault): a new line
    // under the linked name, served as before (memory, hooks, scripts and
    // records stay). 0, or errSystem when the line is still open or the
    // emulator is not serving.
    int reopenLine();
    eMaVersion version() const { return version_; }
    bool littleEndian() const { return version_ == eMaVersion::V0; }

    // Locking. A password is 8 bytes, a shorter text filled with zero bytes.
    // While locked only a write of the right password to 5.9.0 unlocks, and
    // the random-password request (1 to 5.11.0, then a read of 5.9.0) is served.
    void lock(const std::string& password);
    void unlock();
    bool isLocked() const;
    std::string password() const;
    // The key of the last random-password request ("" before any).
    std::string lastRandomKey() const;
    void seedRandomKeys(unsigned seed);

    // Answers requests in the other protocol version with a refusal (0x67)
    // instead of silence, as a controller with an unknown protocol does.
    void refuseOtherVersion(bool on);

    // Faults, applied in the order injected.
    void inject(const sEmulatorFault& fault);
    // Withholds the replies to `requests` requests; the controller still
    // acts on them. With fromWrite the first one is the next write request
    // (of the node at writeTo, when given).
    void injectSilence(int requests, bool fromWrite = false, const std::string& writeTo = {});
    void injectCorruptCrc();
    void injectCutOff(unsigned keepBytes = 0);
    void injectWrongEcho();
    void injectNoise(std::vector<std::uint8_t> bytes = {0x13, 0x55, 0xA1, 0x00, 0x42});
    void injectDelay(int ms);
    void injectPreviousReply();
    void injectCloseLine();
    // The line drops both ways for `requests` requests, as a pulled plug
    // does: they change nothing in the controller and get no reply. With
    // fromWrite, reads pass until the first write request, which is the
    // first one dropped; with passWrites too, that many writes are served
    // before it.
    void injectDrop(int requests, bool fromWrite = false, int passWrites = 0);
    // Drops the faults not used up yet: a silence the test ends itself.
    void clearFaults();
    // Any line bytes in place of the reply frame: broken frames, bare flags.
    void injectReplacedReply(std::vector<std::uint8_t> bytes);
    // Closes the line now.
    void closeLine();
    bool isLineClosed() const;
    std::size_t pendingFaults() const;

    // Live ticks: one every tickMs while serving (default 100; 0 stops the
    // clock; after a quiet spell at most ten are caught up before an
    // answer), and one per tickLive.
    void setLiveTickMs(int ms);
    void tickLive(unsigned ticks = 1);
    long long liveTicks() const;

    // Nodes by path, typed (see cControllerModel): each takes the lock for
    // the one call and throws cEmulatorError for a path the firmware lacks.
    bool has(std::string_view path) const;
    sNodeLayout layout(std::string_view path) const;
    long long get(std::string_view path) const;
    void set(std::string_view path, long long value);
    std::vector<long long> getAll(std::string_view path) const;
    void setAll(std::string_view path, const std::vector<long long>& values);
    std::vector<std::uint8_t> bytes(std::string_view path) const;
    void setBytes(std::string_view path, const std::vector<std::uint8_t>& bytes);
    void setScript(std::string_view path, const cNodeScript& script);
    void clearScript(std::string_view path);
    // Several steps on the lock at once.
    void withModel(const std::function<void(cControllerModel&)>& fn);

    // The model hook: an id for removeHook.
    int addHook(sModelHook hook);
    void removeHook(int id);
    // What hooks threw on the serving thread (a hook's fault must not end
    // the emulator; tests look here).
    std::vector<std::string> hookErrors() const;

    // Reactions and plants live as long as the emulator. attach makes one
    // (its constructor takes the emulator first) and hands it back; attached
    // finds the first of a kind, or null.
    template <typename T, typename... Args>
    T& attach(Args&&... args) {
        auto owned = std::make_unique<T>(*this, std::forward<Args>(args)...);
        T& made = *owned;
        std::lock_guard<cInheritingMutex> g(mutex_);
        attachments_.push_back(std::move(owned));
        return made;
    }
    template <typename T>
    T* attached() const {
        std::lock_guard<cInheritingMutex> g(mutex_);
        for (const auto& a : attachments_) {
            if (auto* t = dynamic_cast<T*>(a.get())) return t;
        }
        return nullptr;
    }

    // Deaf after a terminal-mode command until the line is closed and opened
    // again by the other side.
    bool inTerminalMode() const;

    // The raw line, for a bootloader the controller runs in place of its
    // program: while a hook is set every byte received goes to it first, with
    // the line's speed then and its time. A byte the hook claims (true) is
    // the bootloader's: the program never sees it, and a frame it had begun
    // is dropped. The others go on to the program. The hook runs on the
    // serving thread without the emulator's lock.
    using RawStreamHook =
        std::function<bool(std::uint8_t byte, int baudRate, std::chrono::steady_clock::time_point at)>;
    void setRawStreamHook(RawStreamHook hook);
    // Bytes out on the line as they are, never paced here: a bootloader
    // paces its own bytes at its own speed.
    void sendRaw(const std::vector<std::uint8_t>& bytes) { sendBytes(bytes, false); }
    // The line speed the other side has set, in baud (0 without a line).
    int lineSpeed() const;

    // Output paced at 10 bits per byte at 9600 bit/s, as on the real line.
    void setPacedAt9600(bool paced);

    // Recorded traffic.
    std::vector<sEmulatorRequest> requests() const;
    // Those from the index-th on (indices count from the last clearRequests).
    std::vector<sEmulatorRequest> requestsSince(std::size_t index) const;
    std::size_t requestCount() const;
    void clearRequests();
    // True once at least count frames have been recorded.
    bool waitForRequests(std::size_t count, int timeoutMs) const;
    // True once the emulator has finished answering everything it received.
    bool waitUntilIdle(int timeoutMs) const;

    // The memory, for tests: under the emulator's lock.
    void withMemory(const std::function<void(cEmulatedMemory&)>& fn);
    std::vector<std::uint8_t> readNode(const cMibAddress& address);
    bool writeNode(const cMibAddress& address, const std::vector<std::uint8_t>& bytes);
    // Integer of 1, 2 or 4 bytes in the emulator's byte order.
    bool readUnsigned(const cMibAddress& address, std::uint32_t& value);
    bool writeUnsigned(const cMibAddress& address, std::uint32_t value);

    // The bytes the controller would answer to a request message; empty for
    // no answer. Also what the serving thread uses.
    std::vector<std::uint8_t> answer(const std::vector<std::uint8_t>& request);

private:
    friend class cControllerModel;

    struct sActiveScript {
        std::string path;          // as given, element index included
        sNodeLayout node;
        unsigned element = 0;      // which value of the node
        cNodeScript script;
        long long startTick = 0;
        long long startValue = 0;
    };

    void serve();
    void takeByte(std::uint8_t b);
    void handleFrame(const std::vector<std::uint8_t>& frame);
    std::vector<std::uint8_t> answerLocked(const std::vector<std::uint8_t>& request);
    void sendBytes(const std::vector<std::uint8_t>& bytes, bool mayPace = true);
    bool sleepUnlessStopped(int ms);
    void closeLineLocked();
    int openLineLocked();
    int relinkLocked();
    // The nodes of an address, worked out once.
    cCoveredNodes nodesAtLocked(const cMibAddress& address);
    void advanceLiveTicksLocked();
    void tickLocked();
    void applyScriptLocked(const sActiveScript& s);
    template <typename Fn>
    void runHooksLocked(Fn&& fn);
    bool deafLocked() const;
    // Whether a Drop fault takes this request (and uses it up).
    bool dropsLocked(const std::vector<std::uint8_t>& payload);
    void enterTerminalModeLocked();
    void lineHungUpLocked();
    std::string generateKeyLocked();

    std::unique_ptr<cEmulatedMemory> memory_;
    const eMaVersion version_;
    const unsigned firmwareVersion_;

    int master_ = -1;
    int slave_ = -1;
    int stopFd_ = -1;   // eventfd: stop serving
    int wakeFd_ = -1;   // eventfd: a command waits for the serving thread
    std::string portName_;
    std::string linkName_;
    // Closed lines keep their numbers while the emulator exists: a test may
    // stop it and go on with a program that still retries its path.
    cPtyNumberHold closedNumbers_;
    std::thread thread_;

    // Shared by the raised serving thread and the test's thread.
    mutable cInheritingMutex mutex_;
    mutable std::condition_variable_any changed_;
    bool locked_ = false;
    std::vector<std::uint8_t> password_ = std::vector<std::uint8_t>(8, 0);
    bool keyPending_ = false;
    std::string lastKey_;
    std::mt19937 random_{12345};
    std::deque<sEmulatorFault> faults_;
    std::vector<std::uint8_t> previousReply_;
    // Shared records: a copy of the list for a test thread is made under the
    // lock without copying every record, so the serving thread never waits
    // long behind it.
    std::vector<std::shared_ptr<const sEmulatorRequest>> requests_;
    int liveTickMs_ = 100;
    std::chrono::steady_clock::time_point liveStart_;
    long long clockTicksDone_ = 0;   // ticks of the clock since liveStart_
    long long liveTick_ = 0;         // every live tick, by clock or by hand
    cControllerModel model_{*this};
    std::vector<std::pair<int, sModelHook>> hooks_;
    int nextHookId_ = 1;
    std::vector<std::string> hookErrors_;
    std::vector<sActiveScript> scripts_;
    std::vector<std::unique_ptr<cEmulatorAttachment>> attachments_;
    std::map<cMibAddress, cCoveredNodes> coveredNodes_;
    std::chrono::steady_clock::time_point silentUntil_{};
    enum class eTerminal { Off, Open, Closed } terminal_ = eTerminal::Off;
    bool paced_ = false;
    bool refuseOtherVersion_ = false;
    bool busy_ = false;
    bool lineClosed_ = false;
    bool closeRequested_ = false;

    RawStreamHook rawHook_;

    // Frame collection on the serving thread only.
    bool inFrame_ = false;
    std::vector<std::uint8_t> collecting_;
};

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "controller_emulator_memory.h"
#include "controller_emulator_script.h"

class cControllerEmulator;

// Protocol version the emulated controller speaks: V0 (version byte 0,
// little-endian values) or V1 (version byte 2, big-endian values).
enum class eMaVersion { V0, V1 };

// A path the controller's firmware lacks, an index beyond an array, a value
// that does not fit its node: the by-path access never lets these pass
// silently.
class cEmulatorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One read or write of the controller's memory, as the model hook sees it.
struct sNodeAccess {
    bool isWrite = false;
    cMibAddress address{};
    // A write: the bytes written. A read: the node's bytes as they stand
    // before the hooks run.
    std::span<const std::uint8_t> bytes;
    // The nodes within the address's bytes, the node itself first (none
    // when the memory has no paths).
    const std::vector<sCoveredNode>* nodes = nullptr;

    // The path of the node at the address ("" when unknown).
    std::string path() const;
    // True when the node at `path` lies wholly within the access.
    bool covers(std::string_view path) const;
    // True when the access and the node at `path` share bytes (the node, a
    // node above it or one below it).
    bool touches(std::string_view path) const;
    // The bytes of a covered node within the access; empty when not covered.
    std::span<const std::uint8_t> bytesOf(std::string_view path) const;
};

class cControllerModel;

// The model hook: a later feature's controller reactions, registered beside
// its tests (addHook), never written into the emulator's core. Every member
// is optional. All run on the emulator's lock, in the order registered, so
// they must not call the emulator's own (locking) functions: they get the
// model instead.
struct sModelHook {
    // Before a write is applied: false refuses it (0x67, memory unchanged).
    std::function<bool(cControllerModel&, const sNodeAccess&)> acceptWrite{};
    // After a write is applied and acknowledged in memory.
    std::function<void(cControllerModel&, const sNodeAccess&)> afterWrite{};
    // Before a read reply is built: what the hook stores goes out.
    std::function<void(cControllerModel&, const sNodeAccess&)> beforeRead{};
    // On every live tick, after the scripts have run.
    std::function<void(cControllerModel&)> onTick{};
};

// The emulated controller as hooks and tests change it: its memory by path,
// typed, in the protocol's byte order; its scripts; its line. Used only on
// the emulator's lock (inside hooks, or through cControllerEmulator's own
// functions and withModel).
//
// A path names a present node ("display.rpm", "calib.userMap"), or one value
// of an array: "calib.userMap[17]" (counted row after row) or
// "calib.userMap[2][5]" (row, column). Every function throws cEmulatorError
// for a path the firmware lacks, an index out of range, a value outside the
// node's type, or a wrong number of values.
class cControllerModel {
public:
    explicit cControllerModel(cControllerEmulator& emulator) : emu_(emulator) {}

    unsigned firmwareVersion() const;
    eMaVersion protocolVersion() const;
    bool littleEndian() const { return protocolVersion() == eMaVersion::V0; }
    // Live ticks since the emulator was made.
    long long tick() const;

    // The firmware has the node (and the element, when indexed).
    bool has(std::string_view path) const;
    sNodeLayout layout(std::string_view path) const;

    // One value: a scalar leaf or an indexed element.
    long long get(std::string_view path) const;
    void set(std::string_view path, long long value);
    // Every value of a leaf, row after row.
    std::vector<long long> getAll(std::string_view path) const;
    void setAll(std::string_view path, const std::vector<long long>& values);
    // The node's bytes as they go on the line.
    std::vector<std::uint8_t> bytes(std::string_view path) const;
    void setBytes(std::string_view path, const std::vector<std::uint8_t>& bytes);

    // Scripts: one per value; a new one replaces the old. The first value is
    // stored at once, the next ones on the following live ticks.
    void setScript(std::string_view path, const cNodeScript& script);
    void clearScript(std::string_view path);
    void clearScripts();
    // A script drives this value, or one of the values of this node.
    bool isScripted(std::string_view path) const;

    // The line, for reactions: no answers for ms milliseconds (requests are
    // recorded unanswered and not acted on).
    void silenceLine(int ms);
    // No answers until the other side has closed the line and opens it again.
    void enterTerminalMode();
    bool inTerminalMode() const;

    cEmulatedMemory& memory();

private:
    // A path's node and, for an indexed path, the element.
    struct sResolved {
        sNodeLayout node;
        bool indexed = false;
        unsigned element = 0;
    };
    bool resolve(std::string_view path, sResolved& out, std::string* why) const;
    sResolved resolveOrThrow(std::string_view path) const;
    // The memory's node at a plain path, remembered: a memory's layout
    // never changes, and hooks look the same nodes up on every tick.
    bool lookUp(const std::string& path, sNodeLayout& out) const;

    cControllerEmulator& emu_;
    mutable std::map<std::string, std::optional<sNodeLayout>, std::less<>> layouts_;
};

// A reaction or plant owned by the emulator (cControllerEmulator::attach):
// it registers its hooks when made and lives as long as the emulator.
class cEmulatorAttachment {
public:
    virtual ~cEmulatorAttachment() = default;
};

// Numbers and bytes of one value in a node's width and the protocol's byte
// order; the range check throws cEmulatorError.
std::uint64_t encodeValue(long long value, const sNodeLayout& node, bool wrap);
long long decodeValue(const std::uint8_t* bytes, const sNodeLayout& node, bool littleEndian);
void storeValue(std::uint8_t* bytes, std::uint64_t raw, unsigned size, bool littleEndian);

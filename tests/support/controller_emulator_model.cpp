/*
 * Gives hooks and tests typed access to the emulated controller's memory by path, and turns
 * numbers into bytes of a node's width and byte order. A path is parsed, its node looked up
 * through a cache and its index checked by resolve(); the accessors then work directly on the
 * bytes the memory locates. The code here takes no lock, so the caller must already hold the
 * emulator's. Values set here go straight into memory and do not pass through the write hooks.
 * Scripts are kept in the emulator's list, where setScript() leaves one per node and element.
 */
#include "controller_emulator_model.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "controller_emulator.h"

// ---- values in a node's width and byte order ----

namespace {

std::string typeName(const sNodeLayout& n) {
    return std::string(n.isSigned ? "signed " : "unsigned ") + std::to_string(8 * n.elementSize) + "-bit";
}

}  // namespace

// Returns the value's two's complement bits in the low bytes, ready for storeValue(). For 16 bits,
// -2 becomes 0xFFFE. With wrap the range check is skipped and the high bits are cut off: 70000 in
// an unsigned 16-bit node becomes 4464. Without wrap it throws instead.
std::uint64_t encodeValue(long long value, const sNodeLayout& node, bool wrap) {
    const unsigned bits = 8 * node.elementSize;
    // Shifting a 64-bit one by 64 is undefined in C++, hence the separate case for full width.
    const std::uint64_t mask = bits >= 64 ? ~0ULL : (1ULL << bits) - 1;
    if (!wrap) {
        const long long least = node.isSigned ? -(1LL << (bits - 1)) : 0;
        const long long greatest = node.isSigned ? (1LL << (bits - 1)) - 1 : static_cast<long long>(mask);
        if (value < least || value > greatest) {
            throw cEmulatorError(std::to_string(value) + " does not fit " + node.path + " (" + typeName(node) + ")");
        }
    }
    return static_cast<std::uint64_t>(value) & mask;
}

// Collects the bytes from the most significant down, so both byte orders share one loop. The
// little-endian bytes FE FF of a signed 16-bit value give raw 0xFFFE = 65534; its top bit is set,
// so 65536 is subtracted and -2 is returned.
long long decodeValue(const std::uint8_t* bytes, const sNodeLayout& node, bool littleEndian) {
    const unsigned n = node.elementSize;
    std::uint64_t raw = 0;
    for (unsigned i = 0; i < n; ++i) {
        const unsigned at = littleEndian ? n - 1 - i : i;
        raw = (raw << 8) | bytes[at];
    }
    const unsigned bits = 8 * n;
    if (node.isSigned && (raw >> (bits - 1)) & 1) return static_cast<long long>(raw) - (1LL << bits);
    return static_cast<long long>(raw);
}

// The counterpart of decodeValue(): byte i counts from the least significant. 0x1234 in two bytes
// is stored as 34 12 in little-endian order and as 12 34 in big-endian order.
void storeValue(std::uint8_t* bytes, std::uint64_t raw, unsigned size, bool littleEndian) {
    for (unsigned i = 0; i < size; ++i) {
        const unsigned at = littleEndian ? i : size - 1 - i;
        bytes[at] = static_cast<std::uint8_t>(raw >> (8 * i));
    }
}

// ---- accesses ----

std::string sNodeAccess::path() const { return nodes && !nodes->empty() ? nodes->front().path : std::string(); }

namespace {

// The character after the prefix must be a dot, or a sibling whose name merely starts alike would
// match: "display.rpmMax" is not below "display.rpm".
bool isAtOrBelow(std::string_view node, std::string_view path) {
    return node == path || (node.size() > path.size() && node.substr(0, path.size()) == path && node[path.size()] == '.');
}

}  // namespace

bool sNodeAccess::covers(std::string_view p) const {
    if (!nodes) return false;
    return std::any_of(nodes->begin(), nodes->end(), [&](const sCoveredNode& n) { return n.path == p; });
}

// An overlap has two forms: the accessed node is the one at p or lies below it, or p is among the
// nodes the access contains. A write to "controller.command" therefore touches "controller", and a
// write to "controller" touches "controller.command".
bool sNodeAccess::touches(std::string_view p) const {
    const std::string own = path();
    if (own.empty()) return false;
    return isAtOrBelow(own, p) || covers(p);
}

std::span<const std::uint8_t> sNodeAccess::bytesOf(std::string_view p) const {
    if (!nodes) return {};
    for (const sCoveredNode& n : *nodes) {
        // An access may carry fewer bytes than its node has, so a node that reaches past their end
        // yields an empty span rather than a view out of bounds.
        if (n.path == p && n.offset + n.size <= bytes.size()) return bytes.subspan(n.offset, n.size);
    }
    return {};
}

// ---- the model ----

namespace {

// "calib.userMap[2][5]" -> "calib.userMap", {2, 5}
struct sParsedPath {
    // The plain dotted path before the first bracket, the key for the layout lookup.
    std::string base;
    std::vector<unsigned> index;
};

// Only splits the text; whether the node exists and the index is in range is left to resolve().
// Without a bracket the loop is skipped and the index list stays empty. After a closing bracket
// only another index may follow, so "a[2].b" throws, as do "a[]" and "a[2".
sParsedPath parsePath(std::string_view path) {
    sParsedPath p;
    const std::size_t bracket = path.find('[');
    p.base = std::string(path.substr(0, bracket));
    std::size_t at = bracket;
    while (at != std::string_view::npos && at < path.size()) {
        if (path[at] != '[') throw cEmulatorError("bad index in " + std::string(path));
        const std::size_t close = path.find(']', at);
        if (close == std::string_view::npos || close == at + 1) throw cEmulatorError("bad index in " + std::string(path));
        const std::string digits(path.substr(at + 1, close - at - 1));
        char* end = nullptr;
        const unsigned long v = std::strtoul(digits.c_str(), &end, 10);
        // strtoul also accepts leading blanks and a sign, so the digits are checked separately;
        // otherwise "[+2]" would pass as 2.
        if (*end || digits.find_first_not_of("0123456789") != std::string::npos) {
            throw cEmulatorError("bad index in " + std::string(path));
        }
        // Clamped before narrowing: 4294967296 would otherwise turn into index 0 and reach a real
        // element. The clamped number fails the range check in resolve() instead.
        p.index.push_back(static_cast<unsigned>(std::min<unsigned long>(v, 0xFFFFFFFFUL)));
        at = close + 1;
    }
    return p;
}

}  // namespace

unsigned cControllerModel::firmwareVersion() const { return emu_.firmwareVersion_; }

eMaVersion cControllerModel::protocolVersion() const { return emu_.version_; }

long long cControllerModel::tick() const { return emu_.liveTick_; }

cEmulatedMemory& cControllerModel::memory() { return *emu_.memory_; }

// Misses are remembered as well, as an empty optional, so asking again for a node the firmware
// lacks does not search the memory a second time.
bool cControllerModel::lookUp(const std::string& path, sNodeLayout& out) const {
    auto it = layouts_.find(path);
    if (it == layouts_.end()) {
        sNodeLayout n;
        std::optional<sNodeLayout> found;
        if (emu_.memory_->findNode(path, n)) found = n;
        it = layouts_.emplace(path, std::move(found)).first;
    }
    if (!it->second) return false;
    out = *it->second;
    return true;
}

// Expects a freshly made result: without an index it leaves indexed and element at their defaults,
// false and 0. A missing node or a bad range returns false with the reason in why, if given, while
// a malformed path throws from parsePath().
bool cControllerModel::resolve(std::string_view path, sResolved& out, std::string* why) const {
    const sParsedPath p = parsePath(path);
    if (!lookUp(p.base, out.node)) {
        if (why) *why = "no node " + p.base + " at firmware " + std::to_string(firmwareVersion());
        return false;
    }
    if (p.index.empty()) return true;
    const sNodeLayout& n = out.node;
    if (!n.isArray) {
        if (why) *why = p.base + " is not an array";
        return false;
    }
    // Both index forms end as one element number, counted row after row. In an array of 15 x 6,
    // [2][5] gives 2 * 6 + 5 = 17, the same element as [17].
    unsigned element = 0;
    if (p.index.size() == 1) {
        element = p.index[0];
    } else if (p.index.size() == 2 && n.rows > 1 && p.index[1] < n.columns) {
        // A row out of range is replaced by count() before the multiplication, which could wrap
        // around in unsigned arithmetic and land on a valid element.
        element = p.index[0] >= n.rows ? n.count() : p.index[0] * n.columns + p.index[1];
    } else {
        // Two indices on a one-row array, a column out of range or more than two indices become
        // count(), which the check below rejects.
        element = n.count();
    }
    if (element >= n.count()) {
        if (why) *why = std::string(path) + " is beyond " + p.base + " (" + std::to_string(n.rows) + " x " +
                        std::to_string(n.columns) + ")";
        return false;
    }
    out.indexed = true;
    out.element = element;
    return true;
}

cControllerModel::sResolved cControllerModel::resolveOrThrow(std::string_view path) const {
    sResolved r;
    std::string why;
    if (!resolve(path, r, &why)) throw cEmulatorError(why);
    return r;
}

namespace {

// Locates the node anew for each access instead of keeping a pointer. The size comparison guards
// the pointer arithmetic of the callers, since an unknown address yields an empty span.
std::uint8_t* bytesOf(cEmulatedMemory& memory, const sNodeLayout& node) {
    std::span<std::uint8_t> s = memory.locate(node.address);
    if (s.size() != node.size) throw cEmulatorError("the memory lost " + node.path);
    return s.data();
}

}  // namespace

// Unlike the accessors, answers false for a malformed path too, so callers can probe without
// catching.
bool cControllerModel::has(std::string_view path) const {
    sResolved r;
    try {
        return resolve(path, r, nullptr);
    } catch (const cEmulatorError&) {
        return false;
    }
}

// For an indexed path this is still the layout of the whole array, not of the one element.
sNodeLayout cControllerModel::layout(std::string_view path) const {
    return resolveOrThrow(path).node;
}

// A scalar resolves to element 0, so scalars and array elements share the same offset calculation.
// Branches and arrays without an index are refused, as they have no single value.
long long cControllerModel::get(std::string_view path) const {
    const sResolved r = resolveOrThrow(path);
    if (!r.node.isLeaf || (r.node.isArray && !r.indexed)) {
        throw cEmulatorError(std::string(path) + " is not one value (getAll, bytes)");
    }
    const std::uint8_t* b = bytesOf(*emu_.memory_, r.node);
    return decodeValue(b + r.element * r.node.elementSize, r.node, littleEndian());
}

void cControllerModel::set(std::string_view path, long long value) {
    const sResolved r = resolveOrThrow(path);
    if (!r.node.isLeaf || (r.node.isArray && !r.indexed)) {
        throw cEmulatorError(std::string(path) + " is not one value (setAll, setBytes)");
    }
    // Encoded before the memory is touched, so a value that does not fit throws and leaves the
    // node as it was.
    const std::uint64_t raw = encodeValue(value, r.node, false);
    std::uint8_t* b = bytesOf(*emu_.memory_, r.node);
    storeValue(b + r.element * r.node.elementSize, raw, r.node.elementSize, littleEndian());
}

// A scalar leaf gives a list of one value; an indexed path is refused.
std::vector<long long> cControllerModel::getAll(std::string_view path) const {
    const sResolved r = resolveOrThrow(path);
    if (!r.node.isLeaf || r.indexed) throw cEmulatorError(std::string(path) + " is not a leaf");
    const std::uint8_t* b = bytesOf(*emu_.memory_, r.node);
    std::vector<long long> out;
    for (unsigned i = 0; i < r.node.count(); ++i) {
        out.push_back(decodeValue(b + i * r.node.elementSize, r.node, littleEndian()));
    }
    return out;
}

void cControllerModel::setAll(std::string_view path, const std::vector<long long>& values) {
    const sResolved r = resolveOrThrow(path);
    if (!r.node.isLeaf || r.indexed) throw cEmulatorError(std::string(path) + " is not a leaf");
    if (values.size() != r.node.count()) {
        throw cEmulatorError(std::string(path) + " takes " + std::to_string(r.node.count()) + " values, not " +
                             std::to_string(values.size()));
    }
    std::vector<std::uint64_t> raw;
    for (long long v : values) raw.push_back(encodeValue(v, r.node, false));   // all checked before any is stored
    std::uint8_t* b = bytesOf(*emu_.memory_, r.node);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        storeValue(b + i * r.node.elementSize, raw[i], r.node.elementSize, littleEndian());
    }
}

// Copies without decoding, so branches are allowed here, unlike in get(). An indexed path gives
// just the bytes of its element.
std::vector<std::uint8_t> cControllerModel::bytes(std::string_view path) const {
    const sResolved r = resolveOrThrow(path);
    const std::uint8_t* b = bytesOf(*emu_.memory_, r.node);
    if (r.indexed) {
        b += r.element * r.node.elementSize;
        return {b, b + r.node.elementSize};
    }
    return {b, b + r.node.size};
}

// The length must match exactly. The bytes are stored as they come, so the caller must supply them
// in the protocol's byte order.
void cControllerModel::setBytes(std::string_view path, const std::vector<std::uint8_t>& bytes) {
    const sResolved r = resolveOrThrow(path);
    const unsigned size = r.indexed ? r.node.elementSize : r.node.size;
    if (bytes.size() != size) {
        throw cEmulatorError(std::string(path) + " holds " + std::to_string(size) + " bytes, not " +
                             std::to_string(bytes.size()));
    }
    std::uint8_t* b = bytesOf(*emu_.memory_, r.node) + (r.indexed ? r.element * r.node.elementSize : 0);
    std::copy(bytes.begin(), bytes.end(), b);
}

void cControllerModel::setScript(std::string_view path, const cNodeScript& script) {
    const sResolved r = resolveOrThrow(path);
    if (!r.node.isLeaf || (r.node.isArray && !r.indexed)) {
        throw cEmulatorError("a script drives one value; " + std::string(path) + " is not one");
    }
    // Encoding both ends serves only as a range check; the results are dropped. Counting and
    // Function scripts skip it, and for them the first value is checked when it is applied below.
    if (script.kind() != cNodeScript::Counting && script.kind() != cNodeScript::Function) {
        encodeValue(script.least(), r.node, false);
        encodeValue(script.greatest(), r.node, false);
    }
    cControllerEmulator::sActiveScript s;
    s.path = std::string(path);
    s.node = r.node;
    s.element = r.element;
    s.script = script;
    s.startTick = emu_.liveTick_;
    // Must be read before the script is applied, which overwrites the value in memory.
    s.startValue = decodeValue(bytesOf(*emu_.memory_, r.node) + r.element * r.node.elementSize, r.node, littleEndian());
    emu_.applyScriptLocked(s);   // throws, keeping the old script, when the first value does not fit
    auto& scripts = emu_.scripts_;
    // Compares node and element rather than the path text, because "[17]" and "[2][5]" may name
    // the same value of an array.
    scripts.erase(std::remove_if(scripts.begin(), scripts.end(),
                                 [&](const auto& o) { return o.node.path == s.node.path && o.element == s.element; }),
                  scripts.end());
    scripts.push_back(std::move(s));
}

// A branch path clears the scripts of the nodes below it, an array path those of its elements, and
// an indexed path only that element's.
void cControllerModel::clearScript(std::string_view path) {
    const sResolved r = resolveOrThrow(path);
    auto& scripts = emu_.scripts_;
    scripts.erase(std::remove_if(scripts.begin(), scripts.end(),
                                 [&](const auto& o) {
                                     return isAtOrBelow(o.node.path, r.node.path) &&
                                            (!r.indexed || o.element == r.element);
                                 }),
                  scripts.end());
}

void cControllerModel::clearScripts() { emu_.scripts_.clear(); }

// A path without an index is compared as text and not looked up, so a node the firmware lacks
// gives false instead of an exception. "calib" is scripted as soon as one value below it is.
bool cControllerModel::isScripted(std::string_view path) const {
    const sParsedPath p = parsePath(path);
    sResolved r;
    const bool indexed = !p.index.empty() && resolve(path, r, nullptr);
    return std::any_of(emu_.scripts_.begin(), emu_.scripts_.end(), [&](const auto& s) {
        return isAtOrBelow(s.node.path, p.base) && (!indexed || s.element == r.element);
    });
}

void cControllerModel::silenceLine(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The later end wins: with 500 ms still to run, a call with 100 does not shorten the silence.
    emu_.silentUntil_ = std::max(emu_.silentUntil_, until);
}

void cControllerModel::enterTerminalMode() { emu_.enterTerminalModeLocked(); }

bool cControllerModel::inTerminalMode() const {
    return emu_.terminal_ != cControllerEmulator::eTerminal::Off;
}

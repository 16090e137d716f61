#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

class cElement;

// What each controller was last known to hold of the watched leaves, as the
// device daemon saw it on the line: the values it read from the controller
// and the writes the controller acknowledged, never what the tree shows, nor
// what a window has heard of. A write whose answer never came leaves the leaf
// unknown until the controller is read again (or acknowledges a later write).
// Kept per controller, for the program's life, so that a judgement of what a
// stopped calibration left on its controller still holds when another
// controller has been read since.
//
// The daemon calls the recording functions on its own thread; the windows
// ask on theirs. While nothing is watched, the daemon's calls return at once.
// Bytes are in the image's byte order (cElement::storeToImage).
class cHeldValues {
public:
    // The controller a tree was read from (its serial number and firmware),
    // 0 for none.
    using tControllerKey = std::uint64_t;
    // The key of the controller the tree holds now (tree lock).
    using tKeyOfTree = std::function<tControllerKey()>;
    // The controller's bytes of a leaf as the daemon last knew them, or null.
    using tHeldImage = std::function<const unsigned char*(const cElement* leaf)>;

    struct sHeld {
        // Empty: nothing of it was seen before the doubt below.
        std::vector<unsigned char> value;
        // A write of it went out and its answer never came: the controller
        // holds value or sent (sent empty: what it holds is not known at all).
        bool unknown = false;
        std::vector<unsigned char> sent;
    };

    explicit cHeldValues(tKeyOfTree keyOfTree = {}) : keyOfTree_(std::move(keyOfTree)) {}

    static tControllerKey keyOf(unsigned serialNo, unsigned firmware) {
        return (tControllerKey{serialNo} << 32) | firmware;
    }

    // The leaves of nodes are watched from now on (any thread).
    void watch(const std::vector<cElement*>& nodes);

    // What controller holds of leaf, as last seen on the line since the leaf
    // was watched; none when nothing of it was read or written since.
    std::optional<sHeld> heldBy(tControllerKey controller, const cElement* leaf);

    // ---- the device daemon ----
    // A pass's initial read is in (tree lock): the tree holds the controller
    // it read, and held what it holds.
    void initialReadDone(const tHeldImage& held);
    // An idle loop's read of node is in: held is what the controller holds.
    void read(cElement* node, const tHeldImage& held);
    // A write phase takes node with the value it sends, before the image
    // takes it (tree lock).
    void taken(cElement* node);
    // The controller acknowledged node: held holds what it was sent.
    void written(cElement* node, const tHeldImage& held);
    // The write of node went out and its answer never came.
    void answerLost(cElement* node);
    // The write of node never went out, or was refused: nothing changed.
    void notSent(cElement* node);

private:
    bool watching() const { return anyWatched_.load(std::memory_order_acquire); }
    // The watched leaves of node (mutex held).
    std::vector<const cElement*> watchedLeavesOf(cElement* node) const;
    static std::vector<unsigned char> imageOf(const cElement* leaf);

    const tKeyOfTree keyOfTree_;
    std::mutex mutex_;
    std::atomic<bool> anyWatched_{false};
    std::set<const cElement*> watched_;
    tControllerKey current_ = 0;
    std::map<tControllerKey, std::map<const cElement*, sHeld>> held_;
    // The values on their way, from the phase that took them.
    std::map<const cElement*, std::vector<unsigned char>> sent_;
};

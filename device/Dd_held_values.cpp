#include "device/Dd_held_values.h"

#include "framework/Ds_element.h"

std::vector<unsigned char> cHeldValues::imageOf(const cElement* leaf) {
    std::vector<unsigned char> bytes(leaf->getSize());
    if (!bytes.empty()) leaf->storeToImage(bytes.data());
    return bytes;
}

void cHeldValues::watch(const std::vector<cElement*>& nodes) {
    const std::lock_guard<std::mutex> g(mutex_);
    for (cElement* node : nodes) {
        cElementList leaves;
        if (node) node->getLeaves(leaves);
        watched_.insert(leaves.begin(), leaves.end());
    }
    anyWatched_.store(!watched_.empty(), std::memory_order_release);
}

std::vector<const cElement*> cHeldValues::watchedLeavesOf(cElement* node) const {
    std::vector<const cElement*> out;
    cElementList leaves;
    if (node) node->getLeaves(leaves);
    for (const cElement* leaf : leaves) {
        if (watched_.count(leaf) != 0) out.push_back(leaf);
    }
    return out;
}

std::optional<cHeldValues::sHeld> cHeldValues::heldBy(tControllerKey controller, const cElement* leaf) {
    const std::lock_guard<std::mutex> g(mutex_);
    const auto c = held_.find(controller);
    if (c == held_.end()) return std::nullopt;
    const auto l = c->second.find(leaf);
    if (l == c->second.end()) return std::nullopt;
    return l->second;
}

void cHeldValues::initialReadDone(const tHeldImage& held) {
    const tControllerKey key = keyOfTree_ ? keyOfTree_() : 0;
    const std::lock_guard<std::mutex> g(mutex_);
    current_ = key;
    sent_.clear();
    if (watched_.empty() || !held) return;
    std::map<const cElement*, sHeld>& of = held_[key];
    for (const cElement* leaf : watched_) {
        const unsigned char* image = leaf->isPresent() ? held(leaf) : nullptr;
        if (!image) {
            of.erase(leaf);
            continue;
        }
        of[leaf] = sHeld{std::vector<unsigned char>(image, image + leaf->getSize()), false, {}};
    }
}

void cHeldValues::read(cElement* node, const tHeldImage& held) {
    if (!watching() || !held) return;
    const std::lock_guard<std::mutex> g(mutex_);
    for (const cElement* leaf : watchedLeavesOf(node)) {
        const unsigned char* image = held(leaf);
        if (!image) continue;
        held_[current_][leaf] = sHeld{std::vector<unsigned char>(image, image + leaf->getSize()), false, {}};
    }
}

void cHeldValues::taken(cElement* node) {
    if (!watching()) return;
    const std::lock_guard<std::mutex> g(mutex_);
    for (const cElement* leaf : watchedLeavesOf(node)) sent_[leaf] = imageOf(leaf);
}

void cHeldValues::written(cElement* node, const tHeldImage& held) {
    if (!watching()) return;
    const std::lock_guard<std::mutex> g(mutex_);
    for (const cElement* leaf : watchedLeavesOf(node)) {
        const unsigned char* image = held ? held(leaf) : nullptr;
        const auto sent = sent_.find(leaf);
        // The image holds what went out; without one, what the phase took.
        std::vector<unsigned char> value;
        if (image) {
            value.assign(image, image + leaf->getSize());
        } else if (sent != sent_.end()) {
            value = sent->second;
        }
        if (sent != sent_.end()) sent_.erase(sent);
        if (value.empty()) continue;
        held_[current_][leaf] = sHeld{std::move(value), false, {}};
    }
}

void cHeldValues::answerLost(cElement* node) {
    if (!watching()) return;
    const std::lock_guard<std::mutex> g(mutex_);
    std::map<const cElement*, sHeld>& of = held_[current_];
    for (const cElement* leaf : watchedLeavesOf(node)) {
        const auto sent = sent_.find(leaf);
        const auto known = of.find(leaf);
        // What the controller holds already cannot come into doubt by being
        // sent again.
        const bool same = sent != sent_.end() && known != of.end() && !known->second.unknown &&
                          known->second.value == sent->second;
        if (!same) {
            sHeld& h = of[leaf];
            // Two doubts of other values: either may be on the controller
            // (an empty sent says so).
            const bool otherDoubt = h.unknown && (sent == sent_.end() || h.sent != sent->second);
            h.sent = sent != sent_.end() && !otherDoubt ? sent->second : std::vector<unsigned char>{};
            h.unknown = true;
        }
        if (sent != sent_.end()) sent_.erase(sent);
    }
}

void cHeldValues::notSent(cElement* node) {
    if (!watching()) return;
    const std::lock_guard<std::mutex> g(mutex_);
    for (const cElement* leaf : watchedLeavesOf(node)) sent_.erase(leaf);
}

#pragma once

// The controller's end of a paced 9600 bit/s line, reduced to what the
// timing tests need: it collects request frames as they arrive and sends
// whatever line bytes the reaction gives for each (nothing: silence).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "comm/Cm.h"
#include "comm/Cm_ma_velmora.h"
#include "comm_test_util.h"
#include "paced_line.h"

inline Bytes frameOf(const Bytes& payload) {
    cDataBuf frame;
    cHdlc::buildFrame(frame, toBuf(payload));
    return toBytes(frame);
}

inline Bytes payloadOf(const Bytes& frame) {
    cDataBuf payload;
    if (cHdlc::parseFrame(payload, toBuf(frame)) != errOk) return {};
    return toBytes(payload);
}

// A read reply frame: the request's version byte and address echoed, then
// the value (nothing for a frame that is no request).
inline Bytes readReplyTo(const Bytes& requestFrame, const Bytes& value) {
    const Bytes request = payloadOf(requestFrame);
    if (request.size() < 5) return {};
    Bytes reply = {maReadReply};
    reply.insert(reply.end(), request.begin() + 1, request.begin() + 5);
    reply.insert(reply.end(), value.begin(), value.end());
    return frameOf(reply);
}

// A value with no byte the framing escapes.
inline Bytes plainReplyValue(unsigned length) {
    Bytes v(length);
    for (unsigned i = 0; i < length; ++i) v[i] = static_cast<std::uint8_t>(i % 0x70);
    return v;
}

// Every fourth byte a flag or an escape: the frame grows by a quarter.
inline Bytes escapedReplyValue(unsigned length) {
    Bytes v = plainReplyValue(length);
    for (unsigned i = 0; i < length; i += 4) v[i] = (i / 4) % 2 ? kHdlcFlag : kHdlcEscape;
    return v;
}

class PacedFarEnd {
public:
    using Clock = std::chrono::steady_clock;
    // The line bytes to send for a request frame (flags included).
    using Reaction = std::function<Bytes(const Bytes& frame)>;

    explicit PacedFarEnd(Reaction react) : react_(std::move(react)) {
        started = line.start([this](std::uint8_t b, Clock::time_point at) { take(b, at); }) == 0;
    }
    // The line's thread hands bytes to the members below: it stops before
    // they go.
    ~PacedFarEnd() { line.stop(); }

    std::vector<Bytes> frames() {
        std::lock_guard<std::mutex> g(m_);
        return frames_;
    }
    // When the last request frame's closing flag arrived.
    Clock::time_point lastFrameEnd() {
        std::lock_guard<std::mutex> g(m_);
        return lastFrameEnd_;
    }
    bool waitForBytes(std::size_t n, std::chrono::milliseconds within = std::chrono::milliseconds(5000)) {
        std::unique_lock<std::mutex> g(m_);
        return arrived_.wait_for(g, within, [&] { return bytes_ >= n; });
    }

    cPacedLine line;
    bool started = false;

private:
    void take(std::uint8_t b, Clock::time_point at) {
        std::lock_guard<std::mutex> g(m_);
        ++bytes_;
        if (b == kHdlcFlag && collecting_.size() > 1) {
            collecting_.push_back(b);
            frames_.push_back(collecting_);
            lastFrameEnd_ = at;
            if (react_) line.send(react_(collecting_));
            collecting_.clear();
        } else if (b == kHdlcFlag) {
            collecting_ = {b};
        } else if (!collecting_.empty()) {
            collecting_.push_back(b);
        }
        arrived_.notify_all();
    }

    Reaction react_;
    std::mutex m_;
    std::condition_variable arrived_;
    Bytes collecting_;
    std::vector<Bytes> frames_;
    std::size_t bytes_ = 0;
    Clock::time_point lastFrameEnd_{};
};

/*
 * Turns payloads into flagged, escaped, checked frames and back. Sending builds the frame, drops
 * stale input and writes once; receiving looks for an opening flag, collects bytes up to the
 * closing one and gives them to parseFrame, which unescapes first and then compares the check
 * value. An error can leave the rest of a frame unread, which the discard in the next sendFrame
 * clears away.
 */
#include "comm/Cm_link_hdlc.h"

#include <cstring>
#include <vector>

#include "comm/Cm.h"
#include "comm/Cm_checksum_crc16.h"
#include "framework/Bs_result.h"

unsigned short cHdlc::frameCrc(const unsigned char* payload, const unsigned& length) {
    cCrc16 crc(kFrameCrcInitial);
    crc.update(kHdlcFlag);
    crc.updateBlock(payload, length);
    return crc.value();
}

// The first pass counts the bytes that need an escape, so the result gets its exact size: 7E 01 7D
// becomes 7D 5E 01 7D 5D, 3 bytes plus 2. Filling a separate buffer lets out and in be the same
// object.
void cHdlc::escape(cDataBuf& out, const cDataBuf& in) {
    unsigned extra = 0;
    for (unsigned i = 0; i < in.size(); ++i)
        if (in.data()[i] == kHdlcFlag || in.data()[i] == kHdlcEscape) ++extra;
    cDataBuf result(in.size() + extra);
    unsigned o = 0;
    for (unsigned i = 0; i < in.size(); ++i) {
        const unsigned char b = in.data()[i];
        if (b == kHdlcFlag || b == kHdlcEscape) {
            result.at(o++) = kHdlcEscape;
            result.at(o++) = b ^ kHdlcEscapeXor;
        } else {
            result.at(o++) = b;
        }
    }
    out.assign(result);
}

int cHdlc::unescape(cDataBuf& out, const cDataBuf& in) {
    unsigned pairs = 0;
    for (unsigned i = 0; i < in.size(); ++i) {
        const unsigned char b = in.data()[i];
        if (b == kHdlcFlag) return errBadFrame;
        if (b == kHdlcEscape) {
            if (i + 1 >= in.size()) return errBadFrame;
            const unsigned char next = in.data()[i + 1];
            // Just the two pairs that escape makes are accepted; 7D 31 is refused although the XOR
            // would give a value for it.
            if (next != (kHdlcEscape ^ kHdlcEscapeXor) && next != (kHdlcFlag ^ kHdlcEscapeXor)) return errBadFrame;
            ++pairs;
            ++i;
        }
    }
    cDataBuf result(in.size() - pairs);
    unsigned o = 0;
    // The first pass has proved that each escape has a partner, so stepping past it here stays
    // inside the input.
    for (unsigned i = 0; i < in.size(); ++i) {
        const unsigned char b = in.data()[i];
        if (b == kHdlcEscape) {
            result.at(o++) = in.data()[++i] ^ kHdlcEscapeXor;
        } else {
            result.at(o++) = b;
        }
    }
    out.assign(result);
    return errOk;
}

void cHdlc::buildFrame(cDataBuf& frame, const cDataBuf& payload) {
    const unsigned short crc = frameCrc(payload.data(), payload.size());
    cDataBuf body(payload.size() + 2);
    if (payload.size() > 0) std::memcpy(body.data(), payload.data(), payload.size());
    // The check bytes join the body before escaping, because either of them may itself be 7E or
    // 7D.
    body.at(static_cast<int>(payload.size())) = static_cast<unsigned char>(crc >> 8);
    body.at(static_cast<int>(payload.size() + 1)) = static_cast<unsigned char>(crc & 0xFF);
    cDataBuf escaped;
    escape(escaped, body);
    frame.resize(escaped.size() + 2);
    frame.at(0) = kHdlcFlag;
    std::memcpy(frame.data() + 1, escaped.data(), escaped.size());
    frame.at(static_cast<int>(frame.size() - 1)) = kHdlcFlag;
}

int cHdlc::parseFrame(cDataBuf& payload, const cDataBuf& frame) {
    const unsigned n = frame.size();
    // Two flags and two check bytes make 4, so the shortest frame that passes has 5 bytes and
    // carries one payload byte.
    if (n <= 4 || frame.data()[0] != kHdlcFlag || frame.data()[n - 1] != kHdlcFlag) return errBadFrame;
    cDataBuf inner(n - 2);
    std::memcpy(inner.data(), frame.data() + 1, n - 2);
    cDataBuf body;
    if (unescape(body, inner) != errOk) return errBadFrame;
    // An escaped body of 3 or more bytes can still shrink below the two check bytes.
    if (body.size() < 3) return errBadFrame;
    const unsigned len = body.size() - 2;
    const unsigned short crc = frameCrc(body.data(), len);
    if (body.data()[len] != (crc >> 8) || body.data()[len + 1] != (crc & 0xFF)) return errBadFrame;
    cDataBuf result(len);
    std::memcpy(result.data(), body.data(), len);
    payload.assign(result);
    return errOk;
}

int cHdlc::sendFrame(const cDataBuf& payload) {
    cIoLayer* io = getLower();
    if (!io) return errBadArgument;
    cDataBuf frame;
    buildFrame(frame, payload);
    const int r = io->discardInput();
    // A failed discard returns before the write, so nothing of the request has gone out.
    if (r != errOk) return r;
    return io->write(frame);
}

void cHdlc::expectReply(unsigned payloadBytes) {
    // The 4 are two flags and two check bytes. Escapes only lengthen a frame, so the hint stays a
    // lower bound.
    if (cIoLayer* io = getLower()) io->expectInput(payloadBytes + 4);
}

// Uses the lower layer unchecked, so callers test it first; b changes only on success.
int cHdlc::readByte(unsigned char& b) {
    const int r = getLower()->read(byte_);
    if (r == errOk) b = byte_.at(0);
    return r;
}

int cHdlc::receiveFrame(cDataBuf& payload) {
    if (!getLower()) return errBadArgument;
    unsigned char b = 0;
    int r = readByte(b);
    if (r != errOk) return r;
    if (b != kHdlcFlag) {
        // Inside a broken frame or noise: its closing flag must come within
        // the hunt, and the next frame's opening flag right after it.
        unsigned skipped = 0;
        for (;;) {
            // At most kHdlcMaxHuntBytes reads are spent here, the flag included, so endless noise
            // cannot hold the caller.
            if (skipped == kHdlcMaxHuntBytes) return errBadFrame;
            r = readByte(b);
            if (r != errOk) return r;
            if (b == kHdlcFlag) break;
            ++skipped;
        }
        r = readByte(b);
        if (r != errOk) return r;
        if (b != kHdlcFlag) return errBadFrame;
    }
    std::vector<unsigned char> collected;
    collected.reserve(64);
    collected.push_back(kHdlcFlag);
    do {
        // The limit counts both flags. A flag straight after the opening one ends the loop at two
        // bytes, which parseFrame refuses.
        if (collected.size() >= kHdlcMaxFrameBytes) return errBadFrame;
        r = readByte(b);
        if (r != errOk) return r;
        collected.push_back(b);
    } while (b != kHdlcFlag);
    cDataBuf frame(static_cast<unsigned>(collected.size()));
    std::memcpy(frame.data(), collected.data(), collected.size());
    return parseFrame(payload, frame);
}

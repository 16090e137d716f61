#pragma once

#include "comm/Cm_data_buf.h"
#include "comm/Cm_link_layer.h"

// The framing layer: each payload travels as
//   7E, escape(payload, check high byte, check low byte), 7E
// where the check value is cCrc16 from kFrameCrcInitial over 7E and the
// payload, and escaping turns 7D into 7D 5D and 7E into 7D 5E.
class cHdlc : public cLinkLayer {
public:
    cHdlc() = default;
    ~cHdlc() override = default;

    // Discards stale input, then writes the whole frame in one call.
    int sendFrame(const cDataBuf& payload) override;
    // Reads one frame, one byte per read of the lower layer, and stops at its
    // closing flag; bytes after it are left for the next call.
    int receiveFrame(cDataBuf& payload) override;
    // Flags and check value around the payload, escapes not counted.
    void expectReply(unsigned payloadBytes) override;

    static void buildFrame(cDataBuf& frame, const cDataBuf& payload);
    // 0 or errBadFrame; the payload is replaced only on success.
    static int parseFrame(cDataBuf& payload, const cDataBuf& frame);
    static void escape(cDataBuf& out, const cDataBuf& in);
    // 0 or errBadFrame; out is replaced only on success.
    static int unescape(cDataBuf& out, const cDataBuf& in);
    // The check value of a payload.
    static unsigned short frameCrc(const unsigned char* payload, const unsigned& length);

private:
    int readByte(unsigned char& b);
    cDataBuf byte_{1};
};

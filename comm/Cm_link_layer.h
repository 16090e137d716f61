#pragma once

#include "comm/Cm_data_buf.h"
#include "comm/Cm_io_layer.h"
#include "comm/Cm_proto_layer.h"

// Frame transport over a byte transport.
class cLinkLayer : public cProtoLayer<cIoLayer> {
public:
    virtual int sendFrame(const cDataBuf& payload) = 0;
    // The payload is replaced only on success.
    virtual int receiveFrame(cDataBuf& payload) = 0;
    // The next frame's payload has at least this many bytes (a hint for the
    // transport below, see cIoLayer::expectInput).
    virtual void expectReply(unsigned payloadBytes) { (void)payloadBytes; }
};

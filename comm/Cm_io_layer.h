#pragma once

#include "comm/Cm_basic_proto_layer.h"
#include "comm/Cm_data_buf.h"

// Byte transport at the bottom of a stack. Results are 0 or a negative
// result code (Bs_result.h).
class cIoLayer : public cBasicProtoLayer {
public:
    virtual int open() = 0;
    virtual int close() = 0;
    virtual bool isOpen() = 0;
    // Fills the whole buffer; its length is the number of bytes wanted.
    virtual int read(cDataBuf& buf) = 0;
    // Sends the whole buffer.
    virtual int write(const cDataBuf& buf) = 0;
    // Throws away bytes that arrived and were not read yet, so that a late
    // answer to an earlier request is not taken for the next one.
    virtual int discardInput() { return 0; }
    // The reads that follow take at least this many bytes that the far end
    // sends back to back (a reply of known length): a transport may collect
    // them as they are due instead of waking for each. A hint only; the next
    // write or discard ends it.
    virtual void expectInput(unsigned bytes) { (void)bytes; }
};

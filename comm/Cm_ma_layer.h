#pragma once

#include <string>

#include "comm/Cm_link_layer.h"
#include "comm/Cm_proto_layer.h"

class cDataMapChunk;

// The memory-access interface of the device daemon: reads and writes the
// controller's memory node by node, one request frame and one reply frame
// per transaction, no retries.
class cMemAccessLayer : public cProtoLayer<cLinkLayer> {
public:
    // Byte order of the controller's multi-byte values in this protocol version.
    virtual bool isDeviceLittleEndian() = 0;
    virtual int readSoftwareVersion(unsigned& v) = 0;
    virtual int ping() = 0;
    virtual int sendPassword(const std::string& text) = 0;
    virtual int requestRandomPassword(std::string& out) = 0;
    // Chunks of a tree map: the node's image bytes at the node's address.
    virtual int writeChunk(cDataMapChunk* chunk) = 0;
    virtual int readChunk(cDataMapChunk* chunk) = 0;

    // Whether the controller answered the last write with its refusal. Such
    // a write still gives errBadReply, as any other unusable answer does;
    // this tells the two apart for a caller that must know which node the
    // controller will not take.
    bool lastWriteRefused() const { return lastWriteRefused_; }
    // Whether the last transaction's request went out whole: when its
    // answer then fails, the controller may have acted on it.
    bool lastRequestSent() const { return lastRequestSent_; }

protected:
    // Every transfer begins knowing nothing of its own: a call that fails
    // before its request goes out never reports the facts of the one before.
    void beginTransfer() {
        lastWriteRefused_ = false;
        lastRequestSent_ = false;
    }

    bool lastWriteRefused_ = false;
    bool lastRequestSent_ = false;
};

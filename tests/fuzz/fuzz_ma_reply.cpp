// The judgement of memory-access replies, directly and through both protocol
// versions: a reply is accepted only as the acknowledgement of a write or as
// a read reply that echoes the request, and out is written only then.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "comm/Cm_link_layer.h"
#include "comm/Cm_ma_velmora.h"
#include "comm/Cm_ma_velmora_mib_rs_v0.h"
#include "comm/Cm_ma_velmora_mib_rs_v1.h"
#include "framework/Bs_result.h"

namespace {

class ReplyLink : public cLinkLayer {
public:
    ReplyLink(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    int sendFrame(const cDataBuf& payload) override {
        sent.assign(payload.data(), payload.data() + payload.size());
        return errOk;
    }
    int receiveFrame(cDataBuf& payload) override {
        payload.resize(static_cast<unsigned>(size_));
        if (size_) std::memcpy(payload.data(), data_, size_);
        return errOk;
    }
    std::vector<std::uint8_t> sent;

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

bool isKnownResult(int r) {
    return r == errOk || r == errBadReply || r == errPasswordRequired || r == errRefused;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // First byte: version and length wanted; second: address level 2; the rest is the reply.
    const bool v1 = data[0] & 0x80;
    const unsigned len = 1 + (data[0] & 0x3F);
    const unsigned char addr[3] = {5, data[1], 0};
    const std::uint8_t* reply = data + 2;
    const std::size_t replySize = size - 2;

    cDataBuf buf(static_cast<unsigned>(replySize));
    if (replySize) std::memcpy(buf.data(), reply, replySize);
    const int w = cVelmoraLayer::judgeWriteReply(buf);
    if (w == errOk && reply[0] != maWriteAck) std::abort();
    if (w != errOk && w != errBadReply && w != errPasswordRequired) std::abort();

    cVelmoraMibRsV0* ma = v1 ? new cVelmoraMibRsV1 : new cVelmoraMibRsV0;
    auto* link = new ReplyLink(reply, replySize);
    ma->setLower(link);
    std::vector<std::uint8_t> out(len, 0xA5);
    const int r = ma->readMemory(addr, out.data(), len);
    if (!isKnownResult(r)) std::abort();
    if (r == errOk) {
        if (replySize < 5 + len || reply[0] != maReadReply) std::abort();
        if (std::memcmp(reply + 1, link->sent.data() + 1, 4) != 0) std::abort();
        if (std::memcmp(out.data(), reply + 5, len) != 0) std::abort();
    } else {
        for (auto b : out)
            if (b != 0xA5) std::abort();
    }
    const unsigned char value = 1;
    if (ma->writeMemory(addr, &value, 1) != w) std::abort();
    unsigned version = 0;
    if (!isKnownResult(ma->readSoftwareVersion(version))) std::abort();
    delete ma;
    return 0;
}

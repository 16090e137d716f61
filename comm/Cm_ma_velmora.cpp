/*
 * Judges reply payloads by their first byte and maps link failures to result codes, without
 * keeping state. A read's bytes reach the caller only after message byte, length and echoed header
 * have all passed.
 */
#include "comm/Cm_ma_velmora.h"

#include <cstring>

#include "framework/Bs_result.h"

int cVelmoraLayer::judgeWriteReply(const cDataBuf& reply) {
    if (reply.size() == 0) return errBadReply;
    switch (reply.data()[0]) {
    case maWriteAck:
        return errOk;
    case maPasswordRequired:
        return errPasswordRequired;
    default:  // a refused write is a bad reply too
        return errBadReply;
    }
}

bool cVelmoraLayer::isRefusal(const cDataBuf& reply) { return reply.size() > 0 && reply.data()[0] == maRefused; }

int cVelmoraLayer::judgeReadReply(const cDataBuf& reply, const unsigned char request[kMaHeaderSize],
                                  unsigned char* out, const unsigned& len) {
    if (reply.size() == 0) return errBadReply;
    switch (reply.data()[0]) {
    case maPasswordRequired:
        return errPasswordRequired;
    case maRefused:
        return errRefused;
    case maReadReply:
        break;
    default:
        return errBadReply;
    }
    // Testing the header size first keeps the unsigned subtraction from wrapping on a reply of,
    // say, 3 bytes.
    if (reply.size() < kMaHeaderSize || reply.size() - kMaHeaderSize < len) return errBadReply;
    // The comparison starts at byte 1 because the message bytes differ: 0x12 asks, 0x13 answers.
    if (std::memcmp(reply.data() + 1, request + 1, kMaHeaderSize - 1) != 0) return errBadReply;
    std::memcpy(out, reply.data() + kMaHeaderSize, len);
    return errOk;
}

int cVelmoraLayer::linkFailure(int result) { return result == errSystem ? errSystem : errBadReply; }

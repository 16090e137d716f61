#pragma once

#include "comm/Cm_data_buf.h"
#include "comm/Cm_ma_layer.h"

// First byte of a memory-access message.
enum : unsigned char {
    maWriteRequest = 0x10,
    maWriteAck = 0x11,
    maReadRequest = 0x12,
    maReadReply = 0x13,
    maPasswordRequired = 0x66,
    maRefused = 0x67,
};

// Protocol version bytes of the two versions.
constexpr unsigned char kMaVersionByteV0 = 0;
constexpr unsigned char kMaVersionByteV1 = 2;

// Request header: message byte, version byte, three address bytes.
constexpr unsigned kMaHeaderSize = 5;

// Addresses that are the same in every firmware version.
constexpr unsigned char kMaSoftwareVerAddress[3] = {5, 3, 0};
constexpr unsigned char kMaPasswdAddress[3] = {5, 9, 0};
constexpr unsigned char kMaRandPasswdRequestAddress[3] = {5, 11, 0};
constexpr unsigned kMaSoftwareVerSize = 4;
constexpr unsigned kMaPasswdSize = 8;

// The controller's protocol family.
class cVelmoraLayer : public cMemAccessLayer {
public:
    // Judgement of a reply to a write: 0 for the acknowledgement,
    // errPasswordRequired, or errBadReply (a refusal included).
    static int judgeWriteReply(const cDataBuf& reply);
    // The controller's refusal (0x67), as opposed to any other bad answer.
    static bool isRefusal(const cDataBuf& reply);
    // Judgement of a reply to a read of len bytes whose request header is
    // given: 0 with the value copied to out (only then), errPasswordRequired,
    // errRefused, or errBadReply for anything else, a wrong echo included.
    static int judgeReadReply(const cDataBuf& reply, const unsigned char request[kMaHeaderSize], unsigned char* out,
                              const unsigned& len);
    // A failure below the protocol: a system failure stays one, everything
    // else (time-out, bad frame, port not open) is a bad reply.
    static int linkFailure(int result);
};

/*
 * Performs memory reads and writes as one request and one reply over the link layer. The version,
 * ping and password calls go through the virtual readMemory and writeMemory, so a derived class
 * that overrides these two changes the version byte for them all. Below them, readMemoryAs and
 * writeMemoryAs check arguments, build the request, run exchange and let the inherited judges rate
 * the reply.
 */
#include "comm/Cm_ma_velmora_mib_rs_v0.h"

#include <cstring>

#include "comm/Cm_io_comport.h"
#include "framework/Bs_result.h"

bool cVelmoraMibRsV0::isDeviceLittleEndian() { return true; }

int cVelmoraMibRsV0::readSoftwareVersion(unsigned& v) {
    unsigned char b[kMaSoftwareVerSize];
    const int r = readMemory(kMaSoftwareVerAddress, b, kMaSoftwareVerSize);
    // Low byte first: 01 02 00 00 gives 0x0201, which is 513. On failure v keeps its old value.
    if (r == errOk) v = unsigned(b[0]) | (unsigned(b[1]) << 8) | (unsigned(b[2]) << 16) | (unsigned(b[3]) << 24);
    return r;
}

int cVelmoraMibRsV0::ping() {
    unsigned char scratch[kMaSoftwareVerSize];
    return readMemory(kMaSoftwareVerAddress, scratch, kMaSoftwareVerSize);
}

int cVelmoraMibRsV0::sendPassword(const std::string& text) {
    unsigned char field[kMaPasswdSize] = {};
    std::memcpy(field, text.data(), text.size() < kMaPasswdSize ? text.size() : kMaPasswdSize);
    const int r = writeMemory(kMaPasswdAddress, field, kMaPasswdSize);
    if (r != errOk) return r;
    return ping();
}

int cVelmoraMibRsV0::requestRandomPassword(std::string& out) {
    // Cleared first, so a failure at either step below leaves out empty.
    out.clear();
    const unsigned char request = 1;
    // This write must succeed before the key is read from the password address.
    int r = writeMemory(kMaRandPasswdRequestAddress, &request, 1);
    if (r != errOk) return r;
    unsigned char key[kMaPasswdSize];
    r = readMemory(kMaPasswdAddress, key, kMaPasswdSize);
    if (r != errOk) return r;
    // The explicit length keeps zero bytes in the key and needs no terminator.
    out.assign(reinterpret_cast<const char*>(key), kMaPasswdSize);
    return errOk;
}

int cVelmoraMibRsV0::writeMemory(const unsigned char addr[3], const unsigned char* data, const unsigned& len) {
    return writeMemoryAs(kMaVersionByteV0, addr, data, len);
}

int cVelmoraMibRsV0::readMemory(const unsigned char addr[3], unsigned char* out, const unsigned& len) {
    return readMemoryAs(kMaVersionByteV0, addr, out, len);
}

int cVelmoraMibRsV0::exchange(const cDataBuf& request, cDataBuf& reply, unsigned replyBytes) {
    // One raise for the whole transaction: the port's reads and writes below
    // find the priority already raised and leave it alone.
    cComPort::cPriorityChanger raised(cComPort::kTimeCriticalPriority);
    // Not tested for null here; both callers have done so.
    cLinkLayer* link = getLower();
    lastRequestSent_ = false;
    int r = link->sendFrame(request);
    if (r != errOk) return linkFailure(r);
    // Set between sending and receiving, so it stays true when only the answer fails.
    lastRequestSent_ = true;
    link->expectReply(replyBytes);
    r = link->receiveFrame(reply);
    if (r != errOk) return linkFailure(r);
    return errOk;
}

int cVelmoraMibRsV0::writeMemoryAs(unsigned char versionByte, const unsigned char addr[3], const unsigned char* data,
                                   const unsigned& len) {
    beginTransfer();
    if (!data || !addr || !getLower() || len == 0) return errBadArgument;
    cDataBuf request(kMaHeaderSize + len);
    request.at(0) = maWriteRequest;
    request.at(1) = versionByte;
    std::memcpy(request.data() + 2, addr, 3);
    std::memcpy(request.data() + kMaHeaderSize, data, len);
    cDataBuf reply;
    const int r = exchange(request, reply, 1);
    if (r != errOk) return r;
    // Noted before judging, since judgeWriteReply gives errBadReply for a refusal and for other
    // bad answers alike.
    lastWriteRefused_ = isRefusal(reply);
    return judgeWriteReply(reply);
}

int cVelmoraMibRsV0::readMemoryAs(unsigned char versionByte, const unsigned char addr[3], unsigned char* out,
                                  const unsigned& len) {
    beginTransfer();
    if (!out || !addr || !getLower() || len == 0) return errBadArgument;
    cDataBuf request(kMaHeaderSize);
    request.at(0) = maReadRequest;
    request.at(1) = versionByte;
    std::memcpy(request.data() + 2, addr, 3);
    cDataBuf reply;
    // The reply repeats the header before the value, so a 4-byte read expects 9 bytes.
    const int r = exchange(request, reply, kMaHeaderSize + len);
    if (r != errOk) return r;
    return judgeReadReply(reply, request.data(), out, len);
}

/*
 * Replaces only what differs from V0: the version byte and the byte order, by which 01 02 03 04
 * reads as 0x01020304. Inherited ping, password and chunk calls reach these overrides through
 * virtual calls.
 */
#include "comm/Cm_ma_velmora_mib_rs_v1.h"

#include "framework/Bs_result.h"

bool cVelmoraMibRsV1::isDeviceLittleEndian() { return false; }

int cVelmoraMibRsV1::readSoftwareVersion(unsigned& v) {
    unsigned char b[kMaSoftwareVerSize];
    const int r = readMemory(kMaSoftwareVerAddress, b, kMaSoftwareVerSize);
    if (r == errOk) v = (unsigned(b[0]) << 24) | (unsigned(b[1]) << 16) | (unsigned(b[2]) << 8) | unsigned(b[3]);
    return r;
}

int cVelmoraMibRsV1::writeMemory(const unsigned char addr[3], const unsigned char* data, const unsigned& len) {
    return writeMemoryAs(kMaVersionByteV1, addr, data, len);
}

int cVelmoraMibRsV1::readMemory(const unsigned char addr[3], unsigned char* out, const unsigned& len) {
    return readMemoryAs(kMaVersionByteV1, addr, out, len);
}

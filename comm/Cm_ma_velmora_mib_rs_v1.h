#pragma once

#include "comm/Cm_ma_velmora_mib_rs_v0.h"

// Memory-access protocol version V1: version byte 2, multi-byte values
// big-endian.
class cVelmoraMibRsV1 : public cVelmoraMibRsV0 {
public:
    bool isDeviceLittleEndian() override;
    int readSoftwareVersion(unsigned& v) override;
    int writeMemory(const unsigned char addr[3], const unsigned char* data, const unsigned& len) override;
    int readMemory(const unsigned char addr[3], unsigned char* out, const unsigned& len) override;
};

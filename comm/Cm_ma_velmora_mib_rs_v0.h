#pragma once

#include <string>

#include "comm/Cm_ma_velmora.h"

class cTreeMapChunk;

// Memory-access protocol version V0: version byte 0, multi-byte values
// little-endian.
class cVelmoraMibRsV0 : public cVelmoraLayer {
public:
    bool isDeviceLittleEndian() override;
    int readSoftwareVersion(unsigned& v) override;
    int ping() override;
    // Sends the first 8 characters, a shorter text filled up with zero bytes,
    // then pings: the controller answers the ping with errPasswordRequired
    // while it still wants the password.
    int sendPassword(const std::string& text) override;
    int requestRandomPassword(std::string& out) override;
    int writeChunk(cDataMapChunk* chunk) override;
    int readChunk(cDataMapChunk* chunk) override;

    // The address of a tree-map chunk: its index path, 0 for missing levels.
    virtual void mibAddressOf(unsigned char addr[3], cTreeMapChunk* chunk);
    virtual int writeMemory(const unsigned char addr[3], const unsigned char* data, const unsigned& len);
    virtual int readMemory(const unsigned char addr[3], unsigned char* out, const unsigned& len);

protected:
    int writeMemoryAs(unsigned char versionByte, const unsigned char addr[3], const unsigned char* data,
                      const unsigned& len);
    int readMemoryAs(unsigned char versionByte, const unsigned char addr[3], unsigned char* out,
                     const unsigned& len);

private:
    // One request frame, one reply frame, whose payload has replyBytes when
    // the controller answers as asked.
    int exchange(const cDataBuf& request, cDataBuf& reply, unsigned replyBytes);
};

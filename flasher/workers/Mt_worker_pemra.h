#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "flasher/Mt_worker.h"
#include "flasher/workers/Wk_protocol_constants.h"
#include "flasher/workers/Wk_srecord_image.h"

// The Pemra families' bootloader worker: a plain byte stream through a
// byte scrambler, no framing. The two families differ only in the points
// of sPemraFamily.
namespace pyrelle {

struct sPemraFamily {
    bool plainFirstSync;      // Pemra3: the bootloader's sync comes plain and is confirmed
    int initialWaits;         // synchronisations before the first sequence
    int retryTries;           // sync tries after a failed sequence
    std::uint16_t markerPage; // erased after identify
    std::uint16_t markerAddress;
    int identifyPauseMs;      // pause before the identify request
};

inline constexpr sPemraFamily kPemra3Family{true, 1, 30, 0xFCC0, 0xFCFF, 0};
inline constexpr sPemraFamily kPemra2Family{false, 2, 10, 0xFC80, 0xFCBF, 100};

// Request opcodes.
enum : std::uint8_t {
    pemraIdentify = 0xE2,
    pemraErase = 0x9D,
    pemraWrite = 0x1B,
    pemraRead = 0xA2,
    pemraRun = 0x73,
};

class cPemraWorker : public cWorker {
public:
    // A failed sequence is rerun at most this often.
    static constexpr int kMaxReruns = 3;
    static constexpr int kAckWaitMs = 1000;
    static constexpr int kMaxLoaderText = 255;

    cPemraWorker(const sPemraFamily& family, const sBootloaderConstants& constants, std::unique_ptr<cComPort> port,
                 TMemoryStream* stream, WindowHandle window);
    ~cPemraWorker() override;

protected:
    void Execute() override;

private:
    int parseFirmware();
    int waitForSync(int tries);
    int trySync();
    int runSequence();
    int identify();
    int checkGeometry() const;
    void buildJumpTable();
    int checkRanges() const;
    int programImage();
    template <class Block>
    int walkSpan(std::uint32_t first, std::uint32_t end, bool erasing, int status, Block&& block);
    int writeMarker();
    int erase(std::uint32_t address);
    int writeBlock(std::uint32_t address, std::uint32_t length);
    int readBlock(std::uint32_t address, std::uint32_t length, std::uint8_t* buffer);
    int waitAck();

    int sendBytes(const std::uint8_t* bytes, int count);
    int sendByte(std::uint8_t b) { return sendBytes(&b, 1); }
    // wrOk when all count bytes came, descrambled.
    int receiveBytes(std::uint8_t* bytes, int count);
    int receiveWord(std::uint32_t& value);
    std::uint32_t tableEnd() const;

    const sPemraFamily family_;
    const sBootloaderConstants constants_;

    // As the bootloader reports it.
    std::array<std::uint32_t, 8> rangeStart{};
    std::array<std::uint32_t, 8> rangeEnd{};
    std::uint32_t eraseUnit = 0;
    std::uint32_t writeUnit = 0;
    std::uint32_t jumpTableAddress = 0;
    std::uint32_t lowestVector = 0;
    std::array<std::uint8_t, 8> jumpTableHead{};
    char loaderText[40] = {};
    std::uint32_t rangeCount = 0;
    std::uint32_t loaderVersion = 0;
    bool readBackSupported = false;

    std::unique_ptr<sFirmwareImage> parsed_;   // the file's image, as parsed
    std::unique_ptr<sFirmwareImage> work_;     // the image a sequence programs
    bool portFailed_ = false;                  // the port itself failed: waiting is in vain
};

}  // namespace pyrelle

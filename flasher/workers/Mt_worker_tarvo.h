#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "flasher/Mt_worker.h"
#include "flasher/workers/Wk_protocol_constants.h"
#include "flasher/workers/Wk_tarvo_records.h"

namespace pyrelle {

// Tarvo request bytes.
enum : std::uint8_t {
    tarvoPasswordQuery = 0xEE,
    tarvoPassword = 0xEA,
    tarvoRead = 0x95,
    tarvoSpeed = 0xE8,
    tarvoErase = 0xE4,
    tarvoPageSelect = 0x74,
    tarvoWrite = 0x86,
    tarvoFinish = 0xE9,
    tarvoStart = 0xB4,
};

// Acknowledgement statuses.
enum : std::uint8_t { tarvoAckDone = 0xE0, tarvoAckError = 0xE1, tarvoAckPassword = 0xEA };

// The speed request's code for a line speed.
std::uint8_t tarvoSpeedCode(int baud);

namespace nTarvo {

// Tarvo controllers: wake-up, password, type and version check, speed,
// erase, write and read-back record by record, finish, start. Mode 1 only
// wakes the bootloader and starts the controller again.
class cWorker : public pyrelle::cWorker {
public:
    static constexpr int kWakeUpCycles = 3001;
    static constexpr int kVerifyAttempts = 3;

    cWorker(std::unique_ptr<cComPort> port, unsigned char mode, TMemoryStream* stream, WindowHandle window, int ecuType,
            const std::string& password, int speed,
            const sBootloaderConstants& constants = defaultBootloaderConstants(), int wakeUpCycles = kWakeUpCycles);
    ~cWorker() override;

    unsigned char loaderVersionFound() const { return loaderVersion; }

protected:
    void Execute() override;

private:
    int enterBootloader();
    int sendWakeUp();
    int readWakeUpReply();
    int identify();
    int queryPassword();
    int sendPassword();
    int setSpeed();
    int erase();
    int program();
    int verify();
    int pass(bool verifying);
    int pageSelect(std::uint32_t address, int attempts);
    int writeBlock(sTarvoRecord& record);
    int verifyBlock(sTarvoRecord& record);
    int finishRequest();
    int run();
    int waitAck(int attempts);

    int send(const std::uint8_t* bytes, int count);
    int sendOne(std::uint8_t b) { return send(&b, 1); }
    int receive(std::uint8_t* bytes, int count);
    bool stopped();
    std::uint8_t T(std::uint8_t b) const { return tarvoByte(constants_, b); }

    std::string password;
    int ecuType;
    unsigned char loaderVersion = 0;
    int speed;

    const sBootloaderConstants constants_;
    const int wakeUpCycles_;
    std::string text_;
    bool portFailed_ = false;
};

}  // namespace nTarvo
}  // namespace pyrelle

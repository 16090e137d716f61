/*
 * Flashes a controller through its serial bootloader. Execute runs the steps in a fixed order and
 * stops at the first that does not return wrOk; setSpeed and finishRequest act on the
 * loaderVersion that identify leaves. Writing and verifying share one walk over text_, which is
 * filled and checked before the port is used. Requests go out through send, except the wake-up
 * packet, and replies come in through receive; both note a failed port in portFailed_, which the
 * loops test through stopped.
 */
#include "flasher/workers/Mt_worker_tarvo.h"

#include <algorithm>
#include <vector>

#include "flasher/Mt_worker_messages.h"

namespace pyrelle {

// The code is the line speed in thousands, rounded down: 115200 gives 115, which is 0x73. A speed
// not listed is coded as 9, the value for 9600.
std::uint8_t tarvoSpeedCode(int baud) {
    switch (baud) {
    case 19200: return 0x13;
    case 38400: return 0x26;
    case 57600: return 0x39;
    case 115200: return 0x73;
    default: return 0x09;
    }
}

namespace nTarvo {

namespace {

// Attempts count one-byte reads, so the time they allow depends on the port's read timeout.
constexpr int kAckAttempts = 2;
constexpr int kLongAckAttempts = 200;   // erase, and page select while verifying
constexpr int kWakeUpTries = 6;
constexpr int kWakeUpTriesAtSpeed = 10;
constexpr int kPasswordLength = 8;
constexpr std::uint32_t kIdentityAddress = 0xFEFE;
constexpr int kIdentityLength = 32;

}  // namespace

cWorker::cWorker(std::unique_ptr<cComPort> port, unsigned char mode, TMemoryStream* stream, WindowHandle window,
                 int ecuType, const std::string& password, int speed, const sBootloaderConstants& constants,
                 int wakeUpCycles)
    : pyrelle::cWorker(std::move(port), stream, window),
      password(password),
      ecuType(ecuType),
      speed(speed),
      constants_(constants),
      wakeUpCycles_(wakeUpCycles) {
    this->mode = mode;
}

// finish must come first: Execute belongs to this class and reads text_, so neither may go while
// it runs.
cWorker::~cWorker() {
    finish();
    std::fill(text_.begin(), text_.end(), 'a');
}

// portFailed_ is not cleared again, so a single negative count from the port ends the job at the
// next check.
bool cWorker::stopped() { return isStopRequested() || portFailed_; }

void cWorker::Execute() {
    if (mode == wmProgram) {
        if (stream) {
            stream->Seek(0);
            text_.resize(static_cast<std::size_t>(stream->Size()));
            // The text is cut to the number of bytes really read, so a short read leaves no zero
            // bytes at its end.
            text_.resize(stream->Read({reinterpret_cast<unsigned char*>(text_.data()), text_.size()}));
        }
        // A damaged text is refused before the controller is touched.
        result = tarvoCheckText(text_);
        if (result != wrOk) return;
        // identify stands before erase, so a controller of the wrong type is refused while its
        // contents are still intact.
        int (cWorker::*const steps[])() = {&cWorker::enterBootloader, &cWorker::identify, &cWorker::setSpeed,
                                           &cWorker::erase,           &cWorker::program,  &cWorker::verify,
                                           &cWorker::finishRequest,   &cWorker::run};
        for (auto step : steps) {
            result = (this->*step)();
            if (result != wrOk) break;
        }
        if (result == wrOk) post(wsDone, 0);
    } else if (mode == wmRestart) {
        // No password, version or speed request is made here; the start command goes out at the
        // rate at which the wake-up was answered.
        result = enterBootloader();
        if (result == wrOk) result = run();
    }
    // A stop surfaces as whatever error the interrupted step returned, so it is reported uniformly
    // as wrCommunication. A job that still ended with wrOk keeps that result.
    if (result != wrOk && isStopRequested()) result = wrCommunication;
}

// A short write fails the step but does not mark the port as failed; only a negative count does.
int cWorker::send(const std::uint8_t* bytes, int count) {
    const int n = port->write(bytes, count);
    if (n < 0) portFailed_ = true;
    return n == count ? wrOk : wrCommunication;
}

// Returns the raw count, which may be short or negative, so callers compare it with the length
// they need.
int cWorker::receive(std::uint8_t* bytes, int count) {
    const int n = port->read(bytes, count);
    if (n < 0) portFailed_ = true;
    return n;
}

int cWorker::sendWakeUp() {
    // Whether the packet went out is not checked: the reply tells.
    port->write(constants_.tarvoWakeUp.data(), static_cast<int>(constants_.tarvoWakeUp.size()));
    return wrOk;
}

// Done and error status alike show that the bootloader is listening, so either ends the wake-up.
// The other two bytes must arrive but are not examined.
int cWorker::readWakeUpReply() {
    std::uint8_t reply[3] = {};
    if (receive(reply, 3) < 3) return wrCommunication;
    if (reply[0] != tarvoAckDone && reply[0] != tarvoAckError) return wrCommunication;
    if (sleepUnlessStopped(20)) return wrCommunication;
    port->recover();
    port->setAbortOnError(true);
    return wrOk;
}

// One cycle sends up to 24 packets: twice six at 9600 and one at 19200, then ten at the chosen
// speed. The default of 3001 cycles makes that 72024 at most. On success the port stays at the
// rate that was answered, and the next requests rely on it.
int cWorker::enterBootloader() {
    post(wsResetting, 0);
    port->recover();
    for (int cycle = 0; cycle < wakeUpCycles_; ++cycle) {
        for (int round = 0; round < 2; ++round) {
            if (stopped()) return wrCommunication;
            port->setBaudRate(9600);
            for (int i = 0; i < kWakeUpTries; ++i) {
                if (stopped()) return wrCommunication;
                sendWakeUp();
                if (readWakeUpReply() == wrOk) return wrOk;
            }
            port->setBaudRate(19200);
            // No reply is read at this rate; the next read follows a change of speed and another
            // packet.
            sendWakeUp();
        }
        if (stopped()) return wrCommunication;
        port->setBaudRate(speed);
        for (int i = 0; i < kWakeUpTriesAtSpeed; ++i) {
            if (stopped()) return wrCommunication;
            sendWakeUp();
            if (readWakeUpReply() == wrOk) return wrOk;
        }
    }
    return wrCommunication;
}

// Waits for the status byte, then takes the two bytes that complete the acknowledgement. Their
// values are ignored, but if they are missing the acknowledgement counts as failed.
int cWorker::waitAck(int attempts) {
    std::uint8_t status = 0;
    bool got = false;
    for (int i = 0; i < attempts && !got; ++i) {
        if (stopped()) return wrCommunication;
        got = receive(&status, 1) == 1;
    }
    if (!got) return wrCommunication;
    std::uint8_t rest[2];
    if (receive(rest, 2) < 2) return wrCommunication;
    switch (status) {
    case tarvoAckDone: return wrOk;
    case tarvoAckPassword: return wrPasswordRequired;
    case tarvoAckError: return wrErrorStatus;
    default: return wrCommunication;
    }
}

int cWorker::queryPassword() {
    if (sendOne(tarvoPasswordQuery) != wrOk) return wrCommunication;
    const int r = waitAck(kAckAttempts);
    if (r == wrCommunication) return r;
    if (r != wrPasswordRequired) return wrOk;   // done, or the error status: on without a password
    if (password.empty()) return wrPasswordRequired;
    return sendPassword();
}

// The request is nine bytes: the command and eight password bytes, sent without the T transform. A
// password AB gives A, B and the filler bytes 2 to 7; a longer one is cut after eight.
int cWorker::sendPassword() {
    std::vector<std::uint8_t> request{tarvoPassword};
    for (int i = 0; i < kPasswordLength; ++i) {
        request.push_back(i < static_cast<int>(password.size()) ? static_cast<std::uint8_t>(password[i])
                                                               : constants_.tarvoPasswordFiller[i]);
    }
    if (send(request.data(), static_cast<int>(request.size())) != wrOk) return wrCommunication;
    return waitAck(kAckAttempts);
}

int cWorker::identify() {
    post(wsCheckingType, 0);
    loaderVersion = 0;
    int r = queryPassword();
    if (r != wrOk) return r;
    const auto a = tarvoAddress(constants_, kIdentityAddress);
    const std::uint8_t request[] = {tarvoRead, a[0], a[1], kIdentityLength - 1};
    if (send(request, 4) != wrOk) return wrCommunication;
    std::uint8_t identity[kIdentityLength];
    if (receive(identity, kIdentityLength) < kIdentityLength) return wrCommunication;
    std::uint8_t ack[3];
    if (receive(ack, 3) < 3) return wrCommunication;
    const std::uint8_t type = identity[0], version = identity[1];
    bool matched = false;
    // The reply stays in its transformed form; each candidate is put through T and compared, so no
    // inverse is needed. Versions 0 to 3 are refused at once.
    for (int v = 0; v <= 6 && !matched; ++v) {
        if (T(static_cast<std::uint8_t>(v)) != version) continue;
        matched = true;
        loaderVersion = static_cast<unsigned char>(v);
        if (v < 4) return wrUnsupportedBootloader;
    }
    // A version byte that matches none of 0 to 6 is handled as 6, so it gets both the speed and
    // the finish request.
    if (!matched) loaderVersion = 6;
    if (loaderVersion == 4) return wrOk;
    if (type == T(2)) {
        loaderVersion = 2;   // setSpeed refuses it
        return wrOk;
    }
    if (ecuType != 0) {
        bool fits = false;
        // Only the low four bits of the type must agree: ecuType 0x13 accepts 0x03, 0x13 and so on
        // up to 0xF3. An ecuType of 0 skips the check.
        for (int i = 0; i < 16 && !fits; ++i) fits = type == T(static_cast<std::uint8_t>(i * 16 + (ecuType & 0x0F)));
        if (!fits) return wrFirmwareMismatch;
    }
    return wrOk;
}

// Versions 4 and 5 stay at the rate found during wake-up. For 6 the request is written before the
// port changes speed, and no acknowledgement is read.
int cWorker::setSpeed() {
    if (loaderVersion < 4) return wrUnsupportedBootloader;
    if (loaderVersion < 6) return wrOk;
    const std::uint8_t request[] = {tarvoSpeed, tarvoSpeedCode(speed)};
    if (send(request, 2) != wrOk) return wrCommunication;
    port->setBaudRate(speed);
    return wrOk;
}

int cWorker::erase() {
    post(wsErasing, 0);
    if (sendOne(tarvoErase) != wrOk) return wrCommunication;
    return waitAck(kLongAckAttempts);
}

int cWorker::program() { return pass(false); }
int cWorker::verify() { return pass(true); }

// Each pass parses the text afresh, which matters because writeBlock and verifyBlock transform the
// record's data in place. Progress is the offset after the current line: 500 of 2000 bytes posts
// 25.
int cWorker::pass(bool verifying) {
    std::string line;
    sTarvoRecord record;
    for (std::size_t pos = 0; pos < text_.size();) {
        if (stopped()) return wrCommunication;
        pos = tarvoNextLine(text_, pos, line);
        if (line.empty()) continue;
        post(verifying ? wsVerifying : wsProgramming, static_cast<int>(pos * 100 / text_.size()));
        if (!tarvoParseRecord(line, record)) continue;
        int r = wrOk;
        if (!verifying) {
            r = writeBlock(record);
        } else if (record.address < 0xFF80 || record.address > 0xFFFF) {
            // The vector page is written but reads back otherwise.
            r = verifyBlock(record);
        }
        if (r != wrOk) return r;
    }
    return wrOk;
}

// Address 0x23456 selects page 2 here, and the block request then carries only 0x3456. Below
// 0x10000 nothing is sent.
int cWorker::pageSelect(std::uint32_t address, int attempts) {
    if (address < 0x10000) return wrOk;
    const auto a = tarvoAddress(constants_, 0x0030);
    const std::uint8_t request[] = {tarvoPageSelect, a[0], a[1], T(static_cast<std::uint8_t>(address >> 16))};
    if (send(request, 4) != wrOk) return wrCommunication;
    return waitAck(attempts) == wrOk ? wrOk : wrCommunication;
}

int cWorker::writeBlock(sTarvoRecord& record) {
    if (pageSelect(record.address, kAckAttempts) != wrOk) return wrCommunication;
    for (std::uint8_t& b : record.data) b = T(b);
    const auto a = tarvoAddress(constants_, static_cast<std::uint16_t>(record.address));
    // The length byte holds the count minus one, so 16 bytes are announced as 15 and one byte can
    // describe up to 256.
    const std::uint8_t header[] = {tarvoWrite, a[0], a[1], static_cast<std::uint8_t>(record.data.size() - 1)};
    if (send(header, 4) != wrOk) return wrCommunication;
    if (send(record.data.data(), static_cast<int>(record.data.size())) != wrOk) return wrCommunication;
    return waitAck(kAckAttempts);
}

// The expected data is transformed because the controller's bytes are compared as they arrive. One
// page selection serves all the attempts.
int cWorker::verifyBlock(sTarvoRecord& record) {
    if (pageSelect(record.address, kLongAckAttempts) != wrOk) return wrCommunication;
    for (std::uint8_t& b : record.data) b = T(b);
    const int count = static_cast<int>(record.data.size());
    const auto a = tarvoAddress(constants_, static_cast<std::uint16_t>(record.address));
    const std::uint8_t request[] = {tarvoRead, a[0], a[1], static_cast<std::uint8_t>(count - 1)};
    std::vector<std::uint8_t> got(static_cast<std::size_t>(count));
    int r = wrCommunication;
    for (int attempt = 0; attempt < kVerifyAttempts; ++attempt) {
        if (stopped()) return wrCommunication;
        if (send(request, 4) != wrOk) return wrCommunication;
        std::fill(got.begin(), got.end(), 0);
        const int n = receive(got.data(), count);
        r = wrOk;
        if (n < count) r = wrCommunication;
        // Positions that did not arrive count as differing.
        for (int i = 0; i < count; ++i) {
            if (i >= n || got[static_cast<std::size_t>(i)] != record.data[static_cast<std::size_t>(i)]) r = wrVerification;
        }
        // The acknowledgement is read even after a mismatch, and its failure replaces the mismatch
        // in r. After the last attempt wrVerification therefore means that the controller answered
        // properly but the data differed.
        if (waitAck(kAckAttempts) != wrOk) r = wrCommunication;
        if (r == wrOk) return wrOk;
        if (sleepUnlessStopped(50)) return wrCommunication;
        port->recover();
    }
    return r;
}

int cWorker::finishRequest() {
    if (loaderVersion < 6) return wrOk;
    if (sendOne(tarvoFinish) != wrOk) return wrCommunication;
    return waitAck(kAckAttempts);
}

// No reply is read, so wrOk means only that the byte was written.
int cWorker::run() { return sendOne(tarvoStart); }

}  // namespace nTarvo
}  // namespace pyrelle

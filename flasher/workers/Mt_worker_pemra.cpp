/*
 * Programs a controller through its bootloader over a serial port. Execute() parses the file once,
 * synchronises, then runs the whole sequence, again from the start after a failure that a rerun
 * may cure. A sequence asks the bootloader for its geometry, lays a jump table into a working copy
 * of the image, erases, writes, verifies and finally sets the marker. The geometry fields that
 * identify() fills steer the later steps, so they hold only for the sequence under way. Requests
 * and answers pass through sendBytes() and receiveBytes(), which scramble and descramble;
 * waitAck() and the plain first sync read the port directly.
 */
#include "flasher/workers/Mt_worker_pemra.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "flasher/Mt_worker_messages.h"

namespace pyrelle {

namespace {

// v & (v - 1) clears the lowest set bit: 64 & 63 is 0, but 96 & 95 is 64. Zero is refused
// separately, since walkSpan() divides by these units.
bool isPowerOfTwo(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Results after which a rerun cannot help: the file, the request limits or
// the bootloader itself is at fault.
bool endsRunAtOnce(int code) {
    return code == wrRequestLimit || code == wrInvalidFile || code == wrUnsupportedBootloader;
}

}  // namespace

cPemraWorker::cPemraWorker(const sPemraFamily& family, const sBootloaderConstants& constants,
                           std::unique_ptr<cComPort> port, TMemoryStream* stream, WindowHandle window)
    : cWorker(std::move(port), stream, window),
      family_(family),
      constants_(constants),
      parsed_(std::make_unique<sFirmwareImage>()),
      work_(std::make_unique<sFirmwareImage>()) {}

// finish() is called here because the members that Execute() works with still exist; by the time
// the base class's destructor runs they are gone.
cPemraWorker::~cPemraWorker() { finish(); }

void cPemraWorker::Execute() {
    result = parseFirmware();
    if (result != wrOk) return;
    post(wsIgnition, 0);
    for (int i = 0; i < family_.initialWaits; ++i) {
        result = waitForSync(0);
        if (result != wrOk) return;
    }
    // The count starts at 0 and is tested after the sequence, so kMaxReruns of 3 allows four
    // sequences in all.
    for (int rerun = 0;; ++rerun) {
        result = runSequence();
        if (result == wrOk || endsRunAtOnce(result) || rerun == kMaxReruns) break;
        // The bootloader re-synchronises after a failure; one that does not
        // within the tries ends the run with the sequence's code.
        if (waitForSync(family_.retryTries) != wrOk) break;
    }
    // A stop can surface as any failure code, depending on the step it met; here they all become
    // wrCommunication. A sequence that had already succeeded keeps wrOk.
    if (result != wrOk && isStopRequested()) result = wrCommunication;
}

int cPemraWorker::parseFirmware() {
    std::string text;
    if (stream) {
        // Only what lies after the stream's position is read; the min keeps a position past the
        // end from giving a negative size.
        text.resize(static_cast<std::size_t>(stream->Size() - std::min(stream->Position(), stream->Size())));
        const std::size_t n = stream->Read({reinterpret_cast<unsigned char*>(text.data()), text.size()});
        text.resize(n);
    }
    std::vector<std::string> lines = splitFirmwareLines(text);
    // The lines are strings of their own, so the text can be overwritten as soon as it is split;
    // they are wiped in turn after parsing.
    std::fill(text.begin(), text.end(), 'a');
    const int r = parseSRecordImage(lines, *parsed_);
    wipeLines(lines);
    return r;
}

// With tries at 0 it waits without limit, until a sync, a stop request or a failed port; otherwise
// it returns the last try's code.
int cPemraWorker::waitForSync(int tries) {
    int last = wrCommunication;
    for (int i = 0; tries == 0 || i < tries; ++i) {
        if (isStopRequested() || portFailed_) return wrCommunication;
        last = trySync();
        if (last == wrOk) {
            port->recover();
            port->setAbortOnError(true);
            return wrOk;
        }
    }
    return last;
}

// With plainFirstSync the first byte is compared as it comes, our scrambled sync answers it, and a
// scrambled sync must follow. Otherwise one scrambled sync each way is enough.
int cPemraWorker::trySync() {
    std::uint8_t b = 0;
    if (family_.plainFirstSync) {
        const int n = port->read(&b, 1);
        if (n < 0) portFailed_ = true;
        if (n != 1 || b != constants_.pemraSync) return wrCommunication;
    } else {
        port->recover();
        if (receiveBytes(&b, 1) != wrOk || b != constants_.pemraSync) return wrCommunication;
    }
    if (sendByte(constants_.pemraSync) != wrOk) return wrPortError;
    if (!family_.plainFirstSync) return wrOk;
    if (receiveBytes(&b, 1) != wrOk || b != constants_.pemraSync) return wrCommunication;
    return wrOk;
}

// Each sequence starts from a fresh copy of the parsed image, because buildJumpTable() and
// writeMarker() change the working one. The marker is written only after programming and verifying
// succeeded, so a sequence broken off earlier has not set it.
int cPemraWorker::runSequence() {
    *work_ = *parsed_;
    int r = identify();
    if (r == wrOk) r = checkGeometry();
    if (r != wrOk) return r;
    buildJumpTable();
    // The file is checked against the range before the marker page is
    // erased, so a file that does not fit leaves the working firmware valid.
    r = checkRanges();
    if (r == wrOk) r = erase(family_.markerPage);
    if (r == wrOk) r = programImage();
    if (r == wrOk) r = writeMarker();
    // The run request is the last one, and no acknowledgement is awaited: success means that the
    // byte was sent.
    if (r == wrOk) r = sendByte(pemraRun);
    if (r != wrOk) return r;
    post(wsDone, 0);
    return wrOk;
}

int cPemraWorker::identify() {
    // Cleared first, so that a rerun whose identify breaks off keeps nothing of the previous
    // answer.
    rangeStart.fill(0);
    rangeEnd.fill(0);
    eraseUnit = writeUnit = jumpTableAddress = lowestVector = 0;
    jumpTableHead.fill(0);
    std::memset(loaderText, 0, sizeof loaderText);
    rangeCount = 0;
    if (family_.identifyPauseMs > 0 && sleepUnlessStopped(family_.identifyPauseMs)) return wrCommunication;
    if (sendByte(pemraIdentify) != wrOk) return wrCommunication;
    std::uint8_t id = 0;
    if (receiveBytes(&id, 1) != wrOk) return wrCommunication;
    // The answer packs two things: 0x83 means version 3 with read-back, 0x03 the same version
    // without it.
    loaderVersion = id & 0x0F;
    readBackSupported = (id & 0x80) != 0;
    if (loaderVersion == 0) return wrUnsupportedBootloader;
    // The arrays have room for eight ranges, but this answer carries one; the loops over
    // rangeCount look at that one only.
    rangeCount = 1;
    // The order of this list is the order of the words on the line.
    for (std::uint32_t* field : {&rangeStart[0], &rangeEnd[0], &jumpTableAddress, &lowestVector, &eraseUnit, &writeUnit}) {
        if (receiveWord(*field) != wrOk) return wrCommunication;
    }
    if (receiveBytes(jumpTableHead.data(), 8) != wrOk) return wrCommunication;
    // The text ends at its 0 byte; a bootloader that babbles on is not one
    // to program through.
    for (int i = 0;; ++i) {
        if (i > kMaxLoaderText) return wrCommunication;
        std::uint8_t c = 0;
        if (receiveBytes(&c, 1) != wrOk) return wrCommunication;
        if (c == 0) break;
        // Only 39 characters are kept, so the last byte of loaderText stays 0; the rest are still
        // read, to leave the stream at the end of the answer.
        if (i < 39) loaderText[i] = static_cast<char>(c);
    }
    return wrOk;
}

// The table is 8 head bytes and 3 bytes per vector. With lowestVector at 0xFFC0 there are 62 / 2 +
// 1 = 32 vectors, so it ends 104 bytes after its start.
std::uint32_t cPemraWorker::tableEnd() const {
    const std::uint32_t vectors = lowestVector <= 0xFFFE ? (0xFFFE - lowestVector) / 2 + 1 : 0;
    return jumpTableAddress + 8 + 3 * vectors;
}

int cPemraWorker::checkGeometry() const {
    // A geometry the walk cannot use: no erase of the marker page for it.
    if (!isPowerOfTwo(eraseUnit) || !isPowerOfTwo(writeUnit)) return wrUnsupportedBootloader;
    // The table has to end at or below the lowest vector, or buildJumpTable() would overwrite
    // vectors it has yet to read.
    if (lowestVector == 0 || tableEnd() > sFirmwareImage::kSize || lowestVector < tableEnd()) {
        return wrUnsupportedBootloader;
    }
    for (std::uint32_t i = 0; i < rangeCount; ++i) {
        if (rangeStart[i] >= rangeEnd[i]) return wrUnsupportedBootloader;
    }
    return wrOk;
}

// Moves the file's vectors into a table of jumps, from 0xFFFE downwards: the target of 0xFFFE goes
// to offset 9 of the table, that of 0xFFFC to offset 12. It relies on checkGeometry() for the
// bounds.
void cPemraWorker::buildJumpTable() {
    sFirmwareImage& w = *work_;
    std::uint32_t at = jumpTableAddress;
    for (std::uint8_t b : jumpTableHead) w.image[at++] = b;
    bool supplied = false;
    for (std::uint32_t v = 0xFFFE; v >= lowestVector && v <= 0xFFFE; v -= 2) {
        w.image[at++] = 0xCC;   // the processor's absolute jump
        w.image[at++] = w.image[v];
        w.image[at++] = w.image[v + 1];
        if (w.mask[v] != sFirmwareImage::mNone && w.mask[v + 1] != sFirmwareImage::mNone) supplied = true;
        // The vectors' own addresses lose their marks, so they are neither checked against the
        // range nor programmed; their content travels in the table.
        w.mask[v] = w.mask[v + 1] = sFirmwareImage::mNone;
        if (v < 2) break;
    }
    // Without one complete vector from the file the table gets no marks, so it causes no traffic
    // of its own.
    if (!supplied) return;
    for (std::uint32_t a = jumpTableAddress; a < at; ++a) w.mask[a] = sFirmwareImage::mLaidIn;
}

int cPemraWorker::checkRanges() const {
    for (std::uint32_t a = 0; a < sFirmwareImage::kSize; ++a) {
        // Only bytes marked as the file's are checked; the table, marked mLaidIn, may lie outside
        // the range. The end of a range is exclusive.
        if (work_->mask[a] != sFirmwareImage::mFile) continue;
        bool inside = false;
        for (std::uint32_t i = 0; i < rangeCount && !inside; ++i) inside = a >= rangeStart[i] && a < rangeEnd[i];
        if (!inside) return wrInvalidFile;
    }
    return wrOk;
}

// Walks the marked bytes one erase unit at a time and hands them to block in pieces that do not
// cross a write unit. Programming and verifying share it, so both use the same pieces.
template <class Block>
int cPemraWorker::walkSpan(std::uint32_t first, std::uint32_t end, bool erasing, int status, Block&& block) {
    const auto& mask = work_->mask;
    std::uint32_t total = 0;
    for (std::uint32_t a = first; a < end; ++a) total += mask[a] != sFirmwareImage::mNone;
    std::uint32_t done = 0;
    for (std::uint32_t unit = first; unit < end;) {
        // Ends at the next unit boundary, even from a start inside a unit: with eraseUnit 0x200,
        // 0x8010 gives 0x8200.
        const std::uint32_t unitEnd = std::min((unit / eraseUnit + 1) * eraseUnit, end);
        std::uint32_t low = unitEnd, high = unit;
        for (std::uint32_t a = unit; a < unitEnd; ++a) {
            if (mask[a] == sFirmwareImage::mNone) continue;
            low = std::min(low, a);
            high = a + 1;
        }
        unit = unitEnd;
        if (low >= high) continue;   // nothing of the file here: no traffic
        if (isStopRequested()) return wrCommunication;
        if (erasing) {
            const int r = erase(low);
            if (r != wrOk) return r;
        }
        for (std::uint32_t at = low; at < high;) {
            if (isStopRequested()) return wrCommunication;
            // With writeUnit 0x40, a start at 0x8010 gives a first block of 0x30 bytes up to
            // 0x8040; later blocks start on a boundary.
            const std::uint32_t blockEnd = std::min((at / writeUnit + 1) * writeUnit, high);
            const int r = block(at, blockEnd - at);
            if (r != wrOk) return r;
            // Unmarked gaps between low and high are sent too but not counted in total, so the sum
            // is capped to keep the percentage at 100 or less. The total is not 0 here, as this
            // unit holds a marked byte.
            done = std::min(done + (blockEnd - at), total);
            at = blockEnd;
        }
        post(static_cast<signed char>(status), static_cast<int>(done * 100 / total));
    }
    return wrOk;
}

int cPemraWorker::programImage() {
    const auto& mask = work_->mask;
    std::uint32_t first = sFirmwareImage::kSize, end = 0;
    for (std::uint32_t a = 0; a < sFirmwareImage::kSize; ++a) {
        if (mask[a] == sFirmwareImage::mNone) continue;
        first = std::min(first, a);
        end = a + 1;
    }
    // No marked byte at all: there is nothing to erase or write, and this counts as success.
    if (first >= end) return wrOk;
    int r = walkSpan(first, end, true, wsProgramming,
                     [this](std::uint32_t at, std::uint32_t length) { return writeBlock(at, length); });
    if (r != wrOk) return r;
    return walkSpan(first, end, false, wsVerifying, [this](std::uint32_t at, std::uint32_t length) {
        // Without read-back each block counts as verified, and the progress still runs through to
        // its end.
        if (!readBackSupported) return static_cast<int>(wrOk);
        std::uint8_t buffer[256];
        const int rr = readBlock(at, length, buffer);
        if (rr != wrOk) return rr;
        return std::equal(buffer, buffer + length, work_->image.begin() + at) ? static_cast<int>(wrOk)
                                                                               : static_cast<int>(wrVerification);
    });
}

int cPemraWorker::writeMarker() {
    work_->image[family_.markerAddress] = 0x00;
    return writeBlock(family_.markerAddress, 1);
}

int cPemraWorker::erase(std::uint32_t address) {
    if (address > 0xFFFF) return wrRequestLimit;
    const std::uint8_t request[] = {pemraErase, static_cast<std::uint8_t>(address >> 8),
                                    static_cast<std::uint8_t>(address)};
    if (sendBytes(request, 3) != wrOk) return wrCommunication;
    return waitAck();
}

int cPemraWorker::writeBlock(std::uint32_t address, std::uint32_t length) {
    // The request has one byte for the length and two for the address; larger values would be cut
    // off silently, so they are refused, and wrRequestLimit ends the run without a rerun.
    if (address > 0xFFFF || length > 255) return wrRequestLimit;
    std::vector<std::uint8_t> request = {pemraWrite, static_cast<std::uint8_t>(address >> 8),
                                         static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(length)};
    request.insert(request.end(), work_->image.begin() + address, work_->image.begin() + address + length);
    if (sendBytes(request.data(), static_cast<int>(request.size())) != wrOk) return wrCommunication;
    return waitAck();
}

int cPemraWorker::readBlock(std::uint32_t address, std::uint32_t length, std::uint8_t* buffer) {
    if (address > 0xFFFF || length > 255) return wrRequestLimit;
    const std::uint8_t request[] = {pemraRead, static_cast<std::uint8_t>(address >> 8),
                                    static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(length)};
    if (sendBytes(request, 4) != wrOk) return wrCommunication;
    return receiveBytes(buffer, static_cast<int>(length));
}

// The first byte decides: any value but the descrambled sync fails at once. The time is checked
// only after a read that brought nothing, so a byte from the last read still counts.
int cPemraWorker::waitAck() {
    const auto begin = std::chrono::steady_clock::now();
    for (;;) {
        if (isStopRequested()) return wrCommunication;
        std::uint8_t b = 0;
        const int n = port->read(&b, 1);
        if (n < 0) {
            portFailed_ = true;
            return wrCommunication;
        }
        if (n == 1) return pemraDescramble(constants_, b) == constants_.pemraSync ? wrOk : wrCommunication;
        if (std::chrono::steady_clock::now() - begin > std::chrono::milliseconds(kAckWaitMs)) return wrCommunication;
    }
}

int cPemraWorker::sendBytes(const std::uint8_t* bytes, int count) {
    cAutoBuf copy(new unsigned char[static_cast<std::size_t>(count)]);
    // Scrambled in a copy, because the caller's bytes may be needed again as they are.
    for (int i = 0; i < count; ++i) copy.data[i] = pemraScramble(constants_, bytes[i]);
    const int n = port->write(copy.data, count);
    if (n < 0) portFailed_ = true;
    return n == count ? wrOk : wrCommunication;
}

int cPemraWorker::receiveBytes(std::uint8_t* bytes, int count) {
    cAutoBuf copy(new unsigned char[static_cast<std::size_t>(count)]);
    const int n = port->read(copy.data, count);
    if (n < 0) portFailed_ = true;
    // A short read fails and leaves the caller's buffer untouched, but only a negative count marks
    // the port as failed and so stops further sync tries.
    if (n != count) return wrCommunication;
    for (int i = 0; i < count; ++i) bytes[i] = pemraDescramble(constants_, copy.data[i]);
    return wrOk;
}

int cPemraWorker::receiveWord(std::uint32_t& value) {
    std::uint8_t b[2];
    if (receiveBytes(b, 2) != wrOk) return wrCommunication;
    // The high byte comes first: 0x80 then 0x10 gives 0x8010.
    value = static_cast<std::uint32_t>(b[0]) << 8 | b[1];
    return wrOk;
}

}  // namespace pyrelle

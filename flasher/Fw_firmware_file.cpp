/*
 * Reads a firmware file into deciphered text or an outcome that says why not. readFirmwareFile
 * loads the bytes and passes them to readFirmwareBytes, which checks the header, strips it and
 * deciphers the rest. The header must be accepted first, since the later steps rely on at least 32
 * bytes being present. The caller's cipher object is borrowed for the reading and burnt before
 * decipherFirmwareBody returns.
 */
#include "flasher/Fw_firmware_file.h"

#include <cstring>

#include "files/Blowfish.h"
#include "flasher/Fw_crc32.h"
#include "framework/Bs_data_file.h"

namespace pyrelle {

namespace {

using namespace firmwareFile;

constexpr std::size_t kBlock = TBlowfish::kBlockSize;

void wipe(std::string& text) {
    // Writing through volatile keeps the compiler from dropping the zeroing as dead stores before
    // the clear.
    volatile char* p = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

// Burns the cipher and wipes the key texts however the reading ends.
class cKeyScope {
public:
    // Keeps a reference to the cipher, which must outlive this scope, but owns the key texts.
    cKeyScope(TBlowfish& cipher, sCipherTexts texts) : cipher_(cipher), texts_(std::move(texts)) {}
    ~cKeyScope() {
        cipher_.Burn();
        wipe(texts_.keyText);
        wipe(texts_.ivText);
    }
    const sCipherTexts& texts() const { return texts_; }

private:
    TBlowfish& cipher_;
    sCipherTexts texts_;
};

}  // namespace

std::string unreadableFileProblem(eDataFileRead r) {
    switch (r) {
    case eDataFileRead::missing:
        return "The file does not exist";
    case eDataFileRead::directory:
        return "The name is a folder";
    case eDataFileRead::notRegular:
        return "The file is no regular file";
    case eDataFileRead::tooLarge:
        return "The file is too large";
    case eDataFileRead::failed:
    // Callers ask only after a refusal; ok is listed to complete the switch and gets the general
    // text.
    case eDataFileRead::ok:
        break;
    }
    return "The file cannot be read";
}

sFirmwareHeader readFirmwareHeader(std::span<const std::uint8_t> file) {
    sFirmwareHeader h;
    if (file.size() < kHeaderSize) return h;
    h.format = file[0];
    h.controllerType = file[1];
    h.checksum = static_cast<std::uint32_t>(file[kChecksumOffset]) |
                 static_cast<std::uint32_t>(file[kChecksumOffset + 1]) << 8 |
                 static_cast<std::uint32_t>(file[kChecksumOffset + 2]) << 16 |
                 static_cast<std::uint32_t>(file[kChecksumOffset + 3]) << 24;
    return h;
}

std::uint32_t firmwareChecksum(std::span<const std::uint8_t> file) {
    cCrc32 crc;
    // Leaves out bytes 28..31, since the checksum cannot cover itself. The min keeps first()
    // within range for a file shorter than 28 bytes.
    crc.update(file.first(std::min(file.size(), kChecksumOffset)));
    if (file.size() > kHeaderSize) crc.update(file.subspan(kHeaderSize));
    return crc.value();
}

bool isKnownControllerType(int type) { return type == 0 || type == 2 || type == 3 || type == 4 || type == 8; }

bool isTarvoType(int type) { return type == 0 || type == 4 || type == 8; }

eFirmwareCheck checkFirmwareHeader(std::span<const std::uint8_t> file) {
    if (file.size() < kHeaderSize) return eFirmwareCheck::invalidFormat;
    const sFirmwareHeader h = readFirmwareHeader(file);
    // Only format 2 is compared; formats 0 and 1 go straight on to the type check.
    if (h.format == kCheckedFormat && firmwareChecksum(file) != h.checksum) return eFirmwareCheck::invalidFormat;
    if (h.format > kCheckedFormat) return eFirmwareCheck::unsupportedFormat;
    if (!isKnownControllerType(h.controllerType)) return eFirmwareCheck::invalidFormat;
    return eFirmwareCheck::accepted;
}

eFirmwareCheck decipherFirmwareBody(TMemoryStream& body, const sCipherSeeds& seeds, TBlowfish& cipher,
                                    TMemoryStream& plain) {
    // Constructed before the first return, so its destructor covers the early refusals as well.
    cKeyScope key(cipher, cipherTextsFrom(seeds));
    const std::vector<unsigned char>& bytes = body.bytes();
    const std::size_t n = bytes.size();
    if (n % kBlock != 0) return eFirmwareCheck::invalidFormat;
    // An empty body has no last block, and n - kBlock below would wrap around.
    if (n == 0) return eFirmwareCheck::accepted;

    // The last block alone first, chained from the block before it (or the
    // IV), so a wrong key or damage is found before the text goes anywhere.
    if (n == kBlock) {
        cipher.LoadIVString(key.texts().ivText);
    } else {
        // In CBC a block needs only the ciphertext block before it. For a 24-byte body, bytes
        // 8..15 serve as the IV and bytes 16..23 are deciphered.
        cipher.LoadIVByte(std::span(bytes.data() + n - 2 * kBlock, kBlock));
    }
    cipher.InitialiseString(key.texts().keyText);
    unsigned char last[kBlock];
    cipher.DecBlock(std::span<const unsigned char, kBlock>(bytes.data() + n - kBlock, kBlock), last);
    const unsigned pad = last[kBlock - 1];
    std::memset(last, 0, sizeof last);
    // The last byte tells the padding length: 13 bytes of text take 3 bytes of padding to fill 16,
    // so it is 3. A full final block of text is followed by 8 more, so 0 does not occur.
    if (pad < 1 || pad > kBlock || pad > n) return eFirmwareCheck::invalidFormat;

    // The trial may have left the next-to-last block as the IV; the whole body has to start from
    // the real one.
    cipher.LoadIVString(key.texts().ivText);
    cipher.DecStream(body, plain);
    // Rewound so that the receiver reads from the first byte.
    plain.Seek(0);
    return eFirmwareCheck::accepted;
}

sLineSettings lineSettingsFor(int controllerType) {
    if (controllerType == 2) return {2400, 200, 300, 200};
    return {9600, 50, 100, 50};
}

sFirmwareReading readFirmwareFile(const std::string& path, const sCipherSeeds& seeds, TBlowfish& cipher) {
    sFirmwareReading reading;
    std::string contents;
    const eDataFileRead r = readDataFile(path, kMaxFileBytes, contents);
    if (r != eDataFileRead::ok) {
        // The outcome stays at its default, unreadable.
        reading.problem = unreadableFileProblem(r);
        return reading;
    }
    std::vector<unsigned char> file(contents.begin(), contents.end());
    // The bytes are in the vector now, so the string's copy is given up before deciphering
    // produces another.
    contents = std::string();
    return readFirmwareBytes(std::move(file), seeds, cipher);
}

sFirmwareReading readFirmwareBytes(std::vector<unsigned char> file, const sCipherSeeds& seeds, TBlowfish& cipher) {
    sFirmwareReading reading;
    switch (checkFirmwareHeader(file)) {
    case eFirmwareCheck::invalidFormat:
        reading.outcome = sFirmwareReading::eOutcome::invalidFormat;
        return reading;
    case eFirmwareCheck::unsupportedFormat:
        reading.outcome = sFirmwareReading::eOutcome::unsupportedFormat;
        return reading;
    case eFirmwareCheck::accepted:
        break;
    }
    // Read before the header is erased. It stays set even when the body is then refused, so a
    // controller type alone does not mean success.
    reading.controllerType = readFirmwareHeader(file).controllerType;

    // Moves the ciphertext to offset 0, where decipherFirmwareBody expects its first block.
    file.erase(file.begin(), file.begin() + kHeaderSize);
    TMemoryStream body(std::move(file));
    auto plain = std::make_unique<TMemoryStream>();
    if (decipherFirmwareBody(body, seeds, cipher, *plain) != eFirmwareCheck::accepted) {
        reading.outcome = sFirmwareReading::eOutcome::invalidFormat;
        return reading;
    }
    reading.outcome = sFirmwareReading::eOutcome::accepted;
    // Handed over only on acceptance; with other outcomes plain stays null.
    reading.plain = std::move(plain);
    return reading;
}

}  // namespace pyrelle

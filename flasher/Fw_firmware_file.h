#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "files/Misc_stream.h"
#include "flasher/Fw_cipher_seeds.h"
#include "framework/Bs_data_file.h"

class TBlowfish;

namespace pyrelle {

// A firmware file: a 32-byte header (format, controller type, 26 free bytes,
// the little-endian CRC-32/JAMCRC of bytes 0..27 and the body), then the
// body: the firmware's S-record text, padded in the manner of PKCS #5 and
// enciphered with Blowfish in CBC mode.
namespace firmwareFile {
constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kChecksumOffset = 28;
// Format 2 carries a valid checksum; 0 and 1 carry none that is checked.
constexpr std::uint8_t kCheckedFormat = 2;
// Firmware files are small; a larger one is not read.
constexpr std::size_t kMaxFileBytes = 64u * 1024u * 1024u;
}  // namespace firmwareFile

enum class eFirmwareCheck {
    accepted,
    invalidFormat,       // damaged, truncated, an unknown controller type
    unsupportedFormat,   // a format above 2
};

struct sFirmwareHeader {
    std::uint8_t format = 0;
    std::uint8_t controllerType = 0;
    std::uint32_t checksum = 0;
};

// The header of a file of at least 32 bytes.
sFirmwareHeader readFirmwareHeader(std::span<const std::uint8_t> file);
// The checksum a format-2 header must carry for this file.
std::uint32_t firmwareChecksum(std::span<const std::uint8_t> file);

// Controller types the files name: 0, 4 and 8 the Tarvo controllers, 2
// Pemra2, 3 Pemra3.
bool isKnownControllerType(int type);
bool isTarvoType(int type);

// The header's checks in their order: the checksum of format 2, the format,
// the controller type. A file shorter than its header is invalid.
eFirmwareCheck checkFirmwareHeader(std::span<const std::uint8_t> file);

// Deciphers a body with the key and IV built from the seeds, into plain
// (written from its start). Before anything is handed on, a body that is no
// whole number of 8-byte blocks, or whose last deciphered byte is no padding
// length (1..8), is invalid; an empty body gives an empty text. The cipher
// is burnt on every way out.
eFirmwareCheck decipherFirmwareBody(TMemoryStream& body, const sCipherSeeds& seeds, TBlowfish& cipher,
                                    TMemoryStream& plain);

// The line settings of a controller family.
struct sLineSettings {
    int baudRate;
    int interval;
    int constant;
    int multiplier;
};
sLineSettings lineSettingsFor(int controllerType);

// Why a file that readDataFile refused cannot be read (English).
std::string unreadableFileProblem(eDataFileRead r);

// A whole reading: the file, its header, the body deciphered.
struct sFirmwareReading {
    enum class eOutcome { accepted, invalidFormat, unsupportedFormat, unreadable };
    eOutcome outcome = eOutcome::unreadable;
    int controllerType = 0;
    std::unique_ptr<TMemoryStream> plain;   // the firmware text when accepted
    std::string problem;                    // why an unreadable file could not be read
};
sFirmwareReading readFirmwareFile(const std::string& path, const sCipherSeeds& seeds, TBlowfish& cipher);
// The same on the file's bytes.
sFirmwareReading readFirmwareBytes(std::vector<unsigned char> file, const sCipherSeeds& seeds, TBlowfish& cipher);

}  // namespace pyrelle

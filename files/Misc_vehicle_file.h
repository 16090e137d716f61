#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Msw_ini_file.h"

class TBlowfish;
class cDevTarvos;

// A vehicle data file: the INI text of a controller's configuration,
// calibration and passport (Misc_vehicle_keys.h), enciphered whole in ECB
// with PKCS#7-style padding. Writing: text, then encipherVehicleText.
// Reading, every step before the tree is touched: decipherVehicleFile,
// stageVehicleFile, checkVehicleFile; then, under the tree's lock,
// importVehicleFile.

// The format's key and IV texts. Every stored file uses these defaults;
// the key is no secret, only a format constant, and is read from the
// settings so that it is not built in.
struct sVehicleFileCipher {
    static constexpr const char* defaultKey = "WOMBATFIDDLE";
    // Without effect in ECB; loaded as the format always did.
    static constexpr const char* defaultIv = "PUMPERNICKELS";
    std::string key = defaultKey;
    std::string iv = defaultIv;
};

// The keys from the key setting's text: an empty text stands for the
// format's own key. False, with keys untouched, for a text the cipher cannot
// take as a key (more than TBlowfish::kMaxKeyLength bytes).
bool vehicleFileCipherFromSetting(std::string_view setting, sVehicleFileCipher& keys);

// Files outside 8 bytes to 1 MiB are not vehicle data.
inline constexpr std::size_t kMaxVehicleFileSize = std::size_t{1} << 20;

enum class eVehicleFileFault {
    none,
    size,         // empty, too big or not whole blocks
    cipher,       // the key cannot be set, or the padding is wrong (damage, another key)
    list,         // a map value is no whole decimal number
    version,      // HEADER/Version missing, not a whole number, or no firmware's
    missingKey,   // a key the file's version writes is not there
    badValue,     // a value that no node of its key can hold
};

// The enciphered bytes of a text. The cipher is keyed here and burnt on
// every way out.
std::vector<unsigned char> encipherVehicleText(const std::string& text, TBlowfish& cipher,
                                               const sVehicleFileCipher& keys);

// The text of a file's bytes; the cipher is burnt on every way out.
eVehicleFileFault decipherVehicleFile(std::span<const unsigned char> bytes, TBlowfish& cipher,
                                      const sVehicleFileCipher& keys, std::string& text);

// A file's text read and parsed, ready for the import: the keys (sections
// and names without regard to case, trimmed, the first occurrence counting)
// and the two maps as the import takes them.
struct sVehicleFile {
    cIniFile keys{std::string()};
    unsigned version = 0;        // HEADER/Version, 0 when missing or no unsigned 32-bit number
    unsigned id = 0;             // CONTROLLER/ID, 0 when missing
    unsigned hardwareVer = 255;  // CONTROLLER/HardwareVer, 255 when missing
    // The values before each comma of "Map" (the default "100," 90 times
    // when the key is missing) and of "KPsiMap".
    std::vector<long long> map;
    std::vector<long long> psiMap;
    bool psiMapGiven = false;    // "KPsiMap" is there and not empty
};

// Parses a text. Only a map value that is no whole decimal number fails.
eVehicleFileFault stageVehicleFile(const std::string& text, sVehicleFile& file);

// The strict check of a staged file: a version of 256 or from 10801 on,
// every key the writer writes for that version, integers as whole decimals
// in their node's range, and lists of exactly their node's element count.
eVehicleFileFault checkVehicleFile(const sVehicleFile& file);

// A whole decimal integer: an optional minus sign, then digits only, within
// the signed 32-bit range.
bool parseWholeDecimal(std::string_view text, long long& value);
// The values before each comma; false at the first that is no whole decimal.
bool parseMapText(std::string_view text, std::vector<long long>& values);

// The import table: the file's keys into the tree's nodes, converted between
// firmware generations by the tree's controller.softwareVer (the live
// version) and the file's version. variant is the controller model's
// variant (cVelmora::getVariant). The caller holds the tree's lock; values
// only, no requests.
void importVehicleFile(const sVehicleFile& file, cDevTarvos& tree, unsigned variant);

// Without a controller the tree takes the file's identity: version, id and
// hardware version (low bytes). Values only.
void setVehicleFileIdentity(const sVehicleFile& file, cDevTarvos& tree);

// Read-back requests after an import: calib 100, and on the newer
// generation calib.userMap 101, calib.psiMap 102, calib.changeOver 103.
void requestCalibrationReadBack(cDevTarvos& tree);

// Pyrelle's firmware file reader takes any bytes: it accepts a file with a
// text, or refuses it, and never leaves its key behind. The Protocol
// section's hexadecimal bytes parse or are refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/Blowfish.h"
#include "flasher/Fl_protocol_settings.h"
#include "flasher/Fw_cipher_seeds.h"
#include "flasher/Fw_firmware_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pyrelle;
    TBlowfish cipher(TCipherMode::CBC);
    const sFirmwareReading r =
        readFirmwareBytes(std::vector<unsigned char>(data, data + size), defaultCipherSeeds(), cipher);
    if (cipher.KeySet()) std::abort();
    const bool accepted = r.outcome == sFirmwareReading::eOutcome::accepted;
    if (accepted != (r.plain != nullptr)) std::abort();
    if (accepted && (size < 32 || r.plain->Size() > size - 32)) std::abort();

    const auto bytes = parseHexBytes(std::string(reinterpret_cast<const char*>(data), size));
    if (bytes && bytes->size() > size / 2) std::abort();
    return 0;
}

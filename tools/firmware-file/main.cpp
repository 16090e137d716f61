// pyrelle-firmware-file: writes a firmware file that Pyrelle takes and the
// bootloader emulators (pyrelle-bootloader-emulator) program, for trying a
// firmware update by hand. Its body is enciphered with the seeds Pyrelle
// reads: those of the Protocol section of Pyrelle's settings file, else the
// compiled-in ones.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "firmware_file_builder.h"
#include "flasher/Fl_settings.h"
#include "flasher/Fw_cipher_seeds.h"
#include "platform/base/Msw_ini_file.h"
#include "platform/base/Msw_program_usage.h"
#include "srecord_text_builder.h"

namespace {

const char kUsage[] =
    "usage: pyrelle-firmware-file [--type 4|0|8|2|3] [--version N] [--bytes N] FILE\n"
    "  Writes a firmware file (an S-record text, enciphered as Pyrelle reads it) to FILE.\n"
    "  --type N     the controller type of its header (default 4): 4, 0 or 8 a Tarvo controller\n"
    "               (the bootloader emulator's families tarvo and controller; save it as .ep4),\n"
    "               2 a Pemra2 (.ep2), 3 a Pemra3 (.ep3)\n"
    "  --version N  the firmware's version (decimal, default 1220100), its first 4 bytes (high\n"
    "               first) at C000, where the emulated controller reads the version of a\n"
    "               started firmware\n"
    "  --bytes N    counting bytes after the version (default 60, at most 4096)\n";

// The first byte of the firmware image: where the controller's program keeps
// its version, and inside every emulated family's flash.
constexpr std::uint32_t kImageAddress = 0xC000;

// Takes whole decimal words from 0 to max. "0x10" stops at the x and is refused, and "-1" wraps to
// the largest unsigned long, which is above every max used here. On failure out keeps its old
// value.
bool decimal(const char* text, unsigned long max, unsigned long& out) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (!*text || *end || v > max) return false;
    out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned long type = 4, version = 1220100, bytes = 60;
    std::string path;
    bool ok = true;
    if (answerUsage(argc, argv, kUsage)) return 0;
    for (int i = 1; i < argc && ok; ++i) {
        const std::string a = argv[i];
        // An option that is the last word has no value. It then matches none of the option
        // branches, is not taken as the path because of its dash, and ends as an error.
        const bool valued = i + 1 < argc;
        if (a == "--type" && valued) {
            // The limit of 8 still lets 1, 5, 6 and 7 through, so the types are also compared one
            // by one.
            ok = decimal(argv[++i], 8, type) && (type == 0 || type == 2 || type == 3 || type == 4 || type == 8);
        } else if (a == "--version" && valued) {
            ok = decimal(argv[++i], 0xFFFFFFFFul, version);
        } else if (a == "--bytes" && valued) {
            ok = decimal(argv[++i], 4096, bytes);
        } else if (path.empty() && !a.empty() && a[0] != '-') {
            path = a;
        } else {
            ok = false;
        }
    }
    if (!ok || path.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    // High byte first, whatever the byte order of the machine: 1220100 is 0x00129E04 and gives 00
    // 12 9E 04.
    std::vector<std::uint8_t> image = {static_cast<std::uint8_t>(version >> 24), static_cast<std::uint8_t>(version >> 16),
                                       static_cast<std::uint8_t>(version >> 8), static_cast<std::uint8_t>(version)};
    const std::vector<std::uint8_t> counting = countingBytes(bytes);
    // Follows the version directly, so the default image is 4 + 60 = 64 bytes from C000 to C03F.
    image.insert(image.end(), counting.begin(), counting.end());

    try {
        // Inside the try, so that an exception from reading the settings, building or writing ends
        // in one message and exit code 1.
        const pyrelle::sCipherSeeds seeds = pyrelle::readCipherSeeds(cIniFile(pyrelle::flasherSettingsPath()));
        sFirmwareRecipe recipe;
        recipe.format = 2;   // with a checked checksum
        recipe.controllerType = static_cast<std::uint8_t>(type);
        recipe.text = sRecordText({{kImageAddress, image}});
        recipe.keySeed = seeds.keySeed;
        recipe.ivSeed = seeds.ivSeed;
        // The file's contents are complete before writeFileBytes is called, so an exception while
        // building them leaves an existing file at the path untouched.
        writeFileBytes(path, buildFirmwareFile(recipe));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pyrelle-firmware-file: %s\n", e.what());
        return 1;
    }
    // Reached after a successful write. The size printed includes the 4 version bytes, so it is 4
    // more than --bytes.
    std::printf("%s: controller type %lu, version %lu, %zu bytes at %04X\n", path.c_str(), type, version, image.size(),
                static_cast<unsigned>(kImageAddress));
    return 0;
}

// bench-firmware-read: Pyrelle reads a 1 MiB firmware file of format 2 from
// disk, checks its header and checksum and deciphers its body, as the
// Program command does before it opens the port; the same body is also
// deciphered bare (Blowfish CBC on bytes already in memory). It prints the
// best time of several rounds of each and their ratio; the goal is 1.5 or
// less.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "files/Blowfish.h"
#include "firmware_file_builder.h"
#include "flasher/Fw_cipher_seeds.h"
#include "flasher/Fw_firmware_file.h"
#include "platform/base/Msw_program_usage.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 9;

template <typename F>
double bestSeconds(F&& run) {
    double best = 1e9;
    for (int i = 0; i < kRounds; ++i) {
        const auto t0 = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

const char kUsage[] =
    "usage: bench-firmware-read\n"
    "  Pyrelle's read of a 1 MiB firmware file (header, checksum, deciphering) against deciphering the\n"
    "  same body bare: the ratio of the best times (goal 1.5 or less).\n";

}  // namespace

int main(int argc, char** argv) {
    if (answerUsage(argc, argv, kUsage)) return 0;
    using namespace pyrelle;
    const sCipherSeeds seeds = defaultCipherSeeds();
    std::string text(1024 * 1024 - 8, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>("S1130000"[i % 8] + i % 7);
    sFirmwareRecipe recipe;
    recipe.format = 2;
    recipe.controllerType = 4;
    recipe.text = text;
    recipe.keySeed = seeds.keySeed;
    recipe.ivSeed = seeds.ivSeed;
    const std::vector<std::uint8_t> file = buildFirmwareFile(recipe);
    const std::string path =
        (std::filesystem::temp_directory_path() / ("bench-firmware-" + std::to_string(::getpid()) + ".ep4")).string();
    writeFileBytes(path, file);

    TBlowfish cipher(TCipherMode::CBC);
    std::size_t plainSize = 0;
    const double program = bestSeconds([&] {
        const sFirmwareReading r = readFirmwareFile(path, seeds, cipher);
        plainSize = r.plain ? r.plain->Size() : 0;
    });

    const std::vector<unsigned char> body(file.begin() + 32, file.end());
    const sCipherTexts texts = cipherTextsFrom(seeds);
    const double bare = bestSeconds([&] {
        TBlowfish c(TCipherMode::CBC);
        c.LoadIVString(texts.ivText);
        c.InitialiseString(texts.keyText);
        TMemoryStream in(body);
        TMemoryStream out;
        c.DecStream(in, out);
    });
    std::filesystem::remove(path);

    if (plainSize != text.size()) {
        std::printf("the file was not read back whole (%zu of %zu bytes)\n", plainSize, text.size());
        return 1;
    }
    std::printf("firmware file of %zu bytes\n", file.size());
    std::printf("read, check and decipher: %.2f ms\n", program * 1e3);
    std::printf("bare Blowfish-CBC decipher: %.2f ms\n", bare * 1e3);
    std::printf("ratio: %.2f (goal: at most 1.5)\n", program / bare);
    return 0;
}

/*
 * Builds enciphered firmware images for tests. A recipe's text is padded to whole blocks,
 * enciphered in CBC under a key and IV derived from its seeds, and placed behind a 32-byte header
 * whose last four bytes hold a checksum. A recipe may replace the padded text or the checksum,
 * which gives deliberately broken files.
 */
#include "firmware_file_builder.h"

#include <fstream>
#include <span>
#include <stdexcept>

#include "files/Blowfish.h"

std::uint32_t jamCrcBitwise(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t reg = 0xFFFFFFFFu;
    for (const std::uint8_t b : bytes) {
        reg ^= b;
        for (int bit = 0; bit < 8; ++bit) reg = (reg >> 1) ^ ((reg & 1u) ? 0xEDB88320u : 0u);
    }
    // There is no final inversion, so empty input gives 0xFFFFFFFF.
    return reg;
}

std::string derivedSeedText(std::string seed) {
    const std::size_t n = seed.size();
    for (std::size_t i = 0; i < n; ++i) {
        // From the middle on, the mirrored byte read here has already been overwritten: "abc"
        // becomes "cce", its last byte being the new first 'c' plus 2.
        seed[i] = static_cast<char>((static_cast<unsigned>(static_cast<unsigned char>(seed[n - 1 - i])) + i) % 256);
    }
    return seed;
}

std::vector<std::uint8_t> padded(const std::string& text) {
    std::vector<std::uint8_t> out(text.begin(), text.end());
    // Between 1 and 8: three characters get five bytes of value 5, eight characters get eight more
    // of value 8.
    const std::size_t p = 8 - text.size() % 8;
    out.insert(out.end(), p, static_cast<std::uint8_t>(p));
    return out;
}

std::vector<std::uint8_t> encipherBody(const std::vector<std::uint8_t>& plain, const std::string& keySeed,
                                       const std::string& ivSeed) {
    if (plain.size() % 8 != 0) throw std::invalid_argument("whole blocks only");
    const std::string key = derivedSeedText(keySeed);
    const std::string ivText = derivedSeedText(ivSeed);
    unsigned char iv[8] = {};
    // Folds the whole derived text into 8 bytes: the ninth character is XORed onto the first.
    for (std::size_t i = 0; i < ivText.size(); ++i) iv[i % 8] ^= static_cast<unsigned char>(ivText[i]);
    TBlowfish cipher(TCipherMode::CBC);
    cipher.LoadIVByte(std::span<const unsigned char>(iv, 8));
    cipher.InitialiseString(key);
    std::vector<std::uint8_t> out(plain.size());
    for (std::size_t at = 0; at < plain.size(); at += 8) {
        cipher.EncBlock(std::span<const unsigned char, 8>(plain.data() + at, 8),
                        std::span<unsigned char, 8>(out.data() + at, 8));
    }
    cipher.Burn();
    return out;
}

std::vector<std::uint8_t> buildFirmwareFile(const sFirmwareRecipe& recipe) {
    const std::vector<std::uint8_t> plain = recipe.paddedText ? *recipe.paddedText : padded(recipe.text);
    const std::vector<std::uint8_t> body = encipherBody(plain, recipe.keySeed, recipe.ivSeed);
    std::vector<std::uint8_t> file(32, 0);
    file[0] = recipe.format;
    file[1] = recipe.controllerType;
    for (std::size_t i = 0; i < recipe.freeBytes.size(); ++i) file[2 + i] = recipe.freeBytes[i];
    // The checksum covers header bytes 0 to 27 and the enciphered body, so the body has to exist
    // first.
    std::vector<std::uint8_t> covered(file.begin(), file.begin() + 28);
    covered.insert(covered.end(), body.begin(), body.end());
    const std::uint32_t crc = recipe.checksum ? *recipe.checksum : jamCrcBitwise(covered);
    // Lowest byte first: 0x11223344 is stored as 44 33 22 11.
    for (int i = 0; i < 4; ++i) file[28 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

void writeFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

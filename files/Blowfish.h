#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "files/Misc_stream.h"

// The cipher's block modes and the two forms of an enciphered string.
enum class TCipherMode : unsigned char { ECB = 0, CBC = 1, CFB = 2, OFB = 3 };
enum class TStringMode : unsigned char { smEncode = 0, smNormal = 1 };

// Key and IV faults.
class EKeyError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Input the cipher cannot take (lengths, padding).
class EInputError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Files the file operations cannot open or write.
class EFileError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Text that is not in the cipher's Base64 form.
class EConvertError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The key schedule and the block that one block step works on.
class TBlowCore {
public:
    std::uint32_t P[18] = {};
    std::uint32_t S[4][256] = {};
    unsigned char block[8] = {};

    // The 16-round cipher on the two halves, in place.
    void Blowfish_Core_Block_Encrypt(std::uint32_t& left, std::uint32_t& right) const;
    void Blowfish_Core_Block_Decrypt(std::uint32_t& left, std::uint32_t& right) const;

private:
    std::uint32_t F(std::uint32_t x) const;
};

// The 64-bit block cipher with keys of 1 to 56 bytes in one of four block
// modes. The chain register carries over between calls (successive blocks,
// buffers, streams and strings continue one chain) until an IV is loaded
// again. One object serves one thread at a time.
//
// A caller sets the key (and, in a chained mode, the IV) right before it
// enciphers or deciphers and calls Burn afterwards, also when it fails.
class TBlowfish {
public:
    static constexpr std::size_t kBlockSize = 8;
    static constexpr std::size_t kChunkSize = 4096;
    // A chunk plus a whole block of padding.
    static constexpr std::size_t kWorkBufferSize = kChunkSize + kBlockSize;
    // Streams are limited to what a signed 32-bit length can count.
    static constexpr std::uint64_t kMaxStreamSize = (std::uint64_t{1} << 31) - 1;
    // The longest key the key schedule takes, in bytes.
    static constexpr std::size_t kMaxKeyLength = 56;

    explicit TBlowfish(TCipherMode mode = TCipherMode::ECB, TStringMode stringMode = TStringMode::smEncode);
    ~TBlowfish();
    TBlowfish(const TBlowfish&) = delete;
    TBlowfish& operator=(const TBlowfish&) = delete;

    static std::string GetVersion() { return "Blowfish 1.15"; }

    // ---- key, IV, mode ----
    // The key schedule from 1 to 56 key bytes; EKeyError otherwise, with
    // nothing changed. The chain register and the IV flag stay as they are.
    void InitialiseString(std::string_view key);
    // The first length bytes of key; length may not exceed key.size().
    void InitialiseByte(std::span<const unsigned char> key, std::size_t length);
    void InitialiseByte(std::span<const unsigned char> key) { InitialiseByte(key, key.size()); }
    // The chain register: zero, then byte i of the IV XORed into byte i mod 8.
    void LoadIVString(std::string_view iv);
    void LoadIVByte(std::span<const unsigned char> iv, std::size_t length);
    void LoadIVByte(std::span<const unsigned char> iv) { LoadIVByte(iv, iv.size()); }
    // Wipes the key schedule and the working state; key and IV count as not set.
    void Burn();

    TCipherMode GetCipherMode() const { return mode_; }
    void SetCipherMode(TCipherMode mode) { mode_ = mode; }
    TStringMode GetStringMode() const { return stringMode_; }
    void SetStringMode(TStringMode mode) { stringMode_ = mode; }
    bool KeySet() const { return keySet_; }
    bool IVSet() const { return ivSet_; }

    // Raises EKeyError when no block step can run: no key, or no IV in a
    // chained mode.
    void CheckKeys() const;

    // ---- single blocks ----
    // Output may be the input.
    void EncBlock(std::span<const unsigned char, kBlockSize> in, std::span<unsigned char, kBlockSize> out);
    void DecBlock(std::span<const unsigned char, kBlockSize> in, std::span<unsigned char, kBlockSize> out);

    // ---- the work buffer ----
    // Callers fill the buffer, then encipher or decipher its first length
    // bytes in place: a multiple of 8 from 8 to kWorkBufferSize (else
    // EInputError).
    std::span<unsigned char, kWorkBufferSize> WorkBuffer() { return workBuffer_; }
    void EncBuffer(std::size_t length);
    void DecBuffer(std::size_t length);

    // ---- streams ----
    // Both streams are positioned at their start; the output is written from
    // there and not truncated. One chunk at a time passes through the work
    // buffer. Inputs above kMaxStreamSize raise EInputError.
    //
    // The input plus 1 to 8 padding bytes; an empty input writes nothing and
    // needs no key.
    void EncStream(TStream& in, TStream& out);
    // Drops as many bytes as the last deciphered byte says, without further
    // checks (0 drops none; more than the final chunk drops that chunk). An
    // input whose length is not a multiple of 8 raises EInputError; an empty
    // input writes nothing.
    void DecStream(TStream& in, TStream& out);
    // As DecStream, but an input that is empty or whose padding is not 1 to 8
    // bytes all of that value raises EInputError; the final chunk is then not
    // written, while earlier chunks may have been.
    void DecStreamStrict(TStream& in, TStream& out);

    // The same on byte spans.
    std::vector<unsigned char> EncBytes(std::span<const unsigned char> data);
    std::vector<unsigned char> DecBytes(std::span<const unsigned char> data);
    std::vector<unsigned char> DecBytesStrict(std::span<const unsigned char> data);

    // The number of padding bytes that end deciphered data when they are 1
    // to 8 bytes all of that value and the data is a whole number of blocks;
    // 0 otherwise.
    static std::size_t StrictPadLength(std::span<const unsigned char> deciphered);

    // ---- files ----
    // EFileError when the input cannot be opened, the output cannot be
    // created or written. DecFile raises EInputError, before it creates the
    // output, for an input that is empty or not a whole number of blocks,
    // and for bad padding at its end. Both files are closed on every path.
    void EncFile(const std::string& inName, const std::string& outName);
    void DecFile(const std::string& inName, const std::string& outName);

    // ---- strings ----
    // Padded and enciphered; in smEncode the result is in the Base64 form.
    // An empty input gives an empty output (a key is still required).
    void EncString(const std::string& in, std::string& out);
    // The reverse; after deciphering, a last byte of 1 to 8 drops that many
    // bytes, any other value drops one.
    void DecString(const std::string& in, std::string& out);
    // The Base64 form with the xxencode character table, no padding characters.
    static std::string EncodeString(std::string_view bytes);
    static std::string DecodeString(std::string_view text);

    // ---- CBC-MAC ----
    // The chain register: after data in CBC from a fresh IV, the MAC of the
    // padded data. out is zeroed first; a mode other than CBC raises EKeyError.
    void CBCMACBlock(std::span<unsigned char, kBlockSize> out);
    // The same as 16 upper-case hexadecimal digits.
    void CBCMACString(std::string& out);

private:
    void Blowfish_Core_Key_Setup(std::span<const unsigned char> key);
    void InitArray();
    // One block step on the core block by the cipher mode.
    void EncryptBlockMode();
    void DecryptBlockMode();
    // The core on the core block with big-endian halves.
    void EndianEncBlock();
    void EndianDecBlock();
    void encipherInPlace(unsigned char (&bytes)[8]) const;
    void decipherInPlace(unsigned char (&bytes)[8]) const;
    void checkBufferLength(std::size_t length) const;
    void decStream(TStream& in, TStream& out, bool strict);
    void wipeWorkingState();

    std::unique_ptr<TBlowCore> core_;
    bool keySet_ = false;
    bool ivSet_ = false;
    unsigned char chain_[8] = {};
    unsigned char scratch_[8] = {};
    std::array<unsigned char, kWorkBufferSize> workBuffer_{};
    TCipherMode mode_;
    TStringMode stringMode_;
};

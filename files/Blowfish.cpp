/*
 * Enciphers and deciphers data with the Blowfish block cipher, as single blocks, buffers, streams,
 * files and strings. Each path copies eight bytes into the core block, runs one mode step there
 * and copies the result back, so the block modes live in EncryptBlockMode and DecryptBlockMode
 * alone. A key must be loaded first, and outside ECB an IV too; CheckKeys enforces this before a
 * block step runs. The chain register lives on between calls, so deciphering has to start from the
 * same IV and take the data in the same order as enciphering did. Stream and file operations
 * overwrite the shared work buffer, while strings are processed in their own storage.
 */
#include "files/Blowfish.h"

#include <string.h>   // explicit_bzero
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "files/Blowfish_tables.h"

namespace {

// A character's position is its six-bit value: '+' is 0, 'A' is 12 and 'z' is 63. EncodeString
// indexes the table and DecodeString searches it, so reordering it makes existing encoded text
// unreadable.
constexpr char kXxTable[] = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// The first byte is the most significant, so 01 02 03 04 loads as 0x01020304 on a host of either
// byte order. Widening before the shift keeps a high first byte out of the sign bit of int.
std::uint32_t loadBigEndian(const unsigned char* b) {
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

void storeBigEndian(unsigned char* b, std::uint32_t v) {
    b[0] = static_cast<unsigned char>(v >> 24);
    b[1] = static_cast<unsigned char>(v >> 16);
    b[2] = static_cast<unsigned char>(v >> 8);
    b[3] = static_cast<unsigned char>(v);
}

void xorBlock(unsigned char* target, const unsigned char* other) {
    for (std::size_t i = 0; i < TBlowfish::kBlockSize; ++i) target[i] ^= other[i];
}

// Key material must not survive in memory the compiler thinks is dead.
void wipe(void* data, std::size_t size) { explicit_bzero(data, size); }

// The stream functions plan their chunks from Size(), so a short read means that plan no longer
// holds and has to stop the operation.
void readExactly(TStream& in, std::span<unsigned char> buffer) {
    if (in.Read(buffer) != buffer.size()) throw EInputError("Blowfish: Input stream ended early");
}

// Closes the file on every exit, exceptions included, but drops the result of fclose; output that
// must be known to be written goes through closeOutput instead.
struct sFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using tFile = std::unique_ptr<std::FILE, sFileCloser>;

// True when nothing follows; the byte peeked at is put back.
bool atEnd(std::FILE* f) {
    const int c = std::getc(f);
    if (c == EOF) return true;
    std::ungetc(c, f);
    return false;
}

// A short count without a stream error means end of file, which the file loops rely on to
// recognise the last chunk.
std::size_t readUpTo(std::FILE* f, unsigned char* buffer, std::size_t size) {
    const std::size_t n = std::fread(buffer, 1, size, f);
    if (n < size && std::ferror(f)) throw EFileError("Blowfish: Error reading input file");
    return n;
}

// A size of zero is legitimate: DecFile gets there when the final chunk is a single block made up
// of padding.
void writeAll(std::FILE* f, const unsigned char* data, std::size_t size) {
    if (size > 0 && std::fwrite(data, 1, size, f) < size) throw EFileError("Blowfish: Error writing output file");
}

void closeOutput(tFile& out) {
    // A full disk often shows only when the buffered bytes are flushed.
    const int flushed = std::fflush(out.get());
    // release() gives up ownership first, so the deleter cannot close the file a second time. Both
    // results are collected before either is tested, so a failed flush still closes the file.
    const int closed = std::fclose(out.release());
    if (flushed != 0 || closed != 0) throw EFileError("Blowfish: Error writing output file");
}

}  // namespace

// ---- the core ----

std::uint32_t TBlowCore::F(std::uint32_t x) const {
    // The four bytes of x, highest first, each index their own box: 0x01020304 picks S[0][1],
    // S[1][2], S[2][3] and S[3][4]. The additions wrap modulo 2^32, and the sequence add, XOR, add
    // is part of the cipher, so the terms cannot be regrouped.
    return ((S[0][x >> 24] + S[1][(x >> 16) & 255]) ^ S[2][(x >> 8) & 255]) + S[3][x & 255];
}

// P[0] goes in before the rounds, and each round then folds in the next word together with F, so
// all 18 words are used once.
void TBlowCore::Blowfish_Core_Block_Encrypt(std::uint32_t& left, std::uint32_t& right) const {
    std::uint32_t l = left ^ P[0];
    std::uint32_t r = right;
    for (int i = 1; i <= 16; ++i) {
        r ^= F(l) ^ P[i];
        std::swap(l, r);
    }
    // The loop ends with a swap, so the halves are crossed over here to undo it.
    left = r ^ P[17];
    right = l;
}

// The same network with the P words taken from 17 down to 0, which undoes the rounds in reverse.
// Only ECB and CBC deciphering need it; CFB and OFB run the enciphering direction both ways.
void TBlowCore::Blowfish_Core_Block_Decrypt(std::uint32_t& left, std::uint32_t& right) const {
    std::uint32_t l = left ^ P[17];
    std::uint32_t r = right;
    for (int i = 16; i >= 1; --i) {
        r ^= F(l) ^ P[i];
        std::swap(l, r);
    }
    left = r ^ P[0];
    right = l;
}

// ---- key, IV, mode ----

TBlowfish::TBlowfish(TCipherMode mode, TStringMode stringMode)
    : core_(std::make_unique<TBlowCore>()), mode_(mode), stringMode_(stringMode) {}

TBlowfish::~TBlowfish() = default;

// Key setup XORs the key into P, so it has to start from the constant tables; otherwise the new
// key would mix with the previous schedule.
void TBlowfish::InitArray() {
    std::memcpy(core_->P, kBlowfishInitialP, sizeof core_->P);
    std::memcpy(core_->S, kBlowfishInitialS, sizeof core_->S);
}

// The key must not be empty, since its size is used as a modulus; InitialiseByte checks that
// before calling.
void TBlowfish::Blowfish_Core_Key_Setup(std::span<const unsigned char> key) {
    wipe(scratch_, sizeof scratch_);
    wipe(core_->block, sizeof core_->block);
    wipe(core_->S, sizeof core_->S);
    wipe(core_->P, sizeof core_->P);
    InitArray();
    const std::size_t n = key.size();
    std::size_t j = 0;
    // The key is repeated cyclically over the 18 words. With a 5-byte key the first word takes
    // bytes 0 1 2 3, the second 4 0 1 2, and j moves through 0, 4, 3 and so on.
    for (std::uint32_t& p : core_->P) {
        const std::uint32_t word = (std::uint32_t{key[j]} << 24) | (std::uint32_t{key[(j + 1) % n]} << 16) |
                                   (std::uint32_t{key[(j + 2) % n]} << 8) | key[(j + 3) % n];
        p ^= word;
        j = (j + 4) % n;
    }
    // l and r run on through both loops: each encryption takes the previous result as its input
    // and already uses the entries replaced so far. Resetting the halves or changing the order of
    // the 521 encryptions would give a different schedule.
    std::uint32_t l = 0, r = 0;
    for (std::size_t i = 0; i < 18; i += 2) {
        core_->Blowfish_Core_Block_Encrypt(l, r);
        core_->P[i] = l;
        core_->P[i + 1] = r;
    }
    for (auto& box : core_->S) {
        for (std::size_t i = 0; i < 256; i += 2) {
            core_->Blowfish_Core_Block_Encrypt(l, r);
            box[i] = l;
            box[i + 1] = r;
        }
    }
    keySet_ = true;
}

// The bytes are used as they are, with no text conversion, and embedded zero bytes count because
// the view carries its length.
void TBlowfish::InitialiseString(std::string_view key) {
    InitialiseByte(std::span(reinterpret_cast<const unsigned char*>(key.data()), key.size()));
}

void TBlowfish::InitialiseByte(std::span<const unsigned char> key, std::size_t length) {
    if (length > key.size()) throw EKeyError("Blowfish: Key length exceeds the key data");
    if (length < 1 || length > kMaxKeyLength) throw EKeyError("Blowfish: Key must be between 1 and 56 bytes");
    Blowfish_Core_Key_Setup(key.first(length));
}

void TBlowfish::LoadIVString(std::string_view iv) {
    LoadIVByte(std::span(reinterpret_cast<const unsigned char*>(iv.data()), iv.size()));
}

void TBlowfish::LoadIVByte(std::span<const unsigned char> iv, std::size_t length) {
    if (length > iv.size()) throw EKeyError("Blowfish: IV length exceeds the IV data");
    std::memset(chain_, 0, sizeof chain_);
    // Longer IVs fold over: bytes 8 and 9 of a 10-byte IV are XORed into chain bytes 0 and 1. A
    // shorter one leaves the remaining chain bytes zero, and an empty one still counts as set.
    for (std::size_t i = 0; i < length; ++i) chain_[i % kBlockSize] ^= iv[i];
    ivSet_ = true;
}

// The work buffer keeps the last chunk that passed through it, which after deciphering is plain
// data, so it is cleared together with the chain.
void TBlowfish::wipeWorkingState() {
    wipe(chain_, sizeof chain_);
    wipe(scratch_, sizeof scratch_);
    wipe(workBuffer_.data(), workBuffer_.size());
}

// The core stays allocated and the cipher and string modes are kept, so the object can be used
// again after a new key is loaded.
void TBlowfish::Burn() {
    wipe(core_->P, sizeof core_->P);
    wipe(core_->S, sizeof core_->S);
    wipe(core_->block, sizeof core_->block);
    // Unobservable to callers: a chained mode needs a new IV after Burn.
    wipeWorkingState();
    keySet_ = false;
    ivSet_ = false;
}

// Tested at each use rather than when the key is loaded, because SetCipherMode can switch from ECB
// to a chained mode later, and from then on an IV is required.
void TBlowfish::CheckKeys() const {
    if (!keySet_) throw EKeyError("Blowfish: Key not set");
    if (mode_ != TCipherMode::ECB && !ivSet_) throw EKeyError("Blowfish: IV not set");
}

// ---- block steps ----

void TBlowfish::encipherInPlace(unsigned char (&bytes)[8]) const {
    // The argument is either the core block or the chain register; the latter lets CFB and OFB
    // make keystream without disturbing the data waiting in the core block.
    std::uint32_t l = loadBigEndian(bytes);
    std::uint32_t r = loadBigEndian(bytes + 4);
    core_->Blowfish_Core_Block_Encrypt(l, r);
    storeBigEndian(bytes, l);
    storeBigEndian(bytes + 4, r);
}

void TBlowfish::decipherInPlace(unsigned char (&bytes)[8]) const {
    std::uint32_t l = loadBigEndian(bytes);
    std::uint32_t r = loadBigEndian(bytes + 4);
    core_->Blowfish_Core_Block_Decrypt(l, r);
    storeBigEndian(bytes, l);
    storeBigEndian(bytes + 4, r);
}

void TBlowfish::EndianEncBlock() { encipherInPlace(core_->block); }

void TBlowfish::EndianDecBlock() { decipherInPlace(core_->block); }

// Callers run CheckKeys first; nothing here tests for a key or an IV.
void TBlowfish::EncryptBlockMode() {
    unsigned char* block = core_->block;
    switch (mode_) {
    case TCipherMode::ECB:
        EndianEncBlock();
        break;
    case TCipherMode::CBC:
        // The previous ciphertext block is mixed in before enciphering, and the result becomes the
        // chain for the next block.
        xorBlock(block, chain_);
        EndianEncBlock();
        std::memcpy(chain_, block, kBlockSize);
        break;
    case TCipherMode::CFB:
        // The chain is enciphered into keystream, and then the ciphertext just made replaces it.
        encipherInPlace(chain_);
        xorBlock(block, chain_);
        std::memcpy(chain_, block, kBlockSize);
        break;
    case TCipherMode::OFB:
        // The keystream stays in the chain as input for the next block, so it never depends on the
        // data.
        encipherInPlace(chain_);
        xorBlock(block, chain_);
        break;
    }
}

void TBlowfish::DecryptBlockMode() {
    unsigned char* block = core_->block;
    switch (mode_) {
    case TCipherMode::ECB:
        EndianDecBlock();
        break;
    case TCipherMode::CBC:
        // Deciphering overwrites the block in place, but the next block needs this ciphertext as
        // its chain value, so it is saved first.
        std::memcpy(scratch_, block, kBlockSize);
        EndianDecBlock();
        xorBlock(block, chain_);
        std::memcpy(chain_, scratch_, kBlockSize);
        break;
    case TCipherMode::CFB:
        // The XOR below destroys the ciphertext, which must become the next chain value. The chain
        // itself is enciphered, not deciphered, to reproduce the keystream used when enciphering.
        std::memcpy(scratch_, block, kBlockSize);
        encipherInPlace(chain_);
        xorBlock(block, chain_);
        std::memcpy(chain_, scratch_, kBlockSize);
        break;
    case TCipherMode::OFB:
        // Identical to the enciphering step, since XORing the same keystream a second time
        // restores the data.
        encipherInPlace(chain_);
        xorBlock(block, chain_);
        break;
    }
}

// The input is copied completely before the output is written, so the two may overlap. A missing
// key or IV raises before out is touched.
void TBlowfish::EncBlock(std::span<const unsigned char, kBlockSize> in, std::span<unsigned char, kBlockSize> out) {
    CheckKeys();
    std::memmove(core_->block, in.data(), kBlockSize);
    EncryptBlockMode();
    std::memmove(out.data(), core_->block, kBlockSize);
}

void TBlowfish::DecBlock(std::span<const unsigned char, kBlockSize> in, std::span<unsigned char, kBlockSize> out) {
    CheckKeys();
    std::memmove(core_->block, in.data(), kBlockSize);
    DecryptBlockMode();
    std::memmove(out.data(), core_->block, kBlockSize);
}

// ---- the work buffer ----

void TBlowfish::checkBufferLength(std::size_t length) const {
    if (length < kBlockSize || length > kWorkBufferSize || length % kBlockSize != 0)
        throw EInputError("Blowfish: Buffer length must be a multiple of 8 from 8 to 4104");
}

void TBlowfish::EncBuffer(std::size_t length) {
    checkBufferLength(length);
    CheckKeys();
    // Blocks must go first to last, because in a chained mode each step uses the chain left by the
    // one before.
    for (std::size_t offset = 0; offset < length; offset += kBlockSize) {
        std::memcpy(core_->block, workBuffer_.data() + offset, kBlockSize);
        EncryptBlockMode();
        std::memcpy(workBuffer_.data() + offset, core_->block, kBlockSize);
    }
}

void TBlowfish::DecBuffer(std::size_t length) {
    checkBufferLength(length);
    CheckKeys();
    for (std::size_t offset = 0; offset < length; offset += kBlockSize) {
        std::memcpy(core_->block, workBuffer_.data() + offset, kBlockSize);
        DecryptBlockMode();
        std::memcpy(workBuffer_.data() + offset, core_->block, kBlockSize);
    }
}

// ---- streams ----

void TBlowfish::EncStream(TStream& in, TStream& out) {
    const std::uint64_t size = in.Size();
    if (size > kMaxStreamSize) throw EInputError("Blowfish: Input not valid - too long");
    in.Seek(0);
    out.Seek(0);
    if (size == 0) return;
    unsigned char* buffer = workBuffer_.data();
    for (std::uint64_t chunk = 0; chunk < size / kChunkSize; ++chunk) {
        readExactly(in, std::span(buffer, kChunkSize));
        EncBuffer(kChunkSize);
        out.Write(std::span(buffer, kChunkSize));
    }
    const std::size_t rest = size % kChunkSize;
    readExactly(in, std::span(buffer, rest));
    // The padding is 1 to 8 bytes, never none, so the last byte always tells how much to remove. A
    // 4100-byte input leaves rest 4 and pad 4; a 4096-byte input leaves rest 0 and gains a block
    // of eight bytes of value 8.
    const std::size_t pad = kBlockSize - rest % kBlockSize;
    std::memset(buffer + rest, static_cast<int>(pad), pad);
    EncBuffer(rest + pad);
    out.Write(std::span(buffer, rest + pad));
}

void TBlowfish::decStream(TStream& in, TStream& out, bool strict) {
    const std::uint64_t size = in.Size();
    if (size > kMaxStreamSize) throw EInputError("Blowfish: Input not valid - too long");
    if (size % kBlockSize != 0) throw EInputError("Blowfish: Input not valid - not a whole number of blocks");
    // All length checks come before the seeks and writes, so a rejected length leaves the output
    // stream alone.
    if (strict && size == 0) throw EInputError("Blowfish: Input not valid - too short");
    in.Seek(0);
    out.Seek(0);
    if (size == 0) return;
    unsigned char* buffer = workBuffer_.data();
    std::uint64_t remaining = size;
    // Strictly greater, so the last chunk always stays for the padding step below: 8192 bytes make
    // one pass here and leave 4096.
    while (remaining > kChunkSize) {
        readExactly(in, std::span(buffer, kChunkSize));
        DecBuffer(kChunkSize);
        out.Write(std::span(buffer, kChunkSize));
        remaining -= kChunkSize;
    }
    const std::size_t last = remaining;
    readExactly(in, std::span(buffer, last));
    DecBuffer(last);
    std::size_t drop = buffer[last - 1];
    if (strict) {
        drop = StrictPadLength(std::span(buffer, last));
        if (drop == 0) throw EInputError("Blowfish: Input not valid - bad padding");
    }
    // The test keeps last - drop from wrapping around when the final byte exceeds the chunk. In
    // strict mode it always holds, as drop is at most 8 and last at least 8.
    if (drop <= last) out.Write(std::span(buffer, last - drop));
}

void TBlowfish::DecStream(TStream& in, TStream& out) { decStream(in, out, false); }

void TBlowfish::DecStreamStrict(TStream& in, TStream& out) { decStream(in, out, true); }

// Runs through EncStream, so padding, size limit and chaining match the stream form: 5 bytes give
// 8, and 8 bytes give 16.
std::vector<unsigned char> TBlowfish::EncBytes(std::span<const unsigned char> data) {
    TMemoryStream in(std::vector<unsigned char>(data.begin(), data.end()));
    TMemoryStream out;
    EncStream(in, out);
    return out.take();
}

std::vector<unsigned char> TBlowfish::DecBytes(std::span<const unsigned char> data) {
    TMemoryStream in(std::vector<unsigned char>(data.begin(), data.end()));
    TMemoryStream out;
    DecStream(in, out);
    return out.take();
}

// The output stream is local, so bad padding raises without handing any deciphered chunk to the
// caller.
std::vector<unsigned char> TBlowfish::DecBytesStrict(std::span<const unsigned char> data) {
    TMemoryStream in(std::vector<unsigned char>(data.begin(), data.end()));
    TMemoryStream out;
    DecStreamStrict(in, out);
    return out.take();
}

// The length test comes first so that the indexes n - 1 and n - pad stay in range. Data ending in
// 03 03 03 gives 3, while 02 03 03 gives 0 because the third byte from the end differs.
std::size_t TBlowfish::StrictPadLength(std::span<const unsigned char> deciphered) {
    const std::size_t n = deciphered.size();
    if (n < kBlockSize || n % kBlockSize != 0) return 0;
    const std::size_t pad = deciphered[n - 1];
    if (pad < 1 || pad > kBlockSize) return 0;
    for (std::size_t i = n - pad; i < n; ++i) {
        if (deciphered[i] != pad) return 0;
    }
    return pad;
}

// ---- files ----

void TBlowfish::EncFile(const std::string& inName, const std::string& outName) {
    // Opening the output with "wb" empties an existing file, so the key check and the opening of
    // the input come first.
    CheckKeys();
    tFile in(std::fopen(inName.c_str(), "rb"));
    if (!in) throw EFileError("Blowfish: Input file not found");
    tFile out(std::fopen(outName.c_str(), "wb"));
    if (!out) throw EFileError("Blowfish: Could not open output file");
    unsigned char* buffer = workBuffer_.data();
    bool end = false;
    while (!end) {
        std::size_t n = readUpTo(in.get(), buffer, kChunkSize);
        // A full read may also be the last one, hence the look ahead. A 4096-byte file ends on its
        // first pass with 8 bytes of padding, filling all 4104 bytes of the buffer; an empty file
        // yields one block of padding, unlike an empty stream.
        end = n < kChunkSize || atEnd(in.get());
        if (end) {
            const std::size_t pad = kBlockSize - n % kBlockSize;
            std::memset(buffer + n, static_cast<int>(pad), pad);
            n += pad;
        }
        EncBuffer(n);
        writeAll(out.get(), buffer, n);
    }
    closeOutput(out);
}

void TBlowfish::DecFile(const std::string& inName, const std::string& outName) {
    CheckKeys();
    tFile in(std::fopen(inName.c_str(), "rb"));
    if (!in) throw EFileError("Blowfish: Input file not found");
    struct stat st {};
    // The size is taken from the open handle, so it belongs to the file being read, and is checked
    // before the output is created or emptied.
    if (fstat(fileno(in.get()), &st) != 0) throw EFileError("Blowfish: Error reading input file");
    if (st.st_size == 0) throw EInputError("Blowfish: Input not valid - too short");
    if (st.st_size % kBlockSize != 0) throw EInputError("Blowfish: Input not valid - not a whole number of blocks");
    tFile out(std::fopen(outName.c_str(), "wb"));
    if (!out) throw EFileError("Blowfish: Could not open output file");
    unsigned char* buffer = workBuffer_.data();
    bool end = false;
    while (!end) {
        std::size_t n = readUpTo(in.get(), buffer, kChunkSize);
        // Only the last chunk carries padding, so it has to be recognised before writing. Its
        // padding is checked first, but earlier chunks are already in the output by then.
        end = n < kChunkSize || atEnd(in.get());
        // The file may have changed since its size was taken.
        if (n == 0 || n % kBlockSize != 0)
            throw EInputError("Blowfish: Input not valid - not a whole number of blocks");
        DecBuffer(n);
        if (end) {
            const std::size_t pad = StrictPadLength(std::span(buffer, n));
            if (pad == 0) throw EInputError("Blowfish: Input not valid - bad padding");
            n -= pad;
        }
        writeAll(out.get(), buffer, n);
    }
    closeOutput(out);
}

// ---- strings ----

void TBlowfish::EncString(const std::string& in, std::string& out) {
    CheckKeys();
    // The copy allows in and out to be the same string, which the clear below would otherwise
    // empty before it is read.
    std::string data = in;
    out.clear();
    if (data.empty()) return;
    const std::size_t pad = kBlockSize - data.size() % kBlockSize;
    data.append(pad, static_cast<char>(pad));
    for (std::size_t offset = 0; offset < data.size(); offset += kBlockSize) {
        std::memcpy(core_->block, data.data() + offset, kBlockSize);
        EncryptBlockMode();
        std::memcpy(data.data() + offset, core_->block, kBlockSize);
    }
    // Encoding makes the result longer: one 8-byte block becomes 11 characters, and two blocks
    // become 22.
    out = stringMode_ == TStringMode::smEncode ? EncodeString(data) : std::move(data);
}

void TBlowfish::DecString(const std::string& in, std::string& out) {
    CheckKeys();
    // Copied so that out may be the same string as in. After the clear, a failure leaves out
    // empty, whereas a missing key raises earlier and leaves it unchanged.
    const std::string input = in;
    out.clear();
    if (input.empty()) return;
    std::string data = stringMode_ == TStringMode::smEncode ? DecodeString(input) : input;
    if (data.size() < kBlockSize) throw EInputError("Blowfish: Input not valid - too short");
    if (data.size() % kBlockSize != 0) throw EInputError("Blowfish: Input not valid - not a whole number of blocks");
    for (std::size_t offset = 0; offset < data.size(); offset += kBlockSize) {
        std::memcpy(core_->block, data.data() + offset, kBlockSize);
        DecryptBlockMode();
        std::memcpy(data.data() + offset, core_->block, kBlockSize);
    }
    const std::size_t last = static_cast<unsigned char>(data.back());
    // At least one byte is dropped and at most 8, so the new size cannot go below zero. Eight
    // bytes ending in 3 keep 5, and eight ending in 0x41 keep 7.
    data.resize(data.size() - (last >= 1 && last <= kBlockSize ? last : 1));
    out = std::move(data);
}

// Each three bytes are split into four six-bit values, with missing bytes of the last group taken
// as zero. The single byte 0x41 gives the values 16 and 16, hence "EE".
std::string TBlowfish::EncodeString(std::string_view bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t have = std::min<std::size_t>(3, bytes.size() - i);
        const unsigned b1 = static_cast<unsigned char>(bytes[i]);
        const unsigned b2 = have > 1 ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        const unsigned b3 = have > 2 ? static_cast<unsigned char>(bytes[i + 2]) : 0;
        const char group[4] = {kXxTable[b1 >> 2], kXxTable[((b1 & 3) << 4) | (b2 >> 4)],
                               kXxTable[((b2 & 15) << 2) | (b3 >> 6)], kXxTable[b3 & 63]};
        // Only the characters that carry input bits: 2 for one byte, 3 for two.
        text.append(group, have + 1);
    }
    return text;
}

std::string TBlowfish::DecodeString(std::string_view text) {
    std::vector<unsigned> values(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // strchr also finds the table's terminating zero, which would give the invalid value 64,
        // so a zero character is turned away first.
        const char* at = text[i] == '\0' ? nullptr : std::strchr(kXxTable, text[i]);
        if (!at) throw EConvertError("Blowfish: Error converting from Base64 - invalid character");
        values[i] = static_cast<unsigned>(at - kXxTable);
    }
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3 + 2);
    for (std::size_t i = 0; i < values.size(); i += 4) {
        const std::size_t have = std::min<std::size_t>(4, values.size() - i);
        const unsigned a = values[i];
        const unsigned b = have > 1 ? values[i + 1] : 0;
        const unsigned c = have > 2 ? values[i + 2] : 0;
        const unsigned d = have > 3 ? values[i + 3] : 0;
        // Reverses EncodeString: "EE" gives a = 16 and b = 16, so the first byte is 64 | 1 = 0x41,
        // and the two characters yield just that byte. The mask removes bits that belong to the
        // neighbouring byte.
        const char group[3] = {static_cast<char>(((a << 2) | (b >> 4)) & 255),
                               static_cast<char>(((b << 4) | (c >> 2)) & 255),
                               static_cast<char>(((c << 6) | d) & 255)};
        // A final group of 2, 3 or 4 characters gives 1, 2 or 3 bytes; of 1, none.
        bytes.append(group, have - 1);
    }
    return bytes;
}

// ---- CBC-MAC ----

void TBlowfish::CBCMACBlock(std::span<unsigned char, kBlockSize> out) {
    std::memset(out.data(), 0, kBlockSize);
    if (mode_ != TCipherMode::CBC) throw EKeyError("Blowfish: Mode must be CBC for CBCMAC");
    CheckKeys();
    // In CBC the chain holds the last ciphertext block after enciphering. It is only copied, so it
    // can be read repeatedly and the chain can go on, but it must be fetched before Burn.
    std::memcpy(out.data(), chain_, kBlockSize);
}

void TBlowfish::CBCMACString(std::string& out) {
    unsigned char mac[kBlockSize];
    CBCMACBlock(mac);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (const unsigned char b : mac) {
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    // Assigned last, so out keeps its old value when CBCMACBlock raises.
    out = std::move(text);
}

#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// A seekable byte stream: what the cipher's stream operations read and write.
// Writing at a position overwrites the bytes there and extends the stream
// past its end; nothing truncates it.
class TStream {
public:
    virtual ~TStream() = default;

    virtual std::uint64_t Size() const = 0;
    virtual std::uint64_t Position() const = 0;
    // Positions counted from the start; a position past the end is allowed
    // and a write there fills the gap with zero bytes.
    virtual void Seek(std::uint64_t position) = 0;
    // Reads up to buffer.size() bytes from the position and returns the count.
    virtual std::size_t Read(std::span<unsigned char> buffer) = 0;
    // Writes every byte at the position or throws.
    virtual void Write(std::span<const unsigned char> data) = 0;
};

// A stream held in memory.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}

    std::uint64_t Size() const override { return bytes_.size(); }
    std::uint64_t Position() const override { return position_; }
    void Seek(std::uint64_t position) override { position_ = position; }
    std::size_t Read(std::span<unsigned char> buffer) override;
    void Write(std::span<const unsigned char> data) override;

    const std::vector<unsigned char>& bytes() const { return bytes_; }
    // Hands the bytes over and leaves the stream empty.
    std::vector<unsigned char> take();

private:
    std::vector<unsigned char> bytes_;
    std::uint64_t position_ = 0;
};

// A stream on an open file: either an existing file opened for reading, or
// a file created (emptied) for writing. Failures throw std::system_error.
class TFileStream : public TStream {
public:
    enum class TMode { read, create };

    TFileStream(const std::string& fileName, TMode mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    std::uint64_t Size() const override;
    std::uint64_t Position() const override { return position_; }
    void Seek(std::uint64_t position) override { position_ = position; }
    std::size_t Read(std::span<unsigned char> buffer) override;
    void Write(std::span<const unsigned char> data) override;

private:
    int fd_ = -1;
    std::string fileName_;
    std::uint64_t position_ = 0;
};

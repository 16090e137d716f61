/*
 * Implements the byte stream over a vector and over a file descriptor. Both keep a position of
 * their own that reads and writes advance, so seeking merely sets a number and a gap is filled
 * when something is written behind it.
 */
#include "files/Misc_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

std::size_t TMemoryStream::Read(std::span<unsigned char> buffer) {
    // Also keeps the subtraction below from wrapping round when the position lies past the end.
    if (position_ >= bytes_.size()) return 0;
    const std::size_t n = std::min<std::uint64_t>(buffer.size(), bytes_.size() - position_);
    std::memcpy(buffer.data(), bytes_.data() + position_, n);
    position_ += n;
    return n;
}

void TMemoryStream::Write(std::span<const unsigned char> data) {
    // Without this an empty write past the end would still lengthen the stream.
    if (data.empty()) return;
    const std::uint64_t end = position_ + data.size();
    // The resize fills a gap with zeros: 4 bytes held and 2 written at position 6 give 8 bytes,
    // with zeros at 4 and 5.
    if (end > bytes_.size()) bytes_.resize(end);
    std::memcpy(bytes_.data() + position_, data.data(), data.size());
    position_ = end;
}

std::vector<unsigned char> TMemoryStream::take() {
    std::vector<unsigned char> out = std::move(bytes_);
    // A moved-from vector has no promised content, so it is emptied explicitly.
    bytes_.clear();
    position_ = 0;
    return out;
}

namespace {

// Must directly follow the failed call, before something else changes errno.
[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

TFileStream::TFileStream(const std::string& fileName, TMode mode) : fileName_(fileName) {
    fd_ = mode == TMode::read ? ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC)
                              : ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    // A constructor that throws gets no destructor call; here there is no descriptor to close yet.
    if (fd_ < 0) throwErrno(fileName);
}

TFileStream::~TFileStream() {
    if (fd_ >= 0) ::close(fd_);
}

std::uint64_t TFileStream::Size() const {
    struct stat st {};
    if (fstat(fd_, &st) != 0) throwErrno(fileName_);
    return static_cast<std::uint64_t>(st.st_size);
}

std::size_t TFileStream::Read(std::span<unsigned char> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        // Reads at the stream's own position, leaving the descriptor's offset unused. The loop
        // goes on after short reads, so a count below the buffer size means the end of the file.
        const ssize_t n = ::pread(fd_, buffer.data() + done, buffer.size() - done,
                                  static_cast<off_t>(position_ + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throwErrno(fileName_);
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    position_ += done;
    return done;
}

void TFileStream::Write(std::span<const unsigned char> data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done,
                                   static_cast<off_t>(position_ + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throwErrno(fileName_);
        }
        done += static_cast<std::size_t>(n);
    }
    // Reached only when the whole block is written. After an exception the position is still the
    // old one, though part of the data may be in the file.
    position_ += done;
}

/*
 * Feeds a std::istream from a file descriptor in blocks of up to 64 KB. open() puts the descriptor
 * into the buffer and sets the stream state; reads then call underflow() whenever the block is
 * used up.
 */
#include "framework/Bs_data_file_stream.h"

#include <unistd.h>

#include <cerrno>

cDataFileStream::cDataFileStream() : std::istream(nullptr) {
    rdbuf(&buffer_);
    // Must follow rdbuf(), which clears the error state.
    setstate(std::ios::badbit);   // nothing to read before open
}

eDataFileRead cDataFileStream::open(const std::string& path, std::uint64_t maxBytes) {
    const eDataFileRead opened = openDataFile(path, maxBytes, buffer_.file);
    if (opened == eDataFileRead::ok) {
        // Lifts the badbit left by the constructor or by an earlier failed open.
        clear();
    } else {
        setstate(std::ios::badbit);
    }
    return opened;
}

cDataFileStream::cBuffer::int_type cDataFileStream::cBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (!file.isOpen()) return traits_type::eof();
    for (;;) {
        const ssize_t n = ::read(file.fd(), data_.data(), data_.size());
        if (n < 0 && errno == EINTR) continue;
        // An error ends the input as its end does: a reader stops either way.
        if (n <= 0) return traits_type::eof();
        setg(data_.data(), data_.data(), data_.data() + n);
        return traits_type::to_int_type(*gptr());
    }
}

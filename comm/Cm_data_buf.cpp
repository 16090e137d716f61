/*
 * Keeps one heap array per buffer, handed on by a move and duplicated only by assign.
 */
#include "comm/Cm_data_buf.h"

#include <cstring>

cDataBuf::cDataBuf() = default;

cDataBuf::cDataBuf(const unsigned& n) { resize(n); }

cDataBuf::~cDataBuf() { delete[] data_; }

cDataBuf::cDataBuf(cDataBuf&& other) noexcept : data_(other.data_), length_(other.length_) {
    other.data_ = nullptr;
    other.length_ = 0;
}

cDataBuf& cDataBuf::operator=(cDataBuf&& other) noexcept {
    if (&other != this) {
        delete[] data_;
        data_ = other.data_;
        length_ = other.length_;
        other.data_ = nullptr;
        other.length_ = 0;
    }
    return *this;
}

cDataBuf& cDataBuf::assign(const cDataBuf& other) {
    // Without this check resize would free the very bytes to be copied.
    if (&other == this) return *this;
    resize(other.length_);
    if (other.data_ && other.length_ > 0) std::memcpy(data_, other.data_, other.length_);
    return *this;
}

// Even an equal size gets a new array, so earlier data() pointers become invalid. The fields are
// cleared first, so a throwing new leaves an empty buffer.
void cDataBuf::resize(const unsigned& n) {
    delete[] data_;
    data_ = nullptr;
    length_ = 0;
    if (n == 0) return;
    data_ = new std::uint8_t[n];
    length_ = n;
}

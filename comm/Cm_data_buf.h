#pragma once

#include <cstdint>

#include "framework/Bs_object.h"

// An owned byte buffer with its length: the unit of data that passes between
// the protocol layers. A freshly sized buffer is not initialised.
class cDataBuf : public cObject {
public:
    cDataBuf();
    explicit cDataBuf(const unsigned& n);
    ~cDataBuf() override;
    // Takes other's bytes and leaves it empty; copies go through assign.
    cDataBuf(cDataBuf&& other) noexcept;
    cDataBuf& operator=(cDataBuf&& other) noexcept;

    // Copies other's bytes; assigning a buffer to itself changes nothing.
    cDataBuf& assign(const cDataBuf& other);
    // Drops the old contents; 0 leaves the buffer empty (no array).
    void resize(const unsigned& n);

    unsigned size() const { return length_; }
    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    // No bounds check: callers keep 0 <= index < size().
    std::uint8_t& at(const int& index) { return data_[index]; }
    const std::uint8_t& at(const int& index) const { return data_[index]; }

private:
    std::uint8_t* data_ = nullptr;
    std::uint32_t length_ = 0;
};

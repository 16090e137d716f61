#pragma once

#include <string>
#include <type_traits>

#include "framework/Ds_variable.h"

// A leaf holding a fixed array of N elements of type E, in one dimension
// (E[N]) or two (E[R][C], stored row after row). The byte-order rule applies
// to each element on its own, so the element order never changes and arrays
// of single bytes are copied as they are.
template <typename A, typename E>
class cArray : public cVariable<A> {
    static_assert(std::is_array_v<A>, "cArray holds an array type");
    static_assert(std::is_same_v<std::remove_all_extents_t<A>, E>, "E is the element type of A");

    using Base = cVariable<A>;

public:
    static constexpr unsigned elementSize = sizeof(E);
    static constexpr unsigned elementCount = sizeof(A) / sizeof(E);

    cArray(const std::string& name, cContainer* parent, const cElementVersions& versions)
        : Base(name, parent, versions) {}
    ~cArray() override = default;

    void loadFromImage(const unsigned char* src) override {
        copyElementBytes(this->bytes(), src, Base::valueSize, elementSize, this->bytesReversed());
    }
    void storeToImage(unsigned char* dst) const override {
        copyElementBytes(dst, this->bytes(), Base::valueSize, elementSize, this->bytesReversed());
    }
    void loadRaw(const unsigned char* src) override { Base::loadRaw(src); }
    void storeRaw(unsigned char* dst) const override { Base::storeRaw(dst); }
    bool differsFromImage(const unsigned char* src) const override {
        return elementBytesDiffer(this->bytes(), src, Base::valueSize, elementSize, this->bytesReversed());
    }
};

#pragma once

#include <cstring>
#include <string>
#include <type_traits>

#include "framework/Ds_byte_order.h"
#include "framework/Ds_element.h"

// A leaf holding one raw value of type T in the host's representation. T is
// an integer type, or a fixed array of one as the base of cArray. The value
// is zero until it is first assigned, loaded or written.
//
// The image copies treat the value as one unit: with the byte orders
// differing, all sizeof(T) bytes are reversed. cArray overrides them to
// reverse each element instead.
template <typename T>
class cVariable : public cElement {
    static_assert(std::is_trivially_copyable_v<T>, "a tree value is plain bytes");

public:
    using ValueType = T;
    // What value() points to: the value itself, or the first element (for a
    // two-dimensional array, the first row) of an array.
    using Pointee = std::remove_extent_t<T>;
    static constexpr unsigned valueSize = sizeof(T);

    cVariable(const std::string& name, cContainer* parent, const cElementVersions& versions)
        : cElement(name, parent, versions) {}
    ~cVariable() override = default;

    void setVersion(const unsigned& version) override { present_ = versions_.contains(version); }
    unsigned getSize() const override { return isPresent() ? valueSize : 0; }
    unsigned getValueSize() const override { return valueSize; }

    // The value too, from a node of the same class.
    void assign(const cElement& other) override {
        cElement::assign(other);
        if (const auto* source = dynamic_cast<const cVariable<T>*>(&other)) {
            std::memcpy(&value_, &source->value_, valueSize);
        }
    }

    void loadFromImage(const unsigned char* src) override {
        copyElementBytes(bytes(), src, valueSize, valueSize, bytesReversed());
    }
    void storeToImage(unsigned char* dst) const override {
        copyElementBytes(dst, bytes(), valueSize, valueSize, bytesReversed());
    }
    void loadRaw(const unsigned char* src) override { std::memcpy(bytes(), src, valueSize); }
    void storeRaw(unsigned char* dst) const override { std::memcpy(dst, bytes(), valueSize); }
    bool differsFromImage(const unsigned char* src) const override {
        return elementBytesDiffer(bytes(), src, valueSize, valueSize, bytesReversed());
    }

    // The one way to a node's content. On a shared tree, use the pointer only
    // while holding the tree's lock. Writing through it sets no request.
    virtual Pointee* value() { return pointer(value_); }
    virtual const Pointee* constValue() const { return pointer(value_); }

protected:
    unsigned char* bytes() { return reinterpret_cast<unsigned char*>(&value_); }
    const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(&value_); }

private:
    static Pointee* pointer(T& v) {
        if constexpr (std::is_array_v<T>) {
            return v;
        } else {
            return &v;
        }
    }
    static const Pointee* pointer(const T& v) {
        if constexpr (std::is_array_v<T>) {
            return v;
        } else {
            return &v;
        }
    }

    T value_{};
};

#pragma once

#include <cassert>
#include <memory>

// The newest samples of a calibration: a ring of a fixed number of records,
// allocated once. push copies a record in; get(0) is the record pushed last,
// get(1) the one before it. count() is the number of records pushed so far
// and grows past size(); the ring then keeps the newest size() of them.
// clear() forgets them all, as if none had been pushed.
//
// The records start value-initialised, so a look further back than the
// pushes reach finds zeros, never stale memory. Callers keep to
// i < count() and i < size() (checked in debug builds); an index outside
// that still lands on a slot of the ring. Window thread only.
template <typename T>
class cWndBuf {
public:
    explicit cWndBuf(const int& size) : buf_(std::make_unique<T[]>(size > 0 ? size : 1)), size_(size > 0 ? size : 1) {}
    ~cWndBuf() = default;
    cWndBuf(const cWndBuf&) = delete;
    cWndBuf& operator=(const cWndBuf&) = delete;

    cWndBuf& push(const T& rec) {
        buf_[slotOf(count_)] = rec;
        ++count_;
        return *this;
    }

    // count() starts again from 0 and every slot holds zeros again, so no
    // reader of the ring finds a record pushed before.
    void clear() {
        for (int i = 0; i < size_; ++i) buf_[i] = T{};
        count_ = 0;
    }

    // The i-th newest record. It is overwritten by the (size() - i)-th push
    // after this call.
    T* get(const int& i) {
        assert(i >= 0 && i < size_ && i < count_);
        return &buf_[slotOf(static_cast<long long>(size_) + count_ - i - 1)];
    }
    const T* get(const int& i) const { return const_cast<cWndBuf*>(this)->get(i); }

    const int& size() const { return size_; }
    const int& count() const { return count_; }

private:
    // A remainder that is never negative, whatever the index.
    int slotOf(long long n) const {
        const long long slot = n % size_;
        return static_cast<int>(slot < 0 ? slot + size_ : slot);
    }

    std::unique_ptr<T[]> buf_;
    int size_;
    int count_ = 0;
};

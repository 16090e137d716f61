// The frame receiver on arbitrary line bytes: every frame it accepts must be
// a well-formed frame of the payload it returns.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "comm/Cm_io_layer.h"
#include "comm/Cm_link_hdlc.h"
#include "framework/Bs_result.h"

namespace {

class LineIo : public cIoLayer {
public:
    LineIo(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    int open() override { return errOk; }
    int close() override { return errOk; }
    bool isOpen() override { return true; }
    int read(cDataBuf& buf) override {
        for (unsigned i = 0; i < buf.size(); ++i) {
            if (pos_ >= size_) return errTimeout;
            buf.at(static_cast<int>(i)) = data_[pos_++];
        }
        return errOk;
    }
    int write(const cDataBuf&) override { return errOk; }
    std::size_t pos() const { return pos_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

void checkRoundTrip(const cDataBuf& payload) {
    if (payload.size() == 0) std::abort();
    cDataBuf frame, back;
    cHdlc::buildFrame(frame, payload);
    if (cHdlc::parseFrame(back, frame) != errOk) std::abort();
    if (back.size() != payload.size() || std::memcmp(back.data(), payload.data(), payload.size()) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The whole input as one frame.
    cDataBuf whole(static_cast<unsigned>(size));
    if (size) std::memcpy(whole.data(), data, size);
    cDataBuf payload;
    if (cHdlc::parseFrame(payload, whole) == errOk) checkRoundTrip(payload);
    cDataBuf unescaped;
    if (cHdlc::unescape(unescaped, whole) == errOk) {
        cDataBuf again;
        cHdlc::escape(again, unescaped);
        if (again.size() != whole.size() || (size && std::memcmp(again.data(), data, size) != 0)) std::abort();
    }

    // The input as a line, read frame after frame until it runs dry.
    cHdlc hdlc;
    auto* io = new LineIo(data, size);
    hdlc.setLower(io);
    for (;;) {
        const std::size_t before = io->pos();
        cDataBuf p;
        const int r = hdlc.receiveFrame(p);
        if (r == errOk) {
            checkRoundTrip(p);
        } else if (r != errBadFrame && r != errTimeout) {
            std::abort();
        } else if (r == errBadFrame && p.size() != 0) {
            std::abort();  // a failed receive leaves the payload alone
        }
        if (r == errTimeout || io->pos() == before) break;
    }
    return 0;
}

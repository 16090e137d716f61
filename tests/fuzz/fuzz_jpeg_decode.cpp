// The JPEG decoder on arbitrary bytes: it returns, never exits, and a
// picture it returns is within the limits and fully allocated.
#include <cstddef>
#include <cstdint>

#include "platform/base/Msw_jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const sJpegPicture p = decodeJpeg(data, size);
    if (p.ok()) {
        if (p.width == 0 || p.height == 0 || p.width > jpeg_limit::maxSide || p.height > jpeg_limit::maxSide) {
            __builtin_trap();
        }
        if (p.rgb.size() != static_cast<std::size_t>(p.width) * p.height * 3) __builtin_trap();
    } else if (!p.rgb.empty()) {
        __builtin_trap();
    }
    return 0;
}

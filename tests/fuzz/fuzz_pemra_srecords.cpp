// The Pemra workers' S-record parser takes any text: it fills the image or
// refuses the text, and never writes outside the 64 KB image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "flasher/Mt_worker_messages.h"
#include "flasher/workers/Wk_srecord_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pyrelle;
    auto image = std::make_unique<sFirmwareImage>();
    auto lines = splitFirmwareLines(std::string_view(reinterpret_cast<const char*>(data), size));
    const int r = parseSRecordImage(lines, *image);
    if (r != wrOk && r != wrInvalidFile) std::abort();
    for (std::uint8_t m : image->mask) {
        if (m > sFirmwareImage::mFile) std::abort();
    }
    wipeLines(lines);
    for (const auto& line : lines) {
        if (line.find_first_not_of('a') != std::string::npos) std::abort();
    }
    return 0;
}

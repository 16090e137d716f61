// The Tarvo worker's text check and record reader take any text: a text the
// check passes yields only records whose data fit their line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "flasher/Mt_worker_messages.h"
#include "flasher/workers/Wk_tarvo_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pyrelle;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const int r = tarvoCheckText(text);
    if (r != wrOk && r != wrInvalidFile) std::abort();
    std::string line;
    sTarvoRecord record;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t next = tarvoNextLine(text, pos, line);
        if (next <= pos) std::abort();
        pos = next;
        if (!tarvoParseRecord(line, record)) continue;
        if (record.data.empty() || record.data.size() > 252 || record.address > 0xFFFFFF) std::abort();
    }
    return 0;
}

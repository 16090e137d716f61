// Message catalogues are files from outside: any bytes must be refused or read
// without touching memory outside them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/base/Msw_mo_catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    cMoCatalogue catalogue;
    if (catalogue.loadBytes(std::string_view(reinterpret_cast<const char*>(data), size))) {
        catalogue.translate("Cancel");
        catalogue.translate("language-name");
    }
    return 0;
}

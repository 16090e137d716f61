// The cipher's text form and string deciphering take any text: they decode
// or raise their own exceptions, and what decodes encodes back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/Blowfish.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const std::string bytes = TBlowfish::DecodeString(text);
        if (TBlowfish::DecodeString(TBlowfish::EncodeString(bytes)) != bytes) std::abort();
    } catch (const EConvertError&) {
    }
    for (const TStringMode mode : {TStringMode::smEncode, TStringMode::smNormal}) {
        TBlowfish cipher(TCipherMode::CBC, mode);
        cipher.InitialiseString("fuzz key");
        cipher.LoadIVString("fuzz iv");
        std::string out;
        try {
            cipher.DecString(text, out);
        } catch (const EConvertError&) {
        } catch (const EInputError&) {
        }
    }
    return 0;
}

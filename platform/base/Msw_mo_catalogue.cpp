/*
 * Loads a GNU MO catalogue into a hash map from source text to translation, and looks texts up in
 * it. Loading first collects views of all string pairs with bounds checks, then takes the
 * character set from the header entry, and only then converts and stores copies. Each failure is
 * found before anything is stored, so a failed load leaves the catalogue empty. Lookups use the
 * copies, so the loaded bytes need not outlive the load.
 */
#include "platform/base/Msw_mo_catalogue.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include "framework/Bs_data_file.h"

namespace {

constexpr std::uint32_t moMagic = 0x950412de;
constexpr std::uint32_t moMagicSwapped = 0xde120495;
// Larger files are not message catalogues of this program.
constexpr std::size_t maxCatalogueBytes = 64u * 1024u * 1024u;

// Reads numbers and strings at offsets that come from the file itself. A position outside the
// bytes gives false and leaves the result untouched.
class cReader {
public:
    cReader(std::string_view bytes, bool swapped) : bytes_(bytes), swapped_(swapped) {}

    bool word(std::size_t offset, std::uint32_t& out) const {
        // The subtraction cannot wrap, as offset + 4 could. With 10 bytes, offset 6 is the last
        // one accepted.
        if (offset > bytes_.size() || bytes_.size() - offset < 4) return false;
        const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data() + offset);
        // Put together byte by byte, so the machine's byte order and alignment do not matter. The
        // bytes 00 00 00 1C give 28 when swapped_ is set, and 0x1C000000 otherwise.
        out = swapped_ ? (std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3])
                       : (std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]);
        return true;
    }

    // String number i of the table at tableOffset (length, offset pairs).
    bool string(std::size_t tableOffset, std::uint32_t i, std::string_view& out) const {
        std::uint32_t length = 0, offset = 0;
        // Worked out in 64 bits, since a large i times 8 would wrap in 32. For a table at 28,
        // string 2 has its length at 44 and its offset at 48.
        const std::uint64_t entry = tableOffset + std::uint64_t(i) * 8u;
        if (entry > bytes_.size()) return false;
        if (!word(static_cast<std::size_t>(entry), length) || !word(static_cast<std::size_t>(entry) + 4, offset)) {
            return false;
        }
        if (offset > bytes_.size() || bytes_.size() - offset < std::uint64_t(length)) return false;
        out = bytes_.substr(offset, length);
        return true;
    }

private:
    std::string_view bytes_;
    bool swapped_;
};

// The character set named in a catalogue header ("charset=..."), upper case.
std::string headerCharset(std::string_view header) {
    // The lower-case copy serves only the search. It is as long as the header, so positions found
    // in it hold for both.
    std::string lower(header);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::size_t at = lower.find("charset=");
    if (at == std::string::npos) return {};
    std::string name;
    for (std::size_t i = at + 8; i < header.size(); ++i) {
        const char c = header[i];
        if (c == ';' || c == '\n' || c == ' ' || c == '\r') break;
        name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

// "CHARSET" is the placeholder gettext puts in a new header; it names no real character set, so
// such text is taken as it is.
bool needsConversion(const std::string& charset) {
    return !charset.empty() && charset != "UTF-8" && charset != "UTF8" && charset != "ASCII" &&
           charset != "US-ASCII" && charset != "CHARSET";
}

// Owns one iconv descriptor, which the destructor closes. Copying is off because two owners would
// close it twice.
class cConverter {
public:
    explicit cConverter(const std::string& from) : cd_(iconv_open("UTF-8", from.c_str())) {}
    ~cConverter() {
        if (ok()) iconv_close(cd_);
    }
    cConverter(const cConverter&) = delete;
    cConverter& operator=(const cConverter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    bool convert(std::string_view in, std::string& out) {
        out.clear();
        // Resets the conversion state, which a failed earlier string may have left in the middle
        // of a sequence.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::vector<char> buffer(in.size() * 4 + 16);
        // iconv's signature wants a non-const pointer, though it does not write to the input.
        char* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size();
        char* dst = buffer.data();
        std::size_t dstLeft = buffer.size();
        if (iconv(cd_, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1)) return false;
        out.assign(buffer.data(), buffer.size() - dstLeft);
        return true;
    }

private:
    iconv_t cd_;
};

// The text up to the first NUL: the singular form of a plural entry.
std::string_view singular(std::string_view s) {
    const std::size_t nul = s.find('\0');
    return nul == std::string_view::npos ? s : s.substr(0, nul);
}

}  // namespace

void cMoCatalogue::clear() {
    entries_.clear();
    header_.clear();
}

bool cMoCatalogue::loadFile(const std::string& path) {
    clear();
    // A pipe or device named like a catalogue is never opened.
    std::string bytes;
    if (readDataFile(path, maxCatalogueBytes, bytes) != eDataFileRead::ok) return false;
    return loadBytes(bytes);
}

bool cMoCatalogue::loadBytes(std::string_view bytes) {
    clear();
    // An MO header is seven 32-bit words, 28 bytes; the two describing the hash table are not used
    // here.
    if (bytes.size() < 28 || bytes.size() > maxCatalogueBytes) return false;
    std::uint32_t magic = 0;
    // Read as little-endian whatever the machine, so the swapped value means a big-endian file.
    cReader(bytes, false).word(0, magic);
    if (magic != moMagic && magic != moMagicSwapped) return false;
    const cReader r(bytes, magic == moMagicSwapped);

    std::uint32_t revision = 0, count = 0, originals = 0, translations = 0;
    if (!r.word(4, revision) || !r.word(8, count) || !r.word(12, originals) || !r.word(16, translations)) return false;
    if ((revision >> 16) > 1) return false;   // unknown major revision
    // Each string needs 8 bytes in a table, so a 1000-byte file can hold at most 125. Checking
    // this first keeps a false count from causing a huge reserve.
    if (std::uint64_t(count) * 8u > bytes.size()) return false;

    std::vector<std::pair<std::string_view, std::string_view>> raw;
    raw.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string_view source, translation;
        if (!r.string(originals, i, source) || !r.string(translations, i, translation)) return false;
        raw.emplace_back(source, translation);
    }

    std::string header;
    // The header has to be found before any text is stored, because it decides whether conversion
    // is needed.
    for (const auto& [source, translation] : raw) {
        if (source.empty()) header = std::string(translation);
    }
    const std::string charset = headerCharset(header);
    std::unique_ptr<cConverter> converter;
    if (needsConversion(charset)) {
        converter = std::make_unique<cConverter>(charset);
        if (!converter->ok()) return false;
    }

    for (const auto& [source, translation] : raw) {
        std::string key(singular(source));
        std::string text(singular(translation));
        if (converter) {
            std::string k, t;
            // A text that cannot be converted costs only its own entry; the rest of the catalogue
            // still loads.
            if (!converter->convert(key, k) || !converter->convert(text, t)) continue;
            key = std::move(k);
            text = std::move(t);
        }
        if (key.empty()) {
            header_ = text;
            continue;
        }
        if (text.empty()) continue;
        // emplace leaves an existing key alone, so the first of several equal sources counts.
        entries_.emplace(std::move(key), std::move(text));
    }
    return true;
}

// The pointer refers into the map and is valid only until the next load or clear. The empty text
// is refused because its translation is the header, not a message.
const std::string* cMoCatalogue::find(std::string_view source) const {
    if (source.empty()) return nullptr;
    const auto it = entries_.find(std::string(source));
    return it == entries_.end() ? nullptr : &it->second;
}

std::string cMoCatalogue::translate(std::string_view source) const {
    const std::string* t = find(source);
    return t ? *t : std::string(source);
}

// Settings files may be edited by hand and saved by any editor: any bytes
// must read, every section and key a plain reading finds must be there with
// its value (no line may go missing), and what is written back must read
// back the same.
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Msw_ini_file.h"
#include "platform/base/Msw_user_store.h"

namespace {

struct sRefLine {
    std::string key, value;
};
struct sRefSection {
    std::string name;
    std::vector<sRefLine> keys;
};

bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

std::string strip(const std::string& s) {
    const std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// UTF-16 through the C library's converter; nothing when it finds the text
// broken (the reader replaces such units, which this reading cannot tell).
std::optional<std::string> fromUtf16(const std::string& bytes, const char* encoding) {
    iconv_t cd = iconv_open("UTF-8", encoding);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out(bytes.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* to = out.data();
    std::size_t outLeft = out.size();
    const bool ok = iconv(cd, &in, &inLeft, &to, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0;
    iconv_close(cd);
    if (!ok) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

// The plain reading: the text's encoding by its mark, lines split at CR LF,
// CR and LF, sections in brackets, keys before "=", values trimmed.
std::optional<std::vector<sRefSection>> referenceReading(const std::string& bytes) {
    std::string text = bytes;
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
        text.erase(0, 3);
    } else if (text.rfind("\xFF\xFE", 0) == 0 || text.rfind("\xFE\xFF", 0) == 0) {
        const auto converted = fromUtf16(text.substr(2), text[0] == '\xFF' ? "UTF-16LE" : "UTF-16BE");
        if (!converted) return std::nullopt;
        text = *converted;
    }
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.emplace_back();
        } else {
            lines.back() += text[i];
        }
    }
    std::vector<sRefSection> sections;
    for (const std::string& raw : lines) {
        const std::string line = strip(raw);
        if (line.empty() || line[0] == ';') continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            sections.push_back({line.substr(1, line.size() - 2), {}});
        } else if (!sections.empty() && line.find('=') != std::string::npos) {
            const std::size_t eq = line.find('=');
            sections.back().keys.push_back({strip(line.substr(0, eq)), strip(line.substr(eq + 1))});
        }
    }
    return sections;
}

void compareWithReference(const cIniFile& ini, const std::vector<sRefSection>& reference) {
    std::vector<std::string> names;
    for (const sRefSection& s : reference) names.push_back(s.name);
    if (ini.readSections() != names) std::abort();
    for (std::size_t i = 0; i < reference.size(); ++i) {
        const sRefSection& s = reference[i];
        // Lookups find the first section and key of a name.
        const bool firstOfName = std::none_of(reference.begin(), reference.begin() + static_cast<std::ptrdiff_t>(i),
                                              [&](const sRefSection& o) { return sameName(o.name, s.name); });
        if (!firstOfName) continue;
        std::vector<std::string> keys;
        for (const sRefLine& l : s.keys) keys.push_back(l.key);
        if (ini.readSection(s.name) != keys) std::abort();
        for (std::size_t k = 0; k < s.keys.size(); ++k) {
            const bool firstKey = std::none_of(s.keys.begin(), s.keys.begin() + static_cast<std::ptrdiff_t>(k),
                                               [&](const sRefLine& o) { return sameName(o.key, s.keys[k].key); });
            if (firstKey && ini.readString(s.name, s.keys[k].key, "\x01missing") != s.keys[k].value) std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    cIniFile ini("/nonexistent/fuzz.ini");
    ini.setText(text);
    ini.readInteger("Config", "Baudrate", 9600);
    ini.readFloat("Config", "Ratio", 0);
    if (const auto reference = referenceReading(text)) compareWithReference(ini, *reference);

    const std::string written = ini.text();
    cIniFile again("/nonexistent/fuzz.ini");
    again.setText(written);
    if (again.text() != written) std::abort();
    if (cUserStore::unescape(cUserStore::escape(text)) != text) std::abort();
    return 0;
}

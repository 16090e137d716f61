/*
 * Holds an INI file in memory as an ordered list of sections, each with its lines in file order,
 * and lets callers look up and change values there. The constructor loads the file through
 * settingsTextAsUtf8 and parse; contents that cannot be used are renamed aside and reported to one
 * observer shared by all instances. Typed reads and writes convert to and from text and go through
 * readString and writeString. Changes stay in memory until updateFile writes the whole text to a
 * temporary file and renames it over the old one.
 */
#include "platform/base/Msw_ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <mutex>

#include "framework/Bs_data_file.h"
#include "framework/Bs_result.h"
#include "platform/base/Msw_number_text.h"
#include "platform/base/Msw_user_folders.h"

namespace {

// The sizes are compared first because std::equal would read past the end of a shorter b. The
// characters are taken as unsigned, since tolower is undefined for the negative values a plain
// char can have.
bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

std::string trim(std::string_view s) {
    const std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    const std::size_t e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

// Writes one code point in one to four bytes: 0x20AC takes the third branch and becomes E2 82 AC.
// Surrogates are not checked here; utf16ToUtf8 keeps them out.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    constexpr char32_t replacement = 0xFFFD;
    // Reads two bytes, so i + 1 must be inside the text; both callers below check that first.
    auto unit = [&](std::size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? char32_t(a << 8 | b) : char32_t(b << 8 | a);
    };
    std::string out;
    out.reserve(bytes.size() / 2);
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const char32_t u = unit(i);
        // A high surrogate counts only with a low one behind it, whose second byte is at i + 3.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                // The extra step of 2 then skips the low half.
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // A surrogate without its partner becomes the replacement character; the unit after it is
        // still decoded on its own.
        appendUtf8(out, u >= 0xD800 && u <= 0xDFFF ? replacement : u);
    }
    if (i < bytes.size()) appendUtf8(out, replacement);   // an odd last byte
    return out;
}

// Calls f with every line of text; CR LF, LF and a lone CR end a line.
template <typename F>
void forEachLine(std::string_view text, F f) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            f(text.substr(start));
            return;
        }
        f(text.substr(start, end - start));
        start = end + 1;
        // Takes CR LF as one line end, which would otherwise yield an extra empty line. A line
        // break at the very end of the text adds no empty last line.
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
}

std::mutex& observerMutex() {
    static std::mutex m;
    return m;
}

// To be touched only while observerMutex is held.
UnreadableSettingsObserver& observer() {
    static UnreadableSettingsObserver o;
    return o;
}

// write may take fewer bytes than offered, so the loop goes on from what is done, and a call
// interrupted by a signal is repeated. After false, part of the data may already be in the file.
bool writeAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// Returns the observer set before, so that a caller can put it back. An empty one ends the
// reports.
UnreadableSettingsObserver setUnreadableSettingsObserver(UnreadableSettingsObserver o) {
    std::lock_guard<std::mutex> g(observerMutex());
    std::swap(observer(), o);
    return o;
}

// Only a byte order mark selects a conversion; bytes without one are returned unchanged and not
// checked to be valid UTF-8.
std::string settingsTextAsUtf8(std::string_view bytes) {
    auto startsWith = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
    if (startsWith("\xEF\xBB\xBF")) return std::string(bytes.substr(3));
    if (startsWith("\xFF\xFE")) return utf16ToUtf8(bytes.substr(2), false);
    if (startsWith("\xFE\xFF")) return utf16ToUtf8(bytes.substr(2), true);
    return std::string(bytes);
}

cIniFile::cIniFile(std::string fileName) : fileName_(std::move(fileName)) {
    std::string bytes;
    const eDataFileRead result = readDataFile(fileName_, maxFileBytes, bytes);
    // A missing file is no error: nothing is kept aside or reported, and updateFile may create it.
    if (result == eDataFileRead::missing) return;
    if (result == eDataFileRead::ok && parse(settingsTextAsUtf8(bytes))) {
        readResult_ = eRead::read;
        return;
    }
    // parse may have filled in some sections before it refused the text; they must not be served
    // as settings.
    sections_.clear();
    keepAside();
}

void cIniFile::keepAside() {
    readResult_ = eRead::unreadable;
    const std::string copy = keptName(fileName_);
    // Only a file has contents to keep; a pipe, device or folder in its place
    // stays where it is. The rename is one step: an older copy is replaced
    // only once this one is in place.
    struct stat st {};
    const bool regular = stat(fileName_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (regular && std::rename(fileName_.c_str(), copy.c_str()) == 0) {
        keptAs_ = copy;
    } else {
        // The unreadable contents still stand under the file's own name, so updateFile must
        // refuse, or its rename would destroy them.
        mustNotReplace_ = true;
    }
    UnreadableSettingsObserver tell;
    {
        std::lock_guard<std::mutex> g(observerMutex());
        // Copied under the lock but called after it is released, so that the observer may itself
        // set another observer without a deadlock.
        tell = observer();
    }
    if (tell) tell({fileName_, keptAs_});
}

// The first match wins. parse does not merge sections of the same name, so the keys of a later one
// are not found, though text() still writes them. The pointer holds only until sections_ changes.
const cIniFile::sSection* cIniFile::findSection(const std::string& name) const {
    for (const sSection& s : sections_) {
        if (sameName(s.name, name)) return &s;
    }
    return nullptr;
}

cIniFile::sSection* cIniFile::findSection(const std::string& name) {
    return const_cast<sSection*>(static_cast<const cIniFile*>(this)->findSection(name));
}

// Lines without an equals sign are passed over: they have an empty key and keep their text in
// value.
const cIniFile::sLine* cIniFile::findKey(const std::string& section, const std::string& key) const {
    const sSection* s = findSection(section);
    if (!s) return nullptr;
    for (const sLine& l : s->lines) {
        if (l.hasKey && sameName(l.key, key)) return &l;
    }
    return nullptr;
}

// The default stands in only for an absent key; a key with nothing after its equals sign gives an
// empty string.
std::string cIniFile::readString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    const sLine* l = findKey(section, key);
    return l ? l->value : defaultValue;
}

void cIniFile::writeString(const std::string& section, const std::string& key, const std::string& value) {
    sSection* s = findSection(section);
    if (!s) {
        sections_.push_back({section, {}});
        // Taken after the push_back, which may move the sections in memory.
        s = &sections_.back();
    }
    for (sLine& l : s->lines) {
        if (l.hasKey && sameName(l.key, key)) {
            // An existing line keeps its place but takes the caller's spelling of the key.
            l.key = key;
            l.value = value;
            return;
        }
    }
    s->lines.push_back({key, value, true});
}

int cIniFile::readInteger(const std::string& section, const std::string& key, int defaultValue) const {
    int value = 0;
    // An absent key is read as an empty string, so it meets the same check as a malformed number.
    return strToInt(readString(section, key, std::string()), value) ? value : defaultValue;
}

void cIniFile::writeInteger(const std::string& section, const std::string& key, int value) {
    writeString(section, key, std::to_string(value));
}

bool cIniFile::readBool(const std::string& section, const std::string& key, bool defaultValue) const {
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void cIniFile::writeBool(const std::string& section, const std::string& key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

double cIniFile::readFloat(const std::string& section, const std::string& key, double defaultValue) const {
    double value = 0;
    return parseLocaleFloat(readString(section, key, std::string()), ".", value) ? value : defaultValue;
}

void cIniFile::writeFloat(const std::string& section, const std::string& key, double value) {
    char buf[64];
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 is stored as 0.3. to_chars
    // ignores the locale and writes a point, and the buffer is ample for this format. It adds no
    // terminating zero, hence the string is built up to r.ptr.
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    writeString(section, key, std::string(buf, r.ptr));
}

bool cIniFile::sectionExists(const std::string& section) const { return findSection(section) != nullptr; }

bool cIniFile::valueExists(const std::string& section, const std::string& key) const {
    return findKey(section, key) != nullptr;
}

std::vector<std::string> cIniFile::readSections() const {
    std::vector<std::string> names;
    for (const sSection& s : sections_) names.push_back(s.name);
    return names;
}

// An unknown section and one without keys both give an empty list; sectionExists tells them apart.
std::vector<std::string> cIniFile::readSection(const std::string& section) const {
    std::vector<std::string> keys;
    if (const sSection* s = findSection(section)) {
        for (const sLine& l : s->lines) {
            if (l.hasKey) keys.push_back(l.key);
        }
    }
    return keys;
}

void cIniFile::addSection(const std::string& section) {
    if (!findSection(section)) sections_.push_back({section, {}});
}

// Removes every section of that name, whereas the lookups stop at the first.
void cIniFile::eraseSection(const std::string& section) {
    sections_.erase(std::remove_if(sections_.begin(), sections_.end(),
                                   [&](const sSection& s) { return sameName(s.name, section); }),
                    sections_.end());
}

void cIniFile::deleteKey(const std::string& section, const std::string& key) {
    sSection* s = findSection(section);
    if (!s) return;
    const auto it = std::find_if(s->lines.begin(), s->lines.end(),
                                 [&](const sLine& l) { return l.hasKey && sameName(l.key, key); });
    if (it != s->lines.end()) s->lines.erase(it);
}

void cIniFile::clear() { sections_.clear(); }

// Comments and blank lines of the loaded file are not reproduced, as parse drops them; lines
// without an equals sign are.
std::string cIniFile::text() const {
    std::string out;
    for (const sSection& s : sections_) {
        out += "[" + s.name + "]\n";
        for (const sLine& l : s.lines) out += l.hasKey ? l.key + "=" + l.value + "\n" : l.value + "\n";
        out += "\n";
    }
    return out;
}

void cIniFile::setText(std::string_view text) { parse(settingsTextAsUtf8(text)); }

bool cIniFile::parse(std::string_view text) {
    sections_.clear();
    // Points into sections_, so it is set anew after each push_back there.
    sSection* current = nullptr;
    bool textOutsideSections = false;
    forEachLine(text, [&](std::string_view raw) {
        const std::string line = trim(raw);
        if (line.empty() || line[0] == ';') return;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            // The name between the brackets is not trimmed: "[ A ]" opens a section named " A ".
            sections_.push_back({line.substr(1, line.size() - 2), {}});
            current = &sections_.back();
            return;
        }
        if (!current) {
            textOutsideSections = true;
            return;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            current->lines.push_back({std::string(), line, false});
        } else {
            // Only the first equals sign splits the line: "a = b=c" gives the key "a" and the
            // value "b=c".
            current->lines.push_back({trim(line.substr(0, eq)), trim(line.substr(eq + 1)), true});
        }
    });
    // Settings are text: a zero byte means a binary file (or UTF-16 without
    // its mark), and text without a single section is not this file's kind.
    const bool binary = text.find('\0') != std::string_view::npos;
    // An empty file or one with only comments is accepted, and stray text is tolerated once any
    // section exists.
    return !binary && !(sections_.empty() && textOutsideSections);
}

// The temporary file lies in the target's folder because rename cannot cross file systems. Until
// that rename the old file is untouched, so a failure before it loses no settings.
int cIniFile::updateFile() const {
    if (mustNotReplace_) return errSystem;
    const std::size_t slash = fileName_.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : fileName_.substr(0, slash);
    // For a file directly under the root the folder would be an empty string, and there is nothing
    // to create.
    if (slash != std::string::npos && slash > 0 && !makeFolders(folder)) return errSystem;

    std::string tmp = fileName_ + ".XXXXXX";
    // mkstemp puts the real name into tmp, which rename and unlink then use.
    const int fd = mkstemp(tmp.data());
    if (fd < 0) return errSystem;
    // Keep the permissions of an existing file; a new one is private to the user.
    struct stat st {};
    fchmod(fd, stat(fileName_.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0600);
    // The data must reach the disk before the rename, or a crash could leave the new name with
    // incomplete contents.
    const bool written = writeAll(fd, text()) && fsync(fd) == 0;
    // close comes first so that the descriptor is released even after a failed write; rename runs
    // only when everything before it succeeded.
    if (close(fd) != 0 || !written || rename(tmp.c_str(), fileName_.c_str()) != 0) {
        unlink(tmp.c_str());
        return errSystem;
    }
    return errOk;
}

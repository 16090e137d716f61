#include "platform/base/Msw_ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

#include "framework/Bs_result.h"
#include "platform/base/Msw_number_text.h"
#include "platform/base/Msw_user_folders.h"

namespace {

bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

std::string trim(const std::string& s) {
    const std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const std::size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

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

cIniFile::cIniFile(std::string fileName) : fileName_(std::move(fileName)) {
    std::ifstream in(fileName_, std::ios::binary);
    if (!in) return;
    std::ostringstream all;
    all << in.rdbuf();
    setText(all.str());
}

const cIniFile::sSection* cIniFile::findSection(const std::string& name) const {
    for (const sSection& s : sections_) {
        if (sameName(s.name, name)) return &s;
    }
    return nullptr;
}

cIniFile::sSection* cIniFile::findSection(const std::string& name) {
    return const_cast<sSection*>(static_cast<const cIniFile*>(this)->findSection(name));
}

const cIniFile::sLine* cIniFile::findKey(const std::string& section, const std::string& key) const {
    const sSection* s = findSection(section);
    if (!s) return nullptr;
    for (const sLine& l : s->lines) {
        if (l.hasKey && sameName(l.key, key)) return &l;
    }
    return nullptr;
}

std::string cIniFile::readString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    const sLine* l = findKey(section, key);
    return l ? l->value : defaultValue;
}

void cIniFile::writeString(const std::string& section, const std::string& key, const std::string& value) {
    sSection* s = findSection(section);
    if (!s) {
        sections_.push_back({section, {}});
        s = &sections_.back();
    }
    for (sLine& l : s->lines) {
        if (l.hasKey && sameName(l.key, key)) {
            l.key = key;
            l.value = value;
            return;
        }
    }
    s->lines.push_back({key, value, true});
}

int cIniFile::readInteger(const std::string& section, const std::string& key, int defaultValue) const {
    int value = 0;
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

std::string cIniFile::text() const {
    std::string out;
    for (const sSection& s : sections_) {
        out += "[" + s.name + "]\n";
        for (const sLine& l : s.lines) out += l.hasKey ? l.key + "=" + l.value + "\n" : l.value + "\n";
        out += "\n";
    }
    return out;
}

void cIniFile::setText(const std::string& text) {
    sections_.clear();
    sSection* current = nullptr;
    std::istringstream in(text);
    std::string raw;
    while (std::getline(in, raw)) {
        const std::string line = trim(raw);
        if (line.empty() || line[0] == ';') continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            sections_.push_back({line.substr(1, line.size() - 2), {}});
            current = &sections_.back();
            continue;
        }
        if (!current) continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            current->lines.push_back({std::string(), line, false});
        } else {
            current->lines.push_back({trim(line.substr(0, eq)), trim(line.substr(eq + 1)), true});
        }
    }
}

int cIniFile::updateFile() const {
    const std::size_t slash = fileName_.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : fileName_.substr(0, slash);
    if (slash != std::string::npos && slash > 0 && !makeFolders(folder)) return errSystem;

    std::string tmp = fileName_ + ".XXXXXX";
    const int fd = mkstemp(tmp.data());
    if (fd < 0) return errSystem;
    // Keep the permissions of an existing file; a new one is private to the user.
    struct stat st {};
    fchmod(fd, stat(fileName_.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0600);
    const bool written = writeAll(fd, text()) && fsync(fd) == 0;
    if (close(fd) != 0 || !written || rename(tmp.c_str(), fileName_.c_str()) != 0) {
        unlink(tmp.c_str());
        return errSystem;
    }
    return errOk;
}

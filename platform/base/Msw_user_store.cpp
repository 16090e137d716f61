/*
 * Keeps named texts in an INI file, one section per key. Values pass through escape on the way in
 * and unescape on the way out, so that any text fits on one line of the file. Each change ends in
 * updateFile, whose result is what the caller gets; a call that finds nothing to change returns
 * errOk without writing.
 */
#include "platform/base/Msw_user_store.h"

#include "framework/Bs_result.h"
#include "platform/base/Msw_user_folders.h"

std::string cUserStore::fileFor(const std::string& program) { return userConfigFolder(program) + "/registry.ini"; }

cUserStore::cUserStore(const std::string& fileName) : file_(fileName) {}

bool cUserStore::keyExists(const std::string& key) const { return file_.sectionExists(key); }

int cUserStore::createKey(const std::string& key) {
    if (file_.sectionExists(key)) return errOk;
    file_.addSection(key);
    return file_.updateFile();
}

bool cUserStore::valueExists(const std::string& key, const std::string& name) const {
    return !name.empty() && file_.valueExists(key, name);
}

std::string cUserStore::readString(const std::string& key, const std::string& name,
                                   const std::string& defaultValue) const {
    // Tested first so that a default containing backslashes is returned as given, not unescaped.
    if (!valueExists(key, name)) return defaultValue;
    return unescape(file_.readString(key, name, std::string()));
}

int cUserStore::writeString(const std::string& key, const std::string& name, const std::string& value) {
    if (name.empty()) return errBadArgument;
    file_.writeString(key, name, escape(value));
    return file_.updateFile();
}

int cUserStore::deleteValue(const std::string& key, const std::string& name) {
    if (!valueExists(key, name)) return errOk;
    file_.deleteKey(key, name);
    return file_.updateFile();
}

// Backslash, control characters and a blank at either end are written as escapes; blanks inside
// stay. " a b" becomes "\x20a b", and a tab becomes "\x09".
std::string cUserStore::escape(const std::string& value) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, are not taken for control
        // characters and pass unchanged.
        const unsigned char c = static_cast<unsigned char>(value[i]);
        const bool edge = i == 0 || i + 1 == value.size();
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7F || (edge && c == ' ')) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Reverses escape and accepts lower-case hex digits too. An unknown or incomplete escape is kept
// literally: "\q" stays "\q", and "\x4" stays "\x4".
std::string cUserStore::unescape(const std::string& stored) {
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (stored[i] != '\\' || i + 1 == stored.size()) {
            out += stored[i];
            continue;
        }
        const char e = stored[++i];
        if (e == '\\') {
            out += '\\';
        } else if (e == 'r') {
            out += '\r';
        } else if (e == 'n') {
            out += '\n';
        } else if (e == 'x' && i + 2 < stored.size() && hexValue(stored[i + 1]) >= 0 && hexValue(stored[i + 2]) >= 0) {
            // For "\x20" this gives 2 * 16 + 0 = 32, a blank; i then skips both digits.
            out += static_cast<char>(hexValue(stored[i + 1]) * 16 + hexValue(stored[i + 2]));
            i += 2;
        } else {
            out += '\\';
            out += e;
        }
    }
    return out;
}

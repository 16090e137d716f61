#pragma once

#include <string>

#include "platform/base/Msw_ini_file.h"

// The current user's small store of named values in place of registry keys:
// one INI-style file, a section per key path (such as
// "Software\Halvern System\Brindlecote\Settings"), compared without regard to
// case. Values are texts of any content (line breaks and surrounding blanks
// are kept through escapes). Every change is written to the file at once.
// The file is read as cIniFile reads settings: one that cannot be read is
// kept aside, never overwritten (file() tells).
class cUserStore {
public:
    // The store of a program: "registry.ini" in userConfigFolder(program).
    static std::string fileFor(const std::string& program);

    explicit cUserStore(const std::string& fileName);

    const std::string& fileName() const { return file_.fileName(); }
    const cIniFile& file() const { return file_; }

    bool keyExists(const std::string& key) const;
    // Creates an empty key when it is missing; errOk or errSystem.
    int createKey(const std::string& key);
    bool valueExists(const std::string& key, const std::string& name) const;
    // The value, or defaultValue when the key or the value is missing.
    std::string readString(const std::string& key, const std::string& name, const std::string& defaultValue) const;
    // Creates the key when missing; errOk or errSystem.
    int writeString(const std::string& key, const std::string& name, const std::string& value);
    int deleteValue(const std::string& key, const std::string& name);

    // The escaping of values in the file.
    static std::string escape(const std::string& value);
    static std::string unescape(const std::string& stored);

private:
    cIniFile file_;
};

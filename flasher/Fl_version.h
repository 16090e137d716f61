#pragma once

#include <string>
#include <string_view>

namespace pyrelle {

// The program's version, as the build sets it ("1.3.0.0").
struct sVersion {
    unsigned major = 0, minor = 0, release = 0, build = 0;
    bool known = false;
};
sVersion parseVersion(std::string_view text);

// 'b': "major.minor.release", with " rc<build>" when build is not 0; any
// other selector: "major.minor". "unknown" without a version.
std::string versionText(char selector, const sVersion& version);

// The version the program was built with.
sVersion programVersion();

}  // namespace pyrelle

/*
 * Looks for an exact "--help" or "-h" among the arguments and prints the usage; answerUsage joins
 * both steps.
 */
#include "platform/base/Msw_program_usage.h"

#include <cstdio>
#include <cstring>

bool usageAsked(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    }
    return false;
}

void writeUsage(std::string_view usage) {
    std::fwrite(usage.data(), 1, usage.size(), stdout);
    // The empty test comes first because back() on an empty view is undefined; an empty usage
    // prints one line break.
    if (usage.empty() || usage.back() != '\n') std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool answerUsage(int argc, const char* const* argv, std::string_view usage) {
    if (!usageAsked(argc, argv)) return false;
    writeUsage(usage);
    return true;
}

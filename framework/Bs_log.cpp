/*
 * Creates the single log on the first instance() call and stamps its header with that local time.
 */
#include "framework/Bs_log.h"

#include <ctime>

cLog::cLog() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    header_ = std::string("log started, ") + text;
}

cLog* cLog::instance() {
    static cLog log;
    return &log;
}

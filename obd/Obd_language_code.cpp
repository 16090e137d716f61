/*
 * Tests length before letters, so an empty code is never indexed.
 */
#include "obd/Obd_language_code.h"

bool isPathLanguageCode(const std::string& code) {
    return code.size() == 2 && code[0] >= 'a' && code[0] <= 'z' && code[1] >= 'a' && code[1] <= 'z';
}

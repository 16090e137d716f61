/*
 * Reads error codes and recorder events out of a tree copy and turns them into the texts and the
 * proposed name of the files to be saved. Extraction and formatting are separate steps joined by
 * plain vectors, so the formatting needs no tree. Nothing here writes a file.
 */
#include "gui/diag/core/App_diag_files.h"

#include <cstdio>

#include "app/core/App_file_names.h"
#include "device/Dev_tarvos.h"

std::vector<unsigned char> errorCodesOf(const cDevTarvos& tree) {
    const bool older = *tree.controller.softwareVer.constValue() < errorEventsFirmware;
    const unsigned char* bytes = older ? &tree.diagn.obsEvents.constValue()[0] : &tree.diagn.events.constValue()[0];
    // The count must match the array chosen above. It ends the loop when all the bytes are used
    // and no 0 marks the end.
    const std::size_t count = older ? 200 : 50;
    std::vector<unsigned char> codes;
    for (std::size_t i = 0; i < count && bytes[i] != 0; ++i) codes.push_back(bytes[i]);
    return codes;
}

std::string errorListFileText(const std::vector<std::pair<int, std::string>>& entries) {
    if (entries.empty()) return {};
    std::string text = "CODE:\tDESCRIPTION:\r\n";
    for (const auto& [code, description] : entries) {
        text += std::to_string(code);
        text += '\t';
        for (char c : description) {
            // Code 12 with the description "a", line feed, "b" gives "12 TAB a CR LF b CR LF".
            if (c == '\n') text += '\r';
            text += c;
        }
        text += "\r\n";
    }
    return text;
}

std::vector<unsigned char> eventRecordsOf(const cDevTarvos& tree) {
    const cEvents& e = tree.diagn2.events;
    const cArray<unsigned char[100][3], unsigned char>* banks[10] = {
        &e.events1, &e.events2, &e.events3, &e.events4, &e.events5,
        &e.events6, &e.events7, &e.events8, &e.events9, &e.events10,
    };
    std::vector<unsigned char> records;
    records.reserve(eventRecordBytes);
    for (const auto* bank : banks) {
        const unsigned char* bytes = &bank->constValue()[0][0];
        // Each bank is one contiguous block of 100 records of 3 bytes, hence 300; ten of them fill
        // the 3000 bytes reserved.
        records.insert(records.end(), bytes, bytes + 300);
    }
    return records;
}

std::string eventDumpText(std::span<const unsigned char> records) {
    std::string text = "Time Event\r\n";
    // Adding 2 to the index, rather than subtracting from the unsigned size, keeps an empty input
    // from wrapping round; an incomplete record at the end is left out.
    for (std::size_t r = 0; r + 2 < records.size(); r += 3) {
        // The bytes 7, 1, 4 give time 1 * 256 + 4 = 260 and the line "260 7".
        const unsigned time = records[r + 1] * 256u + records[r + 2];
        text += std::to_string(time);
        text += ' ';
        text += std::to_string(records[r]);
        text += "\r\n";
    }
    return text;
}

std::string eventDumpProposal(std::string_view make, const std::tm& t) {
    char stamp[96];
    // std::tm counts years from 1900 and months from 0, hence the two additions.
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d-%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return proposedFileName(make, stamp) + ".dat";
}

#pragma once

#include <ctime>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class cDevTarvos;

// The controller's stored error codes in a copy of the tree, in its order up
// to the first 0: diagn.obsEvents (200 bytes) below firmware 1100000,
// diagn.events (50 bytes) from it on.
std::vector<unsigned char> errorCodesOf(const cDevTarvos& tree);
constexpr unsigned errorEventsFirmware = 1100000;

// The error list file: the untranslated header line, then "code TAB
// description" a line; every line feed (in a description too) becomes CR LF.
// Empty for an empty list: no file is written then.
std::string errorListFileText(const std::vector<std::pair<int, std::string>>& entries);

// The event recorder's ten banks: 1000 records of three bytes (code, time
// high, time low), bank after bank.
constexpr std::size_t eventRecordCount = 1000;
constexpr std::size_t eventRecordBytes = 3 * eventRecordCount;
// The records of a copy of the tree, bank 1 first.
std::vector<unsigned char> eventRecordsOf(const cDevTarvos& tree);
// The dump file: "Time Event", then "timestamp code" a record, decimal, CR LF.
std::string eventDumpText(std::span<const unsigned char> records);

// The name proposed for an event dump: the make and the local time as
// yyyy-mm-dd-hhmmss (proposedFileName), ".dat".
std::string eventDumpProposal(std::string_view make, const std::tm& localTime);

// The recorder as its mode and index read: idle (stopped or full) and full.
constexpr bool recorderIdle(unsigned mode, unsigned index) { return mode == 0 || (mode == 1 && index == 999); }
constexpr bool recorderFull(unsigned mode, unsigned index) { return (mode == 0 || mode == 1) && index == 999; }
// Progress while recording (index 0 to 999) and while downloading (banks
// received 0 to 9).
constexpr unsigned recordingProgress(unsigned index) { return index * 100u / 999u; }
constexpr int downloadProgress(unsigned banksReceived) { return (9 - static_cast<int>(banksReceived)) * 10; }

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The Tarvo worker's view of a firmware text: S1/S2 records read one line
// at a time, each written at its own address.
namespace pyrelle {

struct sTarvoRecord {
    std::uint32_t address = 0;
    std::vector<std::uint8_t> data;
};

// The line starting at pos, up to and including its line feed: characters
// 14..127 kept, the others (CR, tabs, bytes above 127) dropped. The position
// after it.
std::size_t tarvoNextLine(std::string_view text, std::size_t pos, std::string& line);

// An S1 or S2 record with at least one data byte: true and the record.
// Assumes a text that tarvoCheckText passed.
bool tarvoParseRecord(const std::string& line, sTarvoRecord& record);

// One pass over the whole text before anything is sent: every S1/S2 line
// holds hex digits only, as many as its count says, and a right checksum;
// no S3 data record; at least one data record. 0 or 2 (wrInvalidFile).
int tarvoCheckText(std::string_view text);

}  // namespace pyrelle

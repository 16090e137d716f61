#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Motorola S-record text for tests, written apart from the workers' parsers.
// type 1, 2 or 3 gives 4, 6 or 8 address digits.
std::string sRecordLine(int type, std::uint32_t address, const std::vector<std::uint8_t>& data);
// The same line with its checksum off by one.
std::string sRecordLineBadChecksum(int type, std::uint32_t address, const std::vector<std::uint8_t>& data);

// A whole text: S0 header, data records of at most perLine bytes (S1 below
// 0x10000, S2 above), S9 end; lines end in CR LF.
std::string sRecordText(const std::map<std::uint32_t, std::vector<std::uint8_t>>& blocks, std::size_t perLine = 16);

// Bytes 0, 1, 2 ... of a given length, offset by a seed.
std::vector<std::uint8_t> countingBytes(std::size_t n, std::uint8_t seed = 0);

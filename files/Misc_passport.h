#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The encodings of the vehicle passport the controller keeps (branch
// `passport`): fixed text fields, dates and the mileage.

// The text of a fixed-size controller text field: the first n bytes, cut
// before the first 0x00 or 0xFF byte; empty for n <= 0.
std::string fieldText(const unsigned char* field, int n);

// Fills a text field of n bytes: zeros, then at most n bytes of the text.
// A text of n bytes or more fills the field without a terminating zero.
void copyToField(unsigned char* field, int n, std::string_view text);

// A passport date: four bytes, most significant first, holding a signed day
// count from 30 December 1899 (day 0). 0 and 0xFFFFFFFF store no date.
std::uint32_t passportDateValue(const unsigned char* bytes);
bool passportDateIsSet(const unsigned char* bytes);
std::int32_t passportDayNumber(const unsigned char* bytes);
void storePassportDay(unsigned char* bytes, std::int32_t dayNumber);
// The earliest day a date picker offers: day 1, 31 December 1899. Day 0 and
// day -1 would read back as no date.
inline constexpr std::int32_t kFirstPassportDay = 1;

// The mileage in thousands of kilometres: a decimal number from 0 to 65535,
// blanks around it allowed. False for anything else.
bool parseMileage(std::string_view text, unsigned short& mileage);

#pragma once

#include <array>
#include <cstdint>
#include <string>

// The debug window's channel captions and colours, process-wide so that they
// outlive the window. Empty captions and colour 0 at start-up.
constexpr int debugChannelCount = 40;

extern std::array<std::string, debugChannelCount> debugChannelCaptions;
extern std::array<std::uint32_t, debugChannelCount> debugChannelColours;

/*
 * Gives the header's two extern arrays their single definition and storage.
 */
#include "device/Dd_debug_channels.h"

std::array<std::string, debugChannelCount> debugChannelCaptions;
std::array<std::uint32_t, debugChannelCount> debugChannelColours{};

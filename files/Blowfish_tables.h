#pragma once

#include <cstdint>

// The published initial values of the cipher's key schedule.
extern const std::uint32_t kBlowfishInitialP[18];
extern const std::uint32_t kBlowfishInitialS[4][256];

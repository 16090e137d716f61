#pragma once

#include <cmath>
#include <concepts>
#include <limits>
#include <optional>

// A computed value as an integer of type T: truncated toward zero, values
// beyond T's range give its nearest limit, and not-a-number gives nothing.
// Converting such a value directly would be undefined.
template <std::integral T>
std::optional<T> saturatedTrunc(double x) {
    if (std::isnan(x)) return std::nullopt;
    const double t = std::trunc(x);
    if (t <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (t >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(t);
}

// The same into lowest..highest.
template <std::integral T>
std::optional<T> saturatedTrunc(double x, T lowest, T highest) {
    if (std::isnan(x)) return std::nullopt;
    const double t = std::trunc(x);
    if (t <= static_cast<double>(lowest)) return lowest;
    if (t >= static_cast<double>(highest)) return highest;
    return static_cast<T>(t);
}

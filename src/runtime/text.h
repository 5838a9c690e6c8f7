#pragma once
// Small text helpers for messages and traces.
#include <cstdint>
#include <cstdio>
#include <string>

namespace runtime {

// 0x00401000: addresses and words always with eight digits.
inline std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

} // namespace runtime

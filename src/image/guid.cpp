/*
 * Turns the 38-character brace form of a GUID into its 16 bytes. The first three groups are parsed
 * as numbers and stored little-endian, and the remaining eight bytes are stored in written order.
 * Any malformed input throws std::invalid_argument.
 */
#include "image/guid.h"

#include <stdexcept>
#include <string>

namespace image {
namespace {

std::uint32_t hexValue(std::string_view text) {
    std::uint32_t value = 0;
    for (char c : text) {
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                           : -1;
        if (digit < 0) throw std::invalid_argument("not a hexadecimal digit in GUID");
        // Each digit shifts in four bits, so eight digits at most fill the 32 bits; for example,
        // "1A" gives 0x1A.
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return value;
}

} // namespace

GuidBytes parseGuid(std::string_view braced) {
    // Counting the opening brace, the dashes sit at 9, 14, 19 and 24. s drops the braces, so its
    // groups start at 0, 9, 14, 19 and 24.
    if (braced.size() != 38 || braced.front() != '{' || braced.back() != '}' || braced[9] != '-' ||
        braced[14] != '-' || braced[19] != '-' || braced[24] != '-')
        throw std::invalid_argument("malformed GUID: " + std::string(braced));
    std::string_view s = braced.substr(1, 36);
    GuidBytes out{};
    std::uint32_t d1 = hexValue(s.substr(0, 8));
    std::uint32_t d2 = hexValue(s.substr(9, 4));
    std::uint32_t d3 = hexValue(s.substr(14, 4));
    // The first group is stored low byte first, so 12345678 becomes 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(d1 >> (8 * i));
    for (int i = 0; i < 2; ++i)
        out[4 + i] = static_cast<std::uint8_t>(d2 >> (8 * i));
    for (int i = 0; i < 2; ++i)
        out[6 + i] = static_cast<std::uint8_t>(d3 >> (8 * i));
    out[8] = static_cast<std::uint8_t>(hexValue(s.substr(19, 2)));
    out[9] = static_cast<std::uint8_t>(hexValue(s.substr(21, 2)));
    for (int i = 0; i < 6; ++i)
        out[10 + i] = static_cast<std::uint8_t>(hexValue(s.substr(24 + 2 * i, 2)));
    return out;
}

} // namespace image

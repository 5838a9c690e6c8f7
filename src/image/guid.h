#pragma once
// A GUID in its standard 16-byte layout: a 32-bit, two 16-bit little-endian numbers, then
// eight bytes in written order.
#include <array>
#include <cstdint>
#include <string_view>

namespace image {

using GuidBytes = std::array<std::uint8_t, 16>;

// Parses the brace form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; throws std::invalid_argument.
GuidBytes parseGuid(std::string_view braced);

} // namespace image

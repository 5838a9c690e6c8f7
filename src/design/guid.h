#pragma once
// A GUID as the design stream stores it: 16 bytes in the standard Windows layout
// (a 4-byte, then two 2-byte little-endian numbers, then 8 bytes in written order).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace design {

struct Guid {
    std::array<std::uint8_t, 16> bytes{};

    // Reads the brace form "{9F4FBDD7-94B1-491F-82FF-7DDE44A7D891}" (either letter case);
    // throws std::invalid_argument on anything else.
    static Guid parse(std::string_view braceForm);

    // The brace form, upper case.
    std::string toString() const;

    bool operator==(const Guid&) const = default;
};

} // namespace design

/*
 * Converts between the brace text of a GUID and its 16 stored bytes, with both directions driven
 * by kGroups. parse checks the length and braces, then for each group checks the dash before it
 * and reads two hex digits per byte. It stores each byte either reversed within its group or in
 * written order. toString walks the same table the same way, so parsing its output gives back the
 * same bytes.
 */
#include "design/guid.h"

#include <stdexcept>

namespace design {
namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The written groups, in text order: how many hex digits each has, and whether its
// number is stored little-endian (the first three) or byte by byte in written order.
struct Group {
    int digits;
    bool littleEndian;
};
constexpr Group kGroups[] = {{8, true}, {4, true}, {4, true}, {4, false}, {12, false}};

} // namespace

Guid Guid::parse(std::string_view text) {
    const auto fail = [&] {
        throw std::invalid_argument("not a GUID in brace form: \"" + std::string(text) + "\"");
    };
    // "{" + 32 digits + 4 dashes + "}"
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') fail();

    Guid guid;
    std::size_t pos = 1;
    std::size_t out = 0;
    for (std::size_t g = 0; g < std::size(kGroups); ++g) {
        if (g > 0) {
            // With the size fixed at 38, the highest index read in this loop is 36, so no further
            // bounds check is needed.
            if (text[pos] != '-') fail();
            ++pos;
        }
        const int byteCount = kGroups[g].digits / 2;
        for (int i = 0; i < byteCount; ++i) {
            const int high = hexDigit(text[pos]);
            const int low = hexDigit(text[pos + 1]);
            if (high < 0 || low < 0) fail();
            pos += 2;
            // A little-endian group is filled from its end: "9F4FBDD7" stores bytes 0 to 3 as D7
            // BD 4F 9F.
            const std::size_t at = kGroups[g].littleEndian ? out + byteCount - 1 - i : out + i;
            guid.bytes[at] = static_cast<std::uint8_t>(high * 16 + low);
        }
        out += byteCount;
    }
    return guid;
}

std::string Guid::toString() const {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = "{";
    std::size_t in = 0;
    for (std::size_t g = 0; g < std::size(kGroups); ++g) {
        if (g > 0) text += '-';
        const int byteCount = kGroups[g].digits / 2;
        for (int i = 0; i < byteCount; ++i) {
            const std::uint8_t byte =
                bytes[kGroups[g].littleEndian ? in + byteCount - 1 - i : in + i];
            text += kHex[byte >> 4];
            text += kHex[byte & 0x0F];
        }
        in += byteCount;
    }
    return text + "}";
}

} // namespace design

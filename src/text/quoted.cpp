/*
 * Renders raw bytes in double quotes for display: quotes and backslashes get a backslash, any
 * other byte outside 0x20–0x7E becomes \xHH, and text longer than the limit is cut and followed by
 * its full length.
 */
#include "text/quoted.h"

namespace text {

std::string quoted(std::string_view text, std::size_t limit) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const std::string_view shown = text.substr(0, limit);
    std::string result = "\"";
    for (const char c : shown) {
        // Cast to unsigned so bytes above 0x7F compare as 128–255 rather than as negative values.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            result += '\\';
            result += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            // Bytes above 0x7F too: 0x9B introduces a control sequence on some terminals.
            result += "\\x";
            result += kDigits[byte >> 4];
            result += kDigits[byte & 0xF];
        } else {
            result += c;
        }
    }
    result += '"';
    // For example, 100 bytes with the default limit 64 show 64 bytes, then "... (100 bytes)" after
    // the closing quote.
    if (shown.size() < text.size()) result += "... (" + std::to_string(text.size()) + " bytes)";
    return result;
}

} // namespace text

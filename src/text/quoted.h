#pragma once
// Shows text taken from a file or from guest memory in a message or a trace line, where raw
// bytes could drive the user's terminal (escape sequences, bells) or flood it.
#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// The text in double quotes with `"` and `\` escaped and every other byte outside printable
// ASCII written as \xHH. Past `limit` bytes the text is cut and "... (N bytes)", N the whole
// length, follows the closing quote.
std::string quoted(std::string_view text, std::size_t limit = 64);

} // namespace text

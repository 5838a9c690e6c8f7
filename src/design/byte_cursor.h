#pragma once
// Reads little-endian fields from a stream up to a limit, failing with a DesignError
// (the given check, at the field's offset) instead of reading past the limit.
#include "design/design_error.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace design {

class ByteCursor {
  public:
    // Reads stream[position, limit); limit is at most the stream's size.
    ByteCursor(std::span<const std::uint8_t> stream, std::size_t position, std::size_t limit)
        : stream_(stream), position_(position), limit_(limit) {}

    std::size_t position() const { return position_; }

    // The next count bytes, as a view into the stream.
    std::span<const std::uint8_t> bytes(std::size_t count, Check check) {
        if (position_ > limit_ || count > limit_ - position_) throw DesignError(check, position_);
        const auto view = stream_.subspan(position_, count);
        position_ += count;
        return view;
    }

    std::uint8_t u8(Check check) { return bytes(1, check)[0]; }

    std::uint16_t u16(Check check) {
        const auto b = bytes(2, check);
        return static_cast<std::uint16_t>(b[0] | b[1] << 8);
    }

    std::uint32_t u32(Check check) {
        const auto b = bytes(4, check);
        return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
               static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    }

  private:
    std::span<const std::uint8_t> stream_;
    std::size_t position_;
    std::size_t limit_;
};

} // namespace design

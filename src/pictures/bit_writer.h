#pragma once
// Bits of entropy-coded JPEG data, most significant first, with a 00 byte stuffed after
// every FF byte so that no marker appears inside the data.
#include "pictures/byte_io.h"

#include <cstdint>

namespace pictures {

class BitWriter {
  public:
    explicit BitWriter(Bytes& out) : out_(out) {}

    // Appends the low `count` bits of value (count 0 to 32).
    void put(std::uint32_t value, int count) {
        if (count == 0) return;
        const std::uint64_t mask = (std::uint64_t(1) << count) - 1;
        buffer_ = (buffer_ << count) | (value & mask);
        pending_ += count;
        if (pending_ >= 32) writeWord();
    }

    // Writes what is pending and fills the last byte with one bits.
    void padToByte() {
        if (pending_ % 8) put(0x7F, 8 - pending_ % 8);
        while (pending_ >= 8) {
            pending_ -= 8;
            writeByte(std::uint8_t(buffer_ >> pending_));
        }
    }

  private:
    // Writes the oldest 32 pending bits.
    void writeWord() {
        pending_ -= 32;
        const auto word = std::uint32_t(buffer_ >> pending_);
        const bool anyFF = (word & 0xFF) == 0xFF || (word & 0xFF00) == 0xFF00 ||
                           (word & 0xFF0000) == 0xFF0000 || (word >> 24) == 0xFF;
        if (!anyFF) {
            out_.insert(out_.end(), {std::uint8_t(word >> 24), std::uint8_t(word >> 16),
                                     std::uint8_t(word >> 8), std::uint8_t(word)});
            return;
        }
        for (int shift = 24; shift >= 0; shift -= 8)
            writeByte(std::uint8_t(word >> shift));
    }

    void writeByte(std::uint8_t byte) {
        out_.push_back(byte);
        if (byte == 0xFF) out_.push_back(0);
    }

    Bytes& out_;
    std::uint64_t buffer_ = 0;
    int pending_ = 0; // bits at the bottom of buffer_ not yet written out, 0 to 31 between calls
};

} // namespace pictures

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
        while (pending_ >= 8) {
            pending_ -= 8;
            const auto byte = std::uint8_t(buffer_ >> pending_);
            out_.push_back(byte);
            if (byte == 0xFF) out_.push_back(0);
        }
    }

    // Fills the last byte with one bits.
    void padToByte() {
        if (pending_ > 0) put(0x7F, 8 - pending_);
    }

  private:
    Bytes& out_;
    std::uint64_t buffer_ = 0;
    int pending_ = 0; // bits in buffer_ not yet written out
};

} // namespace pictures

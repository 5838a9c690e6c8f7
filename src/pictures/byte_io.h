/*
 * Writes unsigned fields into a growing byte vector in either byte order, and ByteReader reads
 * little-endian fields back after checking each access against the span's length. A failed read
 * raises PictureError. Its message starts with the reader's label and names the field, so a caller
 * learns which structure ran short and where.
 */
#pragma once
// Little- and big-endian fields appended to a byte vector, and a reader that never leaves
// its bytes: every read past the end raises PictureError naming what was being read.
#include "pictures/picture_error.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pictures {

using Bytes = std::vector<std::uint8_t>;

// Keeps only the low 8 bits of value; higher bits are dropped.
inline void putU8(Bytes& out, unsigned value) {
    out.push_back(std::uint8_t(value));
}
inline void putU16LE(Bytes& out, unsigned value) {
    out.push_back(std::uint8_t(value));
    out.push_back(std::uint8_t(value >> 8));
}
// Low half first: 0x12345678 appends 78 56 34 12.
inline void putU32LE(Bytes& out, std::uint32_t value) {
    putU16LE(out, value & 0xFFFF);
    putU16LE(out, value >> 16);
}
inline void putU16BE(Bytes& out, unsigned value) {
    out.push_back(std::uint8_t(value >> 8));
    out.push_back(std::uint8_t(value));
}
// High half first: 0x12345678 appends 12 34 56 78.
inline void putU32BE(Bytes& out, std::uint32_t value) {
    putU16BE(out, value >> 16);
    putU16BE(out, value & 0xFFFF);
}

class ByteReader {
  public:
    // Holds a view only, so the bytes must outlive the reader; what prefixes every failure
    // message.
    ByteReader(std::span<const std::uint8_t> bytes, std::string what)
        : bytes_(bytes), what_(std::move(what)) {}

    std::size_t size() const { return bytes_.size(); }

    std::uint8_t u8(std::size_t offset, const char* field) const {
        need(offset, 1, field);
        return bytes_[offset];
    }
    std::uint16_t u16(std::size_t offset, const char* field) const {
        need(offset, 2, field);
        // Little-endian: the bytes 34 12 give 0x1234.
        return std::uint16_t(bytes_[offset] | bytes_[offset + 1] << 8);
    }
    std::uint32_t u32(std::size_t offset, const char* field) const {
        need(offset, 4, field);
        return std::uint32_t(bytes_[offset]) | std::uint32_t(bytes_[offset + 1]) << 8 |
               std::uint32_t(bytes_[offset + 2]) << 16 | std::uint32_t(bytes_[offset + 3]) << 24;
    }
    // Reinterprets the same four bytes as two's complement, so FF FF FF FF gives -1.
    std::int32_t i32(std::size_t offset, const char* field) const {
        return std::int32_t(u32(offset, field));
    }
    // The returned span points into the reader's bytes; nothing is copied.
    std::span<const std::uint8_t> slice(std::size_t offset, std::size_t length,
                                        const char* field) const {
        need(offset, length, field);
        return bytes_.subspan(offset, length);
    }

    [[noreturn]] void fail(const std::string& message) const {
        throw PictureError(what_ + ": " + message);
    }

  private:
    // Compares length with the room left instead of offset + length with the size, so a huge value
    // cannot wrap around and pass: offset 10 with any length over 6 fails on 16 bytes.
    void need(std::size_t offset, std::size_t length, const char* field) const {
        if (offset > bytes_.size() || length > bytes_.size() - offset)
            fail(std::string("truncated: ") + field + " needs " + std::to_string(length) +
                 " bytes at offset " + std::to_string(offset) + " of " +
                 std::to_string(bytes_.size()));
    }

    std::span<const std::uint8_t> bytes_;
    std::string what_;
};

} // namespace pictures

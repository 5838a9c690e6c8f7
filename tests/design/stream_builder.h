#pragma once
// Assembles design streams byte by byte, malformed ones included, independently of the
// writer. mark() notes the offset at which a test expects the reader to fail.
#include "design/guid.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace design_test {

struct Stream {
    std::vector<std::uint8_t> bytes;
    std::size_t at = 0; // the marked offset
};

class StreamBuilder {
  public:
    StreamBuilder& u8(std::uint8_t value) {
        bytes_.push_back(value);
        return *this;
    }
    StreamBuilder& u16(std::uint16_t value) { return u8(value & 0xFF).u8(value >> 8); }
    StreamBuilder& u32(std::uint32_t value) { return u16(value & 0xFFFF).u16(value >> 16); }
    StreamBuilder& str(std::string_view text) {
        for (char c : text)
            u8(static_cast<std::uint8_t>(c));
        return *this;
    }
    StreamBuilder& text(std::string_view text) { return u16(text.size()).str(text).u8(0); }
    StreamBuilder& fill(std::size_t count, std::uint8_t value) {
        bytes_.insert(bytes_.end(), count, value);
        return *this;
    }

    StreamBuilder& header(const design::Guid& formType) {
        u8(0xFF).u8(0xCC).u16(0x0031).u8(8);
        for (const design::Guid& guid : {formType, design::Guid{}, design::Guid{}}) {
            bytes_.insert(bytes_.end(), guid.bytes.begin(), guid.bytes.end());
        }
        return fill(36, 0).u32(0); // body length, set by finish()
    }

    // Length (set by endRecord), control id, name with NUL, class code.
    StreamBuilder& beginRecord(std::uint8_t controlId, std::string_view name,
                               std::uint8_t classCode) {
        recordStart_ = bytes_.size();
        return u32(0).u8(controlId).text(name).u8(classCode);
    }
    StreamBuilder& endRecord() {
        u8(0xFF);
        patch32(recordStart_, static_cast<std::uint32_t>(bytes_.size() - recordStart_));
        return *this;
    }
    std::size_t recordStart() const { return recordStart_; }

    StreamBuilder& mark() {
        marked_ = bytes_.size();
        return *this;
    }
    std::size_t size() const { return bytes_.size(); }
    void patch32(std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes_[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }

    // Sets the body length to the size less 89, plus `adjust`.
    Stream finish(int adjust = 0) {
        if (bytes_.size() >= 93)
            patch32(89, static_cast<std::uint32_t>(bytes_.size() - 89 + adjust));
        return Stream{bytes_, marked_};
    }

  private:
    std::vector<std::uint8_t> bytes_;
    std::size_t recordStart_ = 0;
    std::size_t marked_ = 0;
};

} // namespace design_test

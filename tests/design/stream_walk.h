#pragma once
// Walks a well-formed design stream by its record lengths and structure bytes alone, so
// tests can look at its layout without the reader.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace design_test {

struct RecordPlace {
    std::size_t offset;
    std::uint32_t length;
};

struct StreamLayout {
    std::vector<RecordPlace> records;
    std::vector<std::uint8_t> structure;
};

inline std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

inline StreamLayout walkStream(std::span<const std::uint8_t> stream) {
    StreamLayout layout;
    std::size_t at = 93;
    for (;;) {
        const std::uint32_t length = le32(stream, at);
        layout.records.push_back({at, length});
        at += length;
        for (;;) {
            if (at >= stream.size()) throw std::runtime_error("stream ends early");
            const std::uint8_t structure = stream[at++];
            layout.structure.push_back(structure);
            if (structure == 0x04) return layout;
            if (structure == 0x01 || structure == 0x03) break;
            if (structure != 0x02) throw std::runtime_error("bad structure byte");
        }
    }
}

} // namespace design_test

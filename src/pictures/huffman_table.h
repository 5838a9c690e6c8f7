#pragma once
// Huffman tables of a JPEG file: the optimal table for counted symbols, with no code longer
// than 16 bits and no code of all one bits, and the codes a table assigns.
#include <array>
#include <cstdint>
#include <vector>

namespace pictures {

using SymbolCounts = std::array<std::uint32_t, 256>;

// A table as a DHT segment carries it.
struct HuffmanTable {
    std::array<std::uint8_t, 17> codesOfLength{}; // [n]: how many codes are n bits long; [0] unused
    std::vector<std::uint8_t> symbols;            // in order of their codes
    friend bool operator==(const HuffmanTable&, const HuffmanTable&) = default;
};

// The table for these counts, built as the JPEG standard's Annex K.2 describes (the way
// libjpeg's jpeg_gen_optimal_table does). A table with no counted symbol gets one code,
// for symbol 0, so that it can still be written and referred to.
HuffmanTable optimalHuffmanTable(const SymbolCounts& counts);

struct HuffmanCodes {
    std::array<std::uint16_t, 256> code{};
    std::array<std::uint8_t, 256> length{}; // 0: the symbol has no code
};

// Codes of a table in the canonical order of Annex C.
HuffmanCodes huffmanCodes(const HuffmanTable& table);

} // namespace pictures

#pragma once
// The entropy-coded scans of a progressive JPEG (Huffman coding): the script of scans, the
// symbol counts that build their tables, and the coded data of each scan.
#include "pictures/byte_io.h"
#include "pictures/huffman_table.h"
#include "pictures/jpeg_coefficients.h"

#include <array>
#include <cstdint>
#include <vector>

namespace pictures {

struct ScanComponent {
    int component; // index into JpegCoefficients::components
    int dcTable;   // 0 or 1; used by first DC scans
    int acTable;   // 0 to 3; used by AC scans
};

struct Scan {
    std::vector<ScanComponent> components; // several only in DC scans
    int spectralStart = 0;                 // Ss
    int spectralEnd = 0;                   // Se
    int bitHigh = 0;                       // Ah: 0 for a first scan
    int bitLow = 0;                        // Al

    bool isDc() const { return spectralStart == 0; }
    bool isRefinement() const { return bitHigh != 0; }
};

// The fourteen scans that every picture of ours uses, with two DC and four AC tables:
// DC first (Al 1), AC 1-5 then 6-63 first (Al 2) per component, AC refinement to Al 1 per
// component, DC refinement, AC refinement to Al 0 per component.
const std::vector<Scan>& progressiveScript();

// Symbol counts for each of the six tables.
struct ScanTables {
    std::array<SymbolCounts, 2> dc{};
    std::array<SymbolCounts, 4> ac{};
};

// The codes of each of the six tables.
struct ScanCodes {
    std::array<HuffmanCodes, 2> dc{};
    std::array<HuffmanCodes, 4> ac{};
};

// A scan coded up to its Huffman codes: the symbols in order, each with its table and the
// raw bits that follow it. Tables are shared by several scans, so every scan is coded (and
// its symbols counted) before any table is built; writing then only looks up codes.
class CodedScan {
  public:
    static constexpr std::uint8_t kNoSymbol = 0xFF;

    struct Event {
        std::uint32_t bits = 0;
        std::uint8_t bitCount = 0;      // raw bits after the symbol, 0 to 32
        std::uint8_t table = kNoSymbol; // 0, 1: DC tables; 2 to 5: AC tables 0 to 3
        std::uint8_t symbol = 0;
    };

    void symbol(int table, int symbol) {
        events_.push_back({0, 0, std::uint8_t(table), std::uint8_t(symbol)});
    }
    void bits(std::uint32_t value, int count) {
        if (count == 0) return;
        value &= count == 32 ? ~0u : (1u << count) - 1;
        // Raw bits join the previous event's while they fit, to keep the record short.
        if (!events_.empty() && events_.back().bitCount + count <= 32) {
            Event& last = events_.back();
            last.bits = last.bitCount ? (last.bits << count) | value : value;
            last.bitCount = std::uint8_t(last.bitCount + count);
            return;
        }
        events_.push_back({value, std::uint8_t(count), kNoSymbol, 0});
    }

    const std::vector<Event>& events() const { return events_; }

  private:
    std::vector<Event> events_;
};

// The coefficients laid out for coding: each block's coefficients in zig-zag order, the
// order in which scans take them, with a mask of those that are not zero, so that a scan
// visits only the coefficients that are there.
struct ZigzagBlocks {
    struct Component {
        int blocksWide = 0;
        int blocksHigh = 0;
        std::vector<std::int16_t> coefficients; // 64 a block, zig-zag order, blocks row by row
        std::vector<std::uint64_t> nonzero;     // a block's bit k: coefficient k is not 0
    };
    std::vector<Component> components;

    explicit ZigzagBlocks(const JpegCoefficients& coefficients);
};

// Codes a scan and adds its symbols to counts.
CodedScan codeScan(const ZigzagBlocks& blocks, const Scan& scan, ScanTables& counts);

// Appends the entropy-coded data of a coded scan, byte-stuffed and padded with one bits.
void writeScan(const CodedScan& scan, const ScanCodes& codes, Bytes& out);

} // namespace pictures

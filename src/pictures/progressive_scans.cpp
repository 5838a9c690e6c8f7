#include "pictures/progressive_scans.h"

#include "pictures/bit_writer.h"
#include "pictures/picture_error.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace pictures {

const std::vector<Scan>& progressiveScript() {
    // Components as {index, DC table, AC table}; then Ss, Se, Ah, Al. Y codes with DC table 0
    // and AC tables 0 (first scans) and 2 (refinements), Cb and Cr with DC table 1 and AC
    // tables 1 and 3; a selector that a scan does not use is 0.
    static const std::vector<Scan> script = {
        {{{0, 0, 0}, {1, 1, 0}, {2, 1, 0}}, 0, 0, 0, 1},
        {{{0, 0, 0}}, 1, 5, 0, 2},
        {{{1, 0, 1}}, 1, 5, 0, 2},
        {{{2, 0, 1}}, 1, 5, 0, 2},
        {{{0, 0, 0}}, 6, 63, 0, 2},
        {{{1, 0, 1}}, 6, 63, 0, 2},
        {{{2, 0, 1}}, 6, 63, 0, 2},
        {{{0, 0, 2}}, 1, 63, 2, 1},
        {{{1, 0, 3}}, 1, 63, 2, 1},
        {{{2, 0, 3}}, 1, 63, 2, 1},
        {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 0, 0, 1, 0},
        {{{0, 0, 2}}, 1, 63, 1, 0},
        {{{1, 0, 3}}, 1, 63, 1, 0},
        {{{2, 0, 3}}, 1, 63, 1, 0},
    };
    return script;
}

namespace {

// Position in the block (natural order) of each coefficient in zig-zag order.
constexpr int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

constexpr unsigned kMaxEobRun = 0x7FFF;
// Correction bits held back for a pending end-of-band run: a run is written out once more
// than this many are waiting, so that the next block's bits still fit the buffer.
constexpr std::size_t kCorrectionBufferSize = 1000;
constexpr std::size_t kCorrectionFlushAt = kCorrectionBufferSize - 64 + 1;

int bitCount(unsigned value) {
    return int(std::bit_width(value));
}

// Records the scan's symbols and raw bits, and counts the symbols for the tables.
class RecordingOutput {
  public:
    RecordingOutput(CodedScan& coded, ScanTables& counts) : coded_(coded), counts_(counts) {}
    void dcSymbol(int table, int symbol) {
        ++counts_.dc[table][symbol];
        coded_.symbol(table, symbol);
    }
    void acSymbol(int table, int symbol) {
        ++counts_.ac[table][symbol];
        coded_.symbol(2 + table, symbol);
    }
    void bits(std::uint32_t value, int count) { coded_.bits(value, count); }
    // Bits held one a byte, recorded up to 32 at a time.
    void bitList(const std::uint8_t* list, std::size_t count) {
        while (count > 0) {
            const int n = int(std::min<std::size_t>(count, 32));
            std::uint32_t value = 0;
            for (int i = 0; i < n; ++i)
                value = value << 1 | list[i];
            coded_.bits(value, n);
            list += n;
            count -= std::size_t(n);
        }
    }

  private:
    CodedScan& coded_;
    ScanTables& counts_;
};

// Calls visit(i, block, nonzero) for the blocks in scan order: interleaved scans take one
// block of each component in turn (every component is sampled 1 x 1), others one
// component's blocks row by row.
template <class Visit> void forEachUnit(const ZigzagBlocks& c, const Scan& scan, Visit&& visit) {
    const ZigzagBlocks::Component& first = c.components[scan.components[0].component];
    const std::size_t units = std::size_t(first.blocksWide) * std::size_t(first.blocksHigh);
    for (std::size_t unit = 0; unit < units; ++unit)
        for (std::size_t i = 0; i < scan.components.size(); ++i) {
            const ZigzagBlocks::Component& component = c.components[scan.components[i].component];
            visit(i, &component.coefficients[unit * 64], component.nonzero[unit]);
        }
}

// Positions ss to se of a block, as a mask.
std::uint64_t bandMask(int ss, int se) {
    const std::uint64_t upToSe = se == 63 ? ~std::uint64_t(0) : (std::uint64_t(1) << (se + 1)) - 1;
    return upToSe & ~((std::uint64_t(1) << ss) - 1);
}

void dcFirst(const ZigzagBlocks& c, const Scan& scan, RecordingOutput& out) {
    int previous[4] = {};
    forEachUnit(c, scan, [&](std::size_t i, const std::int16_t* block, std::uint64_t) {
        const int value = block[0] >> scan.bitLow; // arithmetic shift
        const int difference = value - previous[i];
        previous[i] = value;
        const int size = bitCount(unsigned(std::abs(difference)));
        out.dcSymbol(scan.components[i].dcTable, size);
        if (size) out.bits(std::uint32_t(difference < 0 ? difference - 1 : difference), size);
    });
}

void dcRefine(const ZigzagBlocks& c, const Scan& scan, RecordingOutput& out) {
    forEachUnit(c, scan, [&](std::size_t, const std::int16_t* block, std::uint64_t) {
        out.bits(std::uint32_t(block[0] >> scan.bitLow) & 1, 1);
    });
}

// Writes a pending end-of-band run: symbol n << 4 with n = floor(log2 run), then the low n
// bits of the run.
void writeEobRun(RecordingOutput& out, int table, unsigned& eobRun) {
    if (eobRun == 0) return;
    const int n = bitCount(eobRun) - 1;
    out.acSymbol(table, n << 4);
    if (n) out.bits(eobRun, n);
    eobRun = 0;
}

// The coefficients of a band are visited through a mask of the positions whose magnitude
// (|coefficient| >> Al) is nonzero; runs of zeros are the gaps between them.

void acFirst(const ZigzagBlocks& c, const Scan& scan, RecordingOutput& out) {
    const int table = scan.components[0].acTable;
    const int al = scan.bitLow;
    const int ss = scan.spectralStart, se = scan.spectralEnd;
    const std::uint64_t band = bandMask(ss, se);
    unsigned eobRun = 0;
    forEachUnit(c, scan, [&](std::size_t, const std::int16_t* block, std::uint64_t present) {
        std::uint64_t nonzero = 0;
        for (std::uint64_t left = present & band; left; left &= left - 1) {
            const int k = std::countr_zero(left);
            if (std::abs(int(block[k])) >> al) nonzero |= std::uint64_t(1) << k;
        }
        int next = ss; // the first position not yet coded
        for (; nonzero; nonzero &= nonzero - 1) {
            const int k = std::countr_zero(nonzero);
            int run = k - next;
            next = k + 1;
            writeEobRun(out, table, eobRun);
            for (; run > 15; run -= 16)
                out.acSymbol(table, 0xF0);
            // Magnitudes shift toward zero; negative values are sent in ones' complement.
            const int coefficient = block[k];
            const int magnitude = std::abs(coefficient) >> al;
            const int size = bitCount(unsigned(magnitude));
            out.acSymbol(table, (run << 4) + size);
            out.bits(std::uint32_t(coefficient < 0 ? ~magnitude : magnitude), size);
        }
        if (next <= se && ++eobRun == kMaxEobRun) writeEobRun(out, table, eobRun);
    });
    writeEobRun(out, table, eobRun);
}

void acRefine(const ZigzagBlocks& c, const Scan& scan, RecordingOutput& out) {
    const int table = scan.components[0].acTable;
    const int al = scan.bitLow;
    const int ss = scan.spectralStart, se = scan.spectralEnd;
    unsigned eobRun = 0;
    // Correction bits: the first `held` belong to the pending end-of-band run, the block at
    // hand appends its own after them.
    std::uint8_t correction[kCorrectionBufferSize];
    std::size_t held = 0;

    auto writeRunAndHeldBits = [&] {
        if (eobRun == 0) return;
        writeEobRun(out, table, eobRun);
        out.bitList(correction, held);
        held = 0;
    };

    const std::uint64_t band = bandMask(ss, se);
    forEachUnit(c, scan, [&](std::size_t, const std::int16_t* block, std::uint64_t present) {
        int magnitudes[64]; // set where present
        std::uint64_t nonzero = 0;
        int lastNewlyOne = 0; // the last position whose value becomes exactly 1 in this scan
        for (std::uint64_t left = present & band; left; left &= left - 1) {
            const int k = std::countr_zero(left);
            const int magnitude = std::abs(int(block[k])) >> al;
            magnitudes[k] = magnitude;
            if (magnitude) nonzero |= std::uint64_t(1) << k;
            if (magnitude == 1) lastNewlyOne = k;
        }

        int run = 0;   // zeros since the last coded position; earlier nonzeros do not count
        int next = ss; // the first position not yet visited
        std::size_t start = held; // this block's correction bits: correction[start] on
        std::size_t added = 0;
        for (; nonzero; nonzero &= nonzero - 1) {
            const int k = std::countr_zero(nonzero);
            run += k - next;
            next = k + 1;
            // Long runs need ZRL unless the rest of the block can fold into an end of band.
            while (run > 15 && k <= lastNewlyOne) {
                writeRunAndHeldBits();
                out.acSymbol(table, 0xF0);
                run -= 16;
                out.bitList(correction + start, added);
                start = added = 0; // nothing is held any more
            }
            if (magnitudes[k] > 1) { // already nonzero: only its next bit
                correction[start + added++] = std::uint8_t(magnitudes[k] & 1);
                continue;
            }
            writeRunAndHeldBits();
            out.acSymbol(table, (run << 4) + 1);
            out.bits(block[k] < 0 ? 0 : 1, 1);
            out.bitList(correction + start, added);
            start = added = 0;
            run = 0;
        }
        run += se + 1 - next;
        if (run > 0 || added > 0) {
            ++eobRun;
            held = start + added;
            if (eobRun == kMaxEobRun || held > kCorrectionFlushAt) writeRunAndHeldBits();
        }
    });
    writeRunAndHeldBits();
}

void runScan(const ZigzagBlocks& c, const Scan& scan, RecordingOutput& out) {
    if (scan.isDc())
        scan.isRefinement() ? dcRefine(c, scan, out) : dcFirst(c, scan, out);
    else
        scan.isRefinement() ? acRefine(c, scan, out) : acFirst(c, scan, out);
}

} // namespace

ZigzagBlocks::ZigzagBlocks(const JpegCoefficients& c) {
    for (const ComponentBlocks& from : c.components) {
        Component& to = components.emplace_back();
        to.blocksWide = from.blocksWide;
        to.blocksHigh = from.blocksHigh;
        const std::size_t blocks = std::size_t(from.blocksWide) * std::size_t(from.blocksHigh);
        to.coefficients.resize(blocks * 64);
        to.nonzero.resize(blocks);
        for (std::size_t b = 0; b < blocks; ++b) {
            const std::int16_t* natural = &from.coefficients[b * 64];
            std::int16_t* zigzag = &to.coefficients[b * 64];
            std::uint64_t nonzero = 0;
            for (int k = 0; k < 64; ++k) {
                zigzag[k] = natural[kZigzag[k]];
                nonzero |= std::uint64_t(zigzag[k] != 0) << k;
            }
            to.nonzero[b] = nonzero;
        }
    }
}

CodedScan codeScan(const ZigzagBlocks& blocks, const Scan& scan, ScanTables& counts) {
    CodedScan coded;
    RecordingOutput out(coded, counts);
    runScan(blocks, scan, out);
    return coded;
}

void writeScan(const CodedScan& scan, const ScanCodes& codes, Bytes& out) {
    BitWriter writer(out);
    for (const CodedScan::Event& e : scan.events()) {
        if (e.table != CodedScan::kNoSymbol) {
            const HuffmanCodes& table = e.table < 2 ? codes.dc[e.table] : codes.ac[e.table - 2];
            if (table.length[e.symbol] == 0)
                throw PictureError("JPEG writer: symbol " + std::to_string(e.symbol) +
                                   " has no Huffman code");
            writer.put(table.code[e.symbol], table.length[e.symbol]);
        }
        writer.put(e.bits, e.bitCount);
    }
    writer.padToByte();
}

} // namespace pictures

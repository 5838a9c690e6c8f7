// Every kind of scan our writer codes decodes back, through libjpeg, to exactly the
// coefficients given: zero blocks, long runs of zeros, end-of-band runs across blocks,
// correction bits held back with a run, and the largest values.
#include "pictures/huffman_table.h"
#include "pictures/jpeg_coefficients.h"
#include "pictures/progressive_jpeg.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace pictures {
namespace {

// Maps a position in zig-zag scan order to the index of that coefficient in the row-major 8x8
// block. For example, entry 2 is 8, so the third coefficient scanned is the first one of the
// second row.
constexpr int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// A block to fill, with coefficients addressed in zig-zag order.
struct Block {
    // Points at 64 row-major coefficients inside a component's vector; the Block only addresses
    // them and owns nothing.
    std::int16_t* natural;
    std::int16_t& operator[](int zigzag) { return natural[kZigzag[zigzag]]; }
};

class Random {
  public:
    // Or-ing in the low bit makes the start state odd, so seeds 0 and 1 give the same sequence.
    explicit Random(std::uint32_t seed) : state_(seed | 1) {}
    int below(int n) {
        // This is a linear congruential step whose modulo 2^32 comes from unsigned wraparound. The
        // low 8 bits, whose patterns repeat quickly in such a generator, are dropped before the
        // remainder is taken.
        state_ = state_ * 1664525u + 1013904223u;
        return int((state_ >> 8) % unsigned(n));
    }
    // Gives -n to n inclusive: below(2n+1) yields 0..2n. For n = 1000 the range is -1000..1000.
    int signedUpTo(int n) { return below(2 * n + 1) - n; }

  private:
    std::uint32_t state_;
};

// The name also becomes the test's name through the instantiation lambda, so it may hold only
// characters googletest accepts in names.
struct ScanCase {
    const char* name;
    int blocksWide;
    int blocksHigh;
    // Fills one block of one component; `index` counts blocks row by row.
    std::function<void(Block, int component, int index, Random&)> fill;
};

// Builds three components, each blocksWide*8 by blocksHigh*8 pixels; 4x2 blocks give 32x16. Every
// quantization entry is 1, component 0 uses table 0 and the others table 1.
JpegCoefficients makeCoefficients(const ScanCase& c) {
    JpegCoefficients out;
    out.width = c.blocksWide * 8;
    out.height = c.blocksHigh * 8;
    out.quantTables[0].fill(1);
    out.quantTables[1].fill(1);
    // One fixed-seed generator is shared by all components and blocks, so the values depend on the
    // fill order: component by component, block by block.
    Random random(12345);
    for (int i = 0; i < 3; ++i) {
        ComponentBlocks blocks;
        blocks.id = i + 1;
        blocks.quantTable = i == 0 ? 0 : 1;
        blocks.blocksWide = c.blocksWide;
        blocks.blocksHigh = c.blocksHigh;
        // Starts every coefficient at zero, so the fill lambdas only set the nonzero ones.
        blocks.coefficients.assign(std::size_t(c.blocksWide) * c.blocksHigh * 64, 0);
        for (int b = 0; b < c.blocksWide * c.blocksHigh; ++b)
            c.fill(Block{&blocks.coefficients[std::size_t(b) * 64]}, i, b, random);
        out.components.push_back(std::move(blocks));
    }
    return out;
}

// Built once on first call; ValuesIn copies the cases into the parameter generator.
const std::vector<ScanCase>& scanCases() {
    static const std::vector<ScanCase> cases = {
        {"ZeroBlocks", 4, 2, [](Block, int, int, Random&) {}},
        {"DcOnlyEndOfBandRunAcrossAllBlocks", 30, 20,
         [](Block b, int, int, Random& r) { b[0] = std::int16_t(r.signedUpTo(1000)); }},
        {"LongZeroRuns", 6, 3,
         [](Block b, int component, int index, Random&) {
             // Position 1 and position 40 leave 38 zeros between them, more than a 4-bit run field
             // holds, so the coder has to emit run-of-16 codes.
             b[1] = std::int16_t(index % 2 ? 5 : -5);
             b[40] = std::int16_t(component == 0 ? 1 : -1);
             if (index % 3 == 0) b[63] = 3;
             if (index % 3 == 1) b[17] = -9;
         }},
        {"CorrectionBitAfterRunFoldsIntoEndOfBand", 5, 1,
         [](Block b, int, int index, Random&) {
             // Blocks alternate -7 (even indexes, starting at 0) and 6 at position 30; only the
             // last of the five blocks also gets a 1 at position 1.
             b[30] = std::int16_t(index % 2 ? 6 : -7);
             if (index == 4) b[1] = 1;
         }},
        {"HeldCorrectionBitsForceTheRunOut", 20, 2,
         [](Block b, int, int, Random& r) {
             // Every AC coefficient gets magnitude 4..7 (below(4) is 0..3) with a random sign.
             for (int k = 1; k < 64; ++k)
                 b[k] = std::int16_t((4 + r.below(4)) * (r.below(2) ? 1 : -1));
         }},
        {"EndOfBandRunReachesItsLimit", 256, 128,
         [](Block b, int, int index, Random&) {
             // DC cycles through -3..3. The picture has 256*128 = 32768 blocks, so only the last
             // two have an AC coefficient, after 32766 blocks with none, against the 32767 an
             // end-of-band run can count.
             b[0] = std::int16_t(index % 7 - 3);
             if (index == 32766 || index == 32767) b[63] = 1;
         }},
        {"ZeroRunAfterCorrectionBitsWhileARunIsPending", 6, 2,
         [](Block b, int, int index, Random&) {
             if (index % 2 == 0) {
                 b[5] = -6; // only a correction bit: the block ends in a pending run
             } else {
                 b[2] = 7;   // a correction bit before a run of 27 zeros
                 b[30] = -1; // newly nonzero: the run needs ZRL first
             }
         }},
        {"LargestValues", 4, 4,
         [](Block b, int, int index, Random& r) {
             // DC alternates -1024 and 1016. DC is coded as the difference from the previous block
             // of the component, so the differences after the first are +2040 and -2040. About a
             // third of AC coefficients are ±1023.
             b[0] = std::int16_t(index % 2 ? 1016 : -1024);
             for (int k = 1; k < 64; ++k)
                 if (r.below(3) == 0) b[k] = std::int16_t(r.below(2) ? 1023 : -1023);
         }},
        {"OnesOnlyAppearInTheLastScan", 12, 5,
         [](Block b, int, int, Random& r) {
             // About one AC coefficient in six is ±1; the rest stay zero.
             for (int k = 1; k < 64; ++k)
                 if (r.below(6) == 0) b[k] = std::int16_t(r.below(2) ? 1 : -1);
         }},
        {"TwosAndThreesAppearInTheMiddleScan", 12, 5,
         [](Block b, int, int, Random& r) {
             // About one AC coefficient in five is ±2 or ±3.
             for (int k = 1; k < 64; ++k)
                 if (r.below(5) == 0) b[k] = std::int16_t((2 + r.below(2)) * (r.below(2) ? 1 : -1));
         }},
        {"SparseMixed", 40, 30,
         [](Block b, int, int, Random& r) {
             // DC lies in -200..200; about one AC coefficient in ten is drawn from -40..40, which
             // may itself be 0.
             b[0] = std::int16_t(r.signedUpTo(200));
             for (int k = 1; k < 64; ++k)
                 if (r.below(10) == 0) b[k] = std::int16_t(r.signedUpTo(40));
         }},
        {"Dense", 10, 10,
         [](Block b, int, int, Random& r) {
             // Every coefficient is set: the first ten in zig-zag order lie within ±300, the rest
             // within ±20.
             for (int k = 0; k < 64; ++k)
                 b[k] = std::int16_t(r.signedUpTo(k < 10 ? 300 : 20));
         }},
    };
    return cases;
}

// Found by argument-dependent lookup, so test output names the case instead of dumping its bytes.
void PrintTo(const ScanCase& c, std::ostream* os) {
    *os << c.name;
}

class ScanRoundTrip : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanRoundTrip, DecodesToTheSameCoefficients) {
    const JpegCoefficients coefficients = makeCoefficients(GetParam());
    const Bytes file = writeProgressiveJpeg(coefficients, 100);
    EXPECT_TRUE(readJpegCoefficients(file) == coefficients);
}

// Yields names such as Blocks/ScanRoundTrip.DecodesToTheSameCoefficients/LongZeroRuns.
INSTANTIATE_TEST_SUITE_P(Blocks, ScanRoundTrip, ::testing::ValuesIn(scanCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HuffmanTable, LimitsCodesTo16BitsAndKeepsThemPrefixFree) {
    // Counts like the Fibonacci numbers give an unlimited optimal code up to 30 bits long.
    SymbolCounts counts{};
    // Counts 1, 1, 2, 3, 5… go to symbols 0, 7, …, 203; the thirtieth count is 832040.
    std::uint32_t a = 1, b = 1;
    for (int s = 0; s < 30; ++s) {
        counts[s * 7] = a;
        const std::uint32_t next = a + b;
        a = b;
        b = next;
    }
    const HuffmanTable table = optimalHuffmanTable(counts);
    const HuffmanCodes codes = huffmanCodes(table);

    std::size_t total = 0;
    // Lengths 1..16 only are summed, so any code longer than 16 bits would leave the total short
    // of 30.
    for (int n = 1; n <= 16; ++n)
        total += table.codesOfLength[n];
    EXPECT_EQ(total, 30u);
    EXPECT_EQ(table.symbols.size(), 30u);
    std::vector<int> coded;
    for (int s = 0; s < 256; ++s) {
        // A symbol gets a code exactly when it was counted.
        EXPECT_EQ(codes.length[s] != 0, counts[s] != 0) << "symbol " << s;
        if (codes.length[s]) coded.push_back(s);
    }
    for (int s : coded) {
        EXPECT_LE(codes.length[s], 16);
        // A code of all ones, such as 111 at length 3, must not occur.
        EXPECT_NE(codes.code[s], (1u << codes.length[s]) - 1) << "all ones for symbol " << s;
        for (int t : coded) {
            // Only codes at least as long are checked. Shifting t's code right by the length
            // difference keeps its leading bits: 10110 against a 3-bit code compares 101.
            if (s == t || codes.length[t] < codes.length[s]) continue;
            EXPECT_NE(codes.code[t] >> (codes.length[t] - codes.length[s]), codes.code[s])
                << "code of " << s << " is a prefix of the code of " << t;
        }
    }
}

TEST(HuffmanTable, GivesOneCodeWhenNothingWasCounted) {
    // Even with nothing counted, the table holds one symbol, 0, with a one-bit code.
    const HuffmanTable table = optimalHuffmanTable(SymbolCounts{});
    EXPECT_EQ(table.symbols, std::vector<std::uint8_t>{0});
    EXPECT_EQ(huffmanCodes(table).length[0], 1);
}

} // namespace
} // namespace pictures

#include "pictures/progressive_jpeg.h"

#include "pictures/picture_error.h"
#include "pictures/progressive_scans.h"

#include <algorithm>
#include <string>

namespace pictures {

namespace {

constexpr int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Coarsest and finest scales the size search tries: five times the standard tables
// (quality 10) and a scale at which every step is 1.
constexpr int kCoarsestScale = 50000;
constexpr int kFinestScale = 1;

void marker(Bytes& out, std::uint8_t code) {
    out.push_back(0xFF);
    out.push_back(code);
}

// A marker segment: marker, length (counting itself), payload.
void segment(Bytes& out, std::uint8_t code, const Bytes& payload) {
    marker(out, code);
    putU16BE(out, unsigned(payload.size() + 2));
    out.insert(out.end(), payload.begin(), payload.end());
}

void checkShape(const JpegCoefficients& c) {
    if (c.components.size() != 3)
        throw PictureError("JPEG writer: needs three components, has " +
                           std::to_string(c.components.size()));
    const int wide = (c.width + 7) / 8, high = (c.height + 7) / 8;
    for (const ComponentBlocks& comp : c.components)
        if (comp.blocksWide != wide || comp.blocksHigh != high || comp.quantTable < 0 ||
            comp.quantTable > 1 || comp.coefficients.size() != std::size_t(wide) * high * 64)
            throw PictureError("JPEG writer: component " + std::to_string(comp.id) +
                               " is not one block of 8 x 8 for each block of the picture");
    if (c.width < 1 || c.height < 1 || c.width > 65535 || c.height > 65535)
        throw PictureError("JPEG writer: size out of range");
}

Bytes jfifPayload() {
    Bytes p = {'J', 'F', 'I', 'F', 0, 1, 2, 0}; // version 1.02, units: aspect ratio only
    putU16BE(p, 100);                           // density across
    putU16BE(p, 100);                           // density down
    p.insert(p.end(), {0, 0});                  // no thumbnail
    return p;
}

Bytes duckyPayload(int quality) {
    Bytes p = {'D', 'u', 'c', 'k', 'y'};
    putU16BE(p, 1); // block: quality
    putU16BE(p, 4);
    putU32BE(p, std::uint32_t(quality));
    putU16BE(p, 0); // end of blocks
    return p;
}

// Adobe's twelve bytes (version 100, flags 0 and 0, transform 1: YCbCr), then our table of
// the progressive passes: their count, and for each pass a mask of its components (bit 0
// for the frame's first component), Ss, Se and Ah << 4 | Al.
Bytes adobePayload() {
    Bytes p = {'A', 'd', 'o', 'b', 'e'};
    putU16BE(p, 100);
    putU16BE(p, 0);
    putU16BE(p, 0);
    putU8(p, 1);
    const auto& script = progressiveScript();
    putU8(p, unsigned(script.size()));
    for (const Scan& scan : script) {
        unsigned mask = 0;
        for (const ScanComponent& sc : scan.components)
            mask |= 1u << sc.component;
        p.insert(p.end(),
                 {std::uint8_t(mask), std::uint8_t(scan.spectralStart),
                  std::uint8_t(scan.spectralEnd), std::uint8_t(scan.bitHigh << 4 | scan.bitLow)});
    }
    return p;
}

Bytes quantPayload(const JpegCoefficients& c) {
    Bytes p;
    for (int t = 0; t < 2; ++t) {
        putU8(p, unsigned(t)); // 8-bit steps, table t
        for (int k = 0; k < 64; ++k) {
            const unsigned step = c.quantTables[t][kZigzag[k]];
            if (step < 1 || step > 255)
                throw PictureError("JPEG writer: quantisation step " + std::to_string(step) +
                                   " does not fit 8 bits");
            putU8(p, step);
        }
    }
    return p;
}

Bytes framePayload(const JpegCoefficients& c) {
    Bytes p;
    putU8(p, 8); // precision
    putU16BE(p, unsigned(c.height));
    putU16BE(p, unsigned(c.width));
    putU8(p, 3);
    for (const ComponentBlocks& comp : c.components)
        p.insert(p.end(), {std::uint8_t(comp.id), 0x11, std::uint8_t(comp.quantTable)});
    return p;
}

void appendTable(Bytes& p, unsigned classAndId, const HuffmanTable& table) {
    putU8(p, classAndId);
    p.insert(p.end(), table.codesOfLength.begin() + 1, table.codesOfLength.end());
    p.insert(p.end(), table.symbols.begin(), table.symbols.end());
}

Bytes scanHeaderPayload(const JpegCoefficients& c, const Scan& scan) {
    Bytes p;
    putU8(p, unsigned(scan.components.size()));
    for (const ScanComponent& sc : scan.components) {
        // Only the selector that the scan uses is set; the other nibble is 0.
        const unsigned dc = scan.isDc() && !scan.isRefinement() ? unsigned(sc.dcTable) : 0;
        const unsigned ac = scan.isDc() ? 0 : unsigned(sc.acTable);
        p.insert(p.end(),
                 {std::uint8_t(c.components[sc.component].id), std::uint8_t(dc << 4 | ac)});
    }
    p.insert(p.end(), {std::uint8_t(scan.spectralStart), std::uint8_t(scan.spectralEnd),
                       std::uint8_t(scan.bitHigh << 4 | scan.bitLow)});
    return p;
}

} // namespace

int qualityOfScale(int scale) {
    // libjpeg turns quality q into a percentage of the standard tables: 5000 / q below 50,
    // 200 - 2q from 50 on. This is its inverse, rounded; scale is in ten-thousandths.
    if (scale <= 0) return 100;
    if (scale <= 10000) return (20000 - scale + 100) / 200;
    return std::max(1, (500000 + scale / 2) / scale);
}

Bytes writeProgressiveJpeg(const JpegCoefficients& c, int quality, std::size_t fillBytes) {
    checkShape(c);
    const auto& script = progressiveScript();

    const ZigzagBlocks blocks(c);
    ScanTables counts;
    std::vector<CodedScan> coded;
    for (const Scan& scan : script)
        coded.push_back(codeScan(blocks, scan, counts));
    std::array<HuffmanTable, 2> dcTables;
    std::array<HuffmanTable, 4> acTables;
    ScanCodes codes;
    for (int t = 0; t < 2; ++t) {
        dcTables[t] = optimalHuffmanTable(counts.dc[t]);
        codes.dc[t] = huffmanCodes(dcTables[t]);
    }
    for (int t = 0; t < 4; ++t) {
        acTables[t] = optimalHuffmanTable(counts.ac[t]);
        codes.ac[t] = huffmanCodes(acTables[t]);
    }

    Bytes out;
    out.reserve(std::size_t(c.width) * c.height + fillBytes + 4096);
    marker(out, 0xD8);
    segment(out, 0xE0, jfifPayload());
    segment(out, 0xEC, duckyPayload(quality));
    segment(out, 0xEE, adobePayload());
    segment(out, 0xDB, quantPayload(c));
    segment(out, 0xC2, framePayload(c));

    Bytes tables;
    for (int t = 0; t < 2; ++t)
        appendTable(tables, 0x00 | unsigned(t), dcTables[t]);
    for (int t = 0; t < 4; ++t)
        appendTable(tables, 0x10 | unsigned(t), acTables[t]);
    segment(out, 0xC4, tables);

    for (std::size_t i = 0; i < script.size(); ++i) {
        segment(out, 0xDA, scanHeaderPayload(c, script[i]));
        writeScan(coded[i], codes, out);
    }
    out.insert(out.end(), fillBytes, 0xFF); // fill bytes, allowed before any marker
    marker(out, 0xD9);
    return out;
}

SizedJpeg writeProgressiveJpegOfSize(const Pixels& pixels, std::size_t targetBytes, int scaleHint) {
    auto fileAt = [&](int scale) {
        const std::array<QuantTable, 2> tables = {
            scaleQuantTable(kStandardLuminanceTable, scale),
            scaleQuantTable(kStandardChrominanceTable, scale)};
        return writeProgressiveJpeg(quantisePixels(pixels, tables), qualityOfScale(scale));
    };

    // Bisection between a scale whose file fits (result) and one whose file does not
    // (tooLong; one below the finest scale stands for "none does not fit").
    SizedJpeg result;
    int tooLong = kFinestScale - 1;
    auto fitsAt = [&](int scale) {
        Bytes file = fileAt(scale);
        if (file.size() > targetBytes) return false;
        result.scale = scale;
        result.file = std::move(file);
        return true;
    };
    const bool hinted = scaleHint >= kFinestScale && scaleHint <= kCoarsestScale;
    if (hinted && fitsAt(scaleHint)) {
        if (scaleHint > kFinestScale && !fitsAt(scaleHint - 1)) tooLong = scaleHint - 1;
    } else {
        if (hinted) tooLong = scaleHint;
        if (!fitsAt(kCoarsestScale))
            throw PictureError("JPEG writer: even the coarsest quantisation gives more than " +
                               std::to_string(targetBytes) + " bytes");
    }
    while (result.scale - tooLong > 1) {
        const int middle = tooLong + (result.scale - tooLong) / 2;
        if (!fitsAt(middle)) tooLong = middle;
    }

    // The fill goes just before the final marker, EOI.
    result.fillBytes = targetBytes - result.file.size();
    result.file.insert(result.file.end() - 2, result.fillBytes, 0xFF);
    return result;
}

} // namespace pictures

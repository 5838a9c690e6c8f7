#pragma once
// The progressive JPEG file writer: fourteen Huffman-coded scans whose six tables all stand
// in one DHT segment before the first scan, and a size search that makes the file exactly as
// long as asked.
#include "pictures/byte_io.h"
#include "pictures/jpeg_coefficients.h"
#include "pictures/pixels.h"

#include <cstddef>

namespace pictures {

// SOI, APP0 "JFIF" 1.02, APP12 "Ducky" with the quality, APP14 "Adobe" (transform YCbCr)
// with the table of passes, DQT (tables 0 and 1), SOF2, one DHT, the scans of
// progressiveScript(), `fillBytes` bytes FF, EOI.
Bytes writeProgressiveJpeg(const JpegCoefficients& coefficients, int quality,
                           std::size_t fillBytes = 0);

// The quality figure (0 to 100, as libjpeg's quality setting) that a scale of the standard
// tables (in ten-thousandths) corresponds to.
int qualityOfScale(int scale);

struct SizedJpeg {
    Bytes file;    // exactly the size asked for
    int scale = 0; // of the standard tables, in ten-thousandths
    std::size_t fillBytes = 0;
};

// Encodes the pixels with a scale of the standard tables whose file is not longer than
// targetBytes while the next finer scale's is (or the finest scale, if its file fits), then
// fills up to exactly targetBytes. The search bisects the scales; a hint (the scale an
// earlier search of the same pixels settled on) is tried first, with its finer neighbour, so
// that a right hint costs two encodes. Raises PictureError when even the coarsest
// quantisation gives a longer file.
SizedJpeg writeProgressiveJpegOfSize(const Pixels& pixels, std::size_t targetBytes,
                                     int scaleHint = 0);

} // namespace pictures

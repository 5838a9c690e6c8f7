// Bitmap, icon and JPEG files decode to their pixels; truncated, corrupt or unknown files
// fail with PictureError and a message naming the problem, and never read out of bounds.
#include "baseline_jpeg.h"
#include "pictures/bitmap.h"
#include "pictures/decode.h"
#include "pictures/icon.h"
#include "pictures/progressive_jpeg.h"
#include "test_pictures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace pictures {
namespace {

// Reads a 4-byte little-endian value; at() throws on a short buffer instead of reading past it.
std::size_t readLE32(const Bytes& b, std::size_t offset) {
    return std::size_t(b.at(offset)) | std::size_t(b.at(offset + 1)) << 8 |
           std::size_t(b.at(offset + 2)) << 16 | std::size_t(b.at(offset + 3)) << 24;
}

// Writes the low width bytes of value, least significant first; used to patch header fields in
// place.
void putLE(Bytes& b, std::size_t offset, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i)
        b.at(offset + std::size_t(i)) = std::uint8_t(value >> (8 * i));
}

// Widths 1 to 5 give 3 to 15 pixel bytes per row, so BMP's 4-byte row alignment needs every
// padding from 0 to 3.
TEST(Bitmap, RoundTripsEveryRowPadding) {
    for (int width = 1; width <= 5; ++width)
        for (int height = 1; height <= 3; ++height) {
            const Pixels picture = testing::syntheticPicture(width, height, 5);
            const Bytes file = writeBitmap(picture, 2835, 2835);
            // 54 is the 14-byte file header plus the 40-byte info header.
            EXPECT_EQ(file.size(), 54 + bitmapRowBytes(std::size_t(width)) * std::size_t(height));
            EXPECT_TRUE(readBitmap(file) == picture) << width << " x " << height;
        }
}

TEST(Bitmap, ReadsRowsStoredTopDown) {
    const Pixels picture = testing::syntheticPicture(3, 4, 9);
    Bytes file = writeBitmap(picture, 0, 0);
    const std::size_t row = bitmapRowBytes(3);
    // Keeps both headers, then appends the stored rows last to first, so the pixel data runs top
    // row first.
    Bytes flipped(file.begin(), file.begin() + 54);
    for (int r = 3; r >= 0; --r)
        flipped.insert(flipped.end(), file.begin() + 54 + std::ptrdiff_t(r * row),
                       file.begin() + 54 + std::ptrdiff_t((r + 1) * row));
    // Offset 22 is the height; a negative height marks the rows as stored top-down.
    putLE(flipped, 22, std::uint32_t(-4), 4);
    EXPECT_TRUE(readBitmap(flipped) == picture);
}

TEST(Icon, RoundTripsSizesUpTo256AndSeveralEntries) {
    struct Size {
        int width, height;
    };
    const std::vector<Size> sizes = {{1, 1}, {50, 50}, {33, 7}, {256, 256}};
    std::vector<Pixels> pictures;
    std::vector<IconEntry> entries;
    for (const Size& size : sizes) {
        pictures.push_back(testing::syntheticPicture(size.width, size.height, 1));
        entries.push_back(iconEntryFor(pictures.back()));
    }
    EXPECT_EQ(entries[3].width, 0); // 256 is written as 0
    // ASSERT, so the loop below can index read and pictures by the same i.
    const std::vector<IconEntry> read = readIconFile(writeIconFile(entries));
    ASSERT_EQ(read, entries);
    for (std::size_t i = 0; i < read.size(); ++i) {
        const IconPicture icon = decodeIconImage(read[i]);
        EXPECT_TRUE(icon.pixels == pictures[i]) << "entry " << i;
        // iconEntryFor writes an empty mask, so no pixel may come back transparent.
        EXPECT_EQ(icon.transparent, std::vector<std::uint8_t>(icon.transparent.size(), 0));
    }
}

TEST(Icon, ReadsTheMaskBitsOfEachPixel) {
    IconEntry entry = iconEntryFor(testing::syntheticPicture(10, 3, 6));
    // The mask starts after the 40-byte header and the colour rows. Each mask row here takes 4
    // bytes (10 bits, padded), rows run bottom-up and bits run most significant first. Byte mask+1
    // = 0x40 is bit 9, and byte mask+8 begins the third mask row, which is the top row of a 3-row
    // picture.
    const std::size_t mask = 40 + bitmapRowBytes(10) * 3;
    entry.image[mask] = 0x80;         // bottom row, pixel 0
    entry.image[mask + 1] = 0x40;     // bottom row, pixel 9
    entry.image[mask + 2 * 4] = 0x01; // top row, pixel 7
    const IconPicture icon = decodeIconImage(entry);
    // Indexed y * 10 + x with y = 0 the top row, so the bottom row is y = 2.
    std::vector<std::uint8_t> expected(30, 0);
    expected[2 * 10 + 0] = 1;
    expected[2 * 10 + 9] = 1;
    expected[0 * 10 + 7] = 1;
    EXPECT_EQ(icon.transparent, expected);
}

// decodePicture must tell the kind from the bytes alone; the same picture goes in as each of the
// three formats.
TEST(DecodePicture, TellsEachKindAndDecodesIt) {
    const Pixels picture = testing::syntheticPicture(20, 12, 8);
    const IconEntry entry = iconEntryFor(picture);
    EXPECT_EQ(decodePicture(writeIconFile({&entry, 1})).kind, PictureKind::Icon);
    EXPECT_TRUE(decodePicture(writeIconFile({&entry, 1})).pixels == picture);
    EXPECT_EQ(decodePicture(writeBitmap(picture, 0, 0)).kind, PictureKind::Bitmap);
    EXPECT_TRUE(decodePicture(writeBitmap(picture, 0, 0)).pixels == picture);

    const JpegCoefficients c =
        quantisePixels(picture, {scaleQuantTable(kStandardLuminanceTable, 5000),
                                 scaleQuantTable(kStandardChrominanceTable, 5000)});
    const DecodedPicture jpeg = decodePicture(writeProgressiveJpeg(c, 75));
    EXPECT_EQ(jpeg.kind, PictureKind::Jpeg);
    // JPEG is lossy, so only the size is checked, not the pixels.
    EXPECT_EQ(jpeg.pixels.width, 20);
    EXPECT_EQ(jpeg.pixels.height, 12);
    // A JPEG carries no mask, so no transparency is reported.
    EXPECT_TRUE(jpeg.transparent.empty());
}

// One corrupt input: name labels the test, make builds the bytes and message must appear in the
// error.
struct BadFile {
    const char* name;
    std::function<Bytes()> make;
    const char* message; // a part of the error's text
};

// Lets gtest print the case by its name instead of dumping the struct's bytes.
void PrintTo(const BadFile& f, std::ostream* os) {
    *os << f.name;
}

Bytes goodBitmap() {
    return writeBitmap(testing::syntheticPicture(5, 3, 2), 0, 0);
}

Bytes goodIconFile() {
    const std::vector<IconEntry> entries = {iconEntryFor(testing::syntheticPicture(4, 4, 1)),
                                            iconEntryFor(testing::syntheticPicture(9, 9, 2))};
    return writeIconFile(entries);
}

Bytes goodJpeg() {
    const JpegCoefficients c = quantisePixels(testing::syntheticPicture(40, 30, 3),
                                              {scaleQuantTable(kStandardLuminanceTable, 3000),
                                               scaleQuantTable(kStandardChrominanceTable, 3000)});
    return writeProgressiveJpeg(c, 85);
}

// Builds a fresh good file on each call and applies change to it, so no case sees another case's
// edits.
template <class Change> std::function<Bytes()> changed(Bytes (*good)(), Change change) {
    return [good, change] {
        Bytes b = good();
        change(b);
        return b;
    };
}

// Offset of the first marker with this code in a JPEG file.
std::size_t markerAt(const Bytes& b, std::uint8_t code) {
    // Starts at 2 to pass over SOI. A result of 0 therefore means no match, since a real match is
    // never at 0.
    for (std::size_t i = 2; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == code) return i;
    return 0;
}

// Built once and kept static, so it outlives the instantiation that reads it. Icon offsets used
// below: the directory header is 6 bytes, each entry is 16, and inside an entry the image size
// sits at +8 and the image offset at +12.
const std::vector<BadFile>& badFiles() {
    static const std::vector<BadFile> files = {
        {"Empty", [] { return Bytes{}; }, "unknown kind"},
        {"OneByte", [] { return Bytes{'B'}; }, "unknown kind"},
        {"Gif", [] { return Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0}; }, "unknown kind"},
        {"Png", [] { return Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}; }, "unknown kind"},
        {"CursorFile", changed(goodIconFile, [](Bytes& b) { b[2] = 2; }), "unknown kind"},

        {"BitmapOnlySignature",
         [] {
             // The signature is recognised, but there are no headers after it.
             return Bytes{'B', 'M'};
         },
         "truncated"},
        {"BitmapCutInInfoHeader", changed(goodBitmap, [](Bytes& b) { b.resize(30); }), "truncated"},
        {"BitmapCutInPixels", changed(goodBitmap, [](Bytes& b) { b.pop_back(); }), "file size"},
        {"BitmapCutInPixelsSizeAdjusted",
         changed(goodBitmap,
                 [](Bytes& b) {
                     // Drops one pixel byte, then rewrites the file size at offset 2 to match, so
                     // the stated-size check passes and the shortfall is caught later.
                     b.pop_back();
                     putLE(b, 2, std::uint32_t(b.size()), 4);
                 }),
         "truncated"},
        {"BitmapEightBits", changed(goodBitmap, [](Bytes& b) { putLE(b, 28, 8, 2); }), "bit count"},
        {"BitmapCompressed", changed(goodBitmap, [](Bytes& b) { putLE(b, 30, 1, 4); }),
         "compression"},
        {"BitmapTwoPlanes", changed(goodBitmap, [](Bytes& b) { putLE(b, 26, 2, 2); }), "planes"},
        {"BitmapZeroWidth", changed(goodBitmap, [](Bytes& b) { putLE(b, 18, 0, 4); }), "size"},
        {"BitmapNegativeWidth",
         changed(goodBitmap, [](Bytes& b) { putLE(b, 18, std::uint32_t(-5), 4); }), "size"},
        {"BitmapZeroHeight", changed(goodBitmap, [](Bytes& b) { putLE(b, 22, 0, 4); }), "size"},
        {"BitmapHuge",
         changed(goodBitmap,
                 [](Bytes& b) {
                     // A 2^20 by 2^20 picture, rejected for its size before any pixel is read.
                     putLE(b, 18, 1u << 20, 4);
                     putLE(b, 22, 1u << 20, 4);
                 }),
         "too large"},
        {"BitmapWiderThanItsImageSize", changed(goodBitmap, [](Bytes& b) { putLE(b, 18, 6, 4); }),
         "image size"},
        {"BitmapWiderThanItsData",
         changed(goodBitmap,
                 [](Bytes& b) {
                     // Width 6 needs 18 bytes per row, padded to 20, so 60 bytes for 3 rows
                     // against the 48 stored for width 5. Clearing the image size at 34 moves
                     // detection from that field to the data length.
                     putLE(b, 18, 6, 4);
                     putLE(b, 34, 0, 4);
                 }),
         "truncated"},
        {"BitmapPixelsInsideHeaders", changed(goodBitmap, [](Bytes& b) { putLE(b, 10, 20, 4); }),
         "inside the headers"},
        {"BitmapPixelsPastTheEnd",
         changed(goodBitmap, [](Bytes& b) { putLE(b, 10, 0x7FFFFFF0, 4); }), "truncated"},
        {"BitmapImageSizeTooSmall", changed(goodBitmap, [](Bytes& b) { putLE(b, 34, 12, 4); }),
         "image size"},
        {"BitmapCoreHeader", changed(goodBitmap, [](Bytes& b) { putLE(b, 14, 12, 4); }),
         "info header size"},
        {"BitmapHeaderSizeBeyondFile",
         changed(goodBitmap, [](Bytes& b) { putLE(b, 14, 0xFFFFFFF0, 4); }), "truncated"},

        {"IconCutInDirectory", changed(goodIconFile, [](Bytes& b) { b.resize(5); }), "truncated"},
        {"IconNoEntries", changed(goodIconFile, [](Bytes& b) { putLE(b, 4, 0, 2); }), "no entries"},
        {"IconReservedWord", changed(goodIconFile, [](Bytes& b) { putLE(b, 0, 1, 2); }),
         "unknown kind"},
        {"IconMoreEntriesThanTheFileHolds",
         changed(goodIconFile, [](Bytes& b) { putLE(b, 4, 60000, 2); }), "truncated"},
        {"IconImageInsideDirectory",
         changed(goodIconFile, [](Bytes& b) { putLE(b, 6 + 12, 10, 4); }), "inside the directory"},
        {"IconImagePastTheEnd", changed(goodIconFile, [](Bytes& b) { b.resize(b.size() - 1); }),
         "truncated"},
        {"IconImageSizeHuge",
         changed(goodIconFile, [](Bytes& b) { putLE(b, 6 + 8, 0xFFFFFFFF, 4); }), "truncated"},
        {"IconThirtyTwoBits",
         changed(goodIconFile, [](Bytes& b) { putLE(b, readLE32(b, 6 + 12) + 14, 32, 2); }),
         "bit count"},
        {"IconHeaderDisagreesWithEntry", changed(goodIconFile, [](Bytes& b) { b[6] = 5; }),
         "does not match"},
        {"IconImageWithoutItsMask",
         changed(goodIconFile, [](Bytes& b) { putLE(b, 6 + 8, 40 + 4 * 12, 4); }), "mask rows"},
        {"IconCutInInfoHeader", changed(goodIconFile, [](Bytes& b) { putLE(b, 6 + 8, 20, 4); }),
         "truncated"},

        {"JpegOnlySoi",
         [] {
             // Only the start-of-image marker.
             return Bytes{0xFF, 0xD8};
         },
         "JPEG"},
        {"JpegCutInHalf", changed(goodJpeg, [](Bytes& b) { b.resize(b.size() / 2); }),
         "Premature end"},
        {"JpegWithoutEoi", changed(goodJpeg, [](Bytes& b) { b.resize(b.size() - 2); }),
         "Premature end"},
        {"JpegCutInHeaders", changed(goodJpeg, [](Bytes& b) { b.resize(100); }), "JPEG"},
        {"JpegWithoutHuffmanTables",
         changed(goodJpeg,
                 [](Bytes& b) {
                     // Locates the first DHT segment (0xC4).
                     const std::size_t at = markerAt(b, 0xC4);
                     // The big-endian length counts its own two bytes but not the marker, so the
                     // segment spans 2 + length bytes.
                     const std::size_t length = std::size_t(b[at + 2]) << 8 | b[at + 3];
                     b.erase(b.begin() + std::ptrdiff_t(at),
                             b.begin() + std::ptrdiff_t(at + 2 + length));
                 }),
         "Huffman table"},
        {"JpegExtraneousBytes",
         changed(goodJpeg,
                 [](Bytes& b) {
                     // Puts two bytes that belong to no segment just before the first DQT marker
                     // (0xDB).
                     b.insert(b.begin() + std::ptrdiff_t(markerAt(b, 0xDB)), {0x00, 0x11});
                 }),
         "extraneous bytes"},
        {"JpegZeroWidth",
         changed(goodJpeg,
                 [](Bytes& b) {
                     // In the SOF2 segment, after the marker come a 2-byte length, 1-byte
                     // precision, 2-byte height and 2-byte width, so at+7 and at+8 hold the width.
                     const std::size_t at = markerAt(b, 0xC2);
                     b[at + 7] = 0;
                     b[at + 8] = 0;
                 }),
         "JPEG"},
        {"JpegHuge",
         changed(goodJpeg,
                 [](Bytes& b) {
                     const std::size_t at = markerAt(b, 0xC2);
                     // Sets height and width both to 0xFDFD, 65021 pixels each.
                     for (int i = 5; i <= 8; ++i)
                         b[at + std::size_t(i)] = 0xFD;
                 }),
         "too large"},
    };
    return files;
}

class BadFiles : public ::testing::TestWithParam<BadFile> {};

// make runs for each test, so every case decodes its own bytes.
TEST_P(BadFiles, FailWithAClearError) {
    const Bytes file = GetParam().make();
    try {
        decodePicture(file);
        FAIL() << "decoded without an error";
    } catch (const PictureError& e) {
        // Only a part of the message is matched, so the wording around it may change.
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
}

// Each case is named after its BadFile name, which must therefore be a valid test-name string.
INSTANTIATE_TEST_SUITE_P(Decoders, BadFiles, ::testing::ValuesIn(badFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace pictures

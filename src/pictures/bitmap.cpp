/*
 * Writes and reads 24-bit uncompressed bitmap files through the two header structs. writeBitmap
 * appends the file header, the info header, then the rows from the last line up, reversing each
 * pixel's three bytes and padding each row to a multiple of four. readBitmap reads both headers
 * through a ByteReader and rejects anything but one plane, 24 bits and no compression. It checks
 * the size fields against the bytes actually present. It then copies the rows into Pixels,
 * reversing the bytes back and flipping the row order for bottom-up files.
 */
#include "pictures/bitmap.h"

#include <string>

namespace pictures {

void BitmapInfoHeader::append(Bytes& out) const {
    putU32LE(out, kSize);
    // Signed fields are written as their two's-complement bit patterns.
    putU32LE(out, std::uint32_t(width));
    putU32LE(out, std::uint32_t(height));
    putU16LE(out, planes);
    putU16LE(out, bitCount);
    putU32LE(out, compression);
    putU32LE(out, imageSize);
    putU32LE(out, std::uint32_t(xPelsPerMeter));
    putU32LE(out, std::uint32_t(yPelsPerMeter));
    putU32LE(out, coloursUsed);
    putU32LE(out, importantColours);
}

BitmapInfoHeader BitmapInfoHeader::read(const ByteReader& in, std::size_t offset) {
    std::uint32_t size = in.u32(offset, "info header size");
    // Headers larger than 40 bytes are accepted and only their first 40 bytes are read.
    if (size < kSize) in.fail("info header size " + std::to_string(size) + ", expected 40");
    // Checks that the whole declared header size lies inside the input before any field is read.
    in.slice(offset, size, "info header");
    BitmapInfoHeader h;
    h.width = in.i32(offset + 4, "width");
    h.height = in.i32(offset + 8, "height");
    h.planes = in.u16(offset + 12, "planes");
    h.bitCount = in.u16(offset + 14, "bit count");
    h.compression = in.u32(offset + 16, "compression");
    h.imageSize = in.u32(offset + 20, "image size");
    h.xPelsPerMeter = in.i32(offset + 24, "pixels per metre across");
    h.yPelsPerMeter = in.i32(offset + 28, "pixels per metre down");
    h.coloursUsed = in.u32(offset + 32, "colours used");
    h.importantColours = in.u32(offset + 36, "important colours");
    return h;
}

void BitmapFileHeader::append(Bytes& out) const {
    out.push_back('B');
    out.push_back('M');
    putU32LE(out, fileSize);
    putU16LE(out, reserved1);
    putU16LE(out, reserved2);
    putU32LE(out, pixelOffset);
}

BitmapFileHeader BitmapFileHeader::read(const ByteReader& in) {
    if (in.u8(0, "signature") != 'B' || in.u8(1, "signature") != 'M')
        in.fail("signature is not \"BM\"");
    BitmapFileHeader h;
    h.fileSize = in.u32(2, "file size");
    h.reserved1 = in.u16(6, "reserved word");
    h.reserved2 = in.u16(8, "reserved word");
    h.pixelOffset = in.u32(10, "pixel data offset");
    return h;
}

Bytes writeBitmap(const Pixels& pixels, std::int32_t xPelsPerMeter, std::int32_t yPelsPerMeter) {
    // For example, width 5 takes 15 bytes, rounded up to 16.
    const std::size_t rowBytes = bitmapRowBytes(std::size_t(pixels.width));
    const std::size_t imageSize = rowBytes * std::size_t(pixels.height);
    const std::uint32_t headers = BitmapFileHeader::kSize + BitmapInfoHeader::kSize;

    Bytes out;
    out.reserve(headers + imageSize);
    // The pixel data follows both headers directly at offset 54. The file size is 54 plus all
    // padded rows.
    BitmapFileHeader{std::uint32_t(headers + imageSize), 0, 0, headers}.append(out);
    BitmapInfoHeader info;
    info.width = pixels.width;
    info.height = pixels.height;
    info.imageSize = std::uint32_t(imageSize);
    info.xPelsPerMeter = xPelsPerMeter;
    info.yPelsPerMeter = yPelsPerMeter;
    info.append(out);

    // The last line is written first, to match the positive height stored, which means bottom-up
    // rows.
    for (int y = pixels.height - 1; y >= 0; --y) {
        for (int x = 0; x < pixels.width; ++x) {
            const std::uint8_t* p = pixels.at(x, y);
            out.insert(out.end(), {p[2], p[1], p[0]});
        }
        // Zero-fills the rest of the row up to rowBytes; width 5 adds 1 byte.
        out.resize(out.size() + rowBytes - std::size_t(pixels.width) * 3, 0);
    }
    return out;
}

Pixels readBitmap(std::span<const std::uint8_t> file) {
    ByteReader in(file, "bitmap");
    const BitmapFileHeader fileHeader = BitmapFileHeader::read(in);
    const BitmapInfoHeader info = BitmapInfoHeader::read(in, BitmapFileHeader::kSize);

    if (info.planes != 1) in.fail("planes " + std::to_string(info.planes) + ", expected 1");
    if (info.bitCount != 24)
        in.fail("bit count " + std::to_string(info.bitCount) + ", only 24 is read");
    if (info.compression != 0)
        in.fail("compression " + std::to_string(info.compression) + ", only none is read");
    // A negative height means top-down rows. INT32_MIN is refused because its magnitude would not
    // fit the int passed to Pixels below.
    if (info.width <= 0 || info.height == 0 || info.height == INT32_MIN)
        in.fail("size " + std::to_string(info.width) + " x " + std::to_string(info.height));
    const bool bottomUp = info.height > 0;
    const std::int64_t width = info.width;
    const std::int64_t height = bottomUp ? info.height : -std::int64_t(info.height);
    // Both factors are at most 2^31, so their 64-bit product cannot overflow. The limit is 2^26
    // pixels, so 8192 x 8192 is the largest square accepted.
    if (width * height > kMaxPixelsRead)
        in.fail("size " + std::to_string(width) + " x " + std::to_string(height) + " too large");

    const std::size_t rowBytes = bitmapRowBytes(std::size_t(width));
    const std::size_t imageSize = rowBytes * std::size_t(height);
    // The info size is read again from offset 14, so a larger header moves the end of the headers;
    // a 124-byte header gives 138.
    const std::size_t headersEnd = BitmapFileHeader::kSize + std::size_t(in.u32(14, "info size"));
    if (fileHeader.pixelOffset < headersEnd)
        in.fail("pixel data offset " + std::to_string(fileHeader.pixelOffset) +
                " lies inside the headers");
    // An image size of 0 is allowed. A nonzero one must cover every padded row.
    if (info.imageSize != 0 && info.imageSize < imageSize)
        in.fail("image size " + std::to_string(info.imageSize) + " is less than the " +
                std::to_string(imageSize) + " bytes of its rows");
    // The file size field may be smaller than the input but never larger.
    if (fileHeader.fileSize > file.size())
        in.fail("file size field " + std::to_string(fileHeader.fileSize) + " exceeds the " +
                std::to_string(file.size()) + " bytes given");
    // Rows running past the input are refused here, before any pixel memory is allocated.
    const std::span<const std::uint8_t> rows =
        in.slice(fileHeader.pixelOffset, imageSize, "pixel data");

    // The loop below writes every pixel, so the buffer need not start cleared.
    Pixels pixels = Pixels::uncleared(int(width), int(height));
    for (std::int64_t row = 0; row < height; ++row) {
        const std::uint8_t* src = rows.data() + std::size_t(row) * rowBytes;
        // In bottom-up files the first stored row is the picture's last line, so row 0 goes to y =
        // height - 1.
        const int y = int(bottomUp ? height - 1 - row : row);
        for (int x = 0; x < width; ++x, src += 3) {
            std::uint8_t* dst = pixels.at(x, y);
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
    }
    return pixels;
}

} // namespace pictures

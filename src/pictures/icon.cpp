/*
 * Builds and parses Windows icon data. On the writing side, writeIconImage turns pixels into a
 * 24-bit bitmap with an all-zero mask, and iconEntryFor wraps it in a directory entry.
 * writeIconFile then lays out a directory followed by the concatenated images. On the reading
 * side, readIconFile checks the directory and copies each image out. decodeIconImage checks one
 * image's header against its entry, then unpacks the bottom-up colour rows and the mask bits into
 * top-down pixels with one transparency byte per pixel. Every read goes through ByteReader, so a
 * short or inconsistent file raises PictureError.
 */
#include "pictures/icon.h"

#include "pictures/bitmap.h"

#include <string>

namespace pictures {

namespace {

// The directory header is three 16-bit words and each entry is 16 bytes, so images start at 6 + 16
// * count.
constexpr std::size_t kDirectorySize = 6;
constexpr std::size_t kEntrySize = 16;

// An entry stores each dimension in one byte, with 0 meaning 256, so only 1 to 256 can be
// described.
void checkIconSize(const Pixels& pixels) {
    if (pixels.width < 1 || pixels.width > 256 || pixels.height < 1 || pixels.height > 256)
        throw PictureError("icon size " + std::to_string(pixels.width) + " x " +
                           std::to_string(pixels.height) + " outside 1 to 256");
}

} // namespace

Bytes writeIconImage(const Pixels& pixels) {
    checkIconSize(pixels);
    const std::size_t width = std::size_t(pixels.width);
    const std::size_t rowBytes = bitmapRowBytes(width);
    // One bit per pixel, padded to four bytes a row: width 40 gives 8 bytes a row.
    const std::size_t maskBytes = iconMaskRowBytes(width) * std::size_t(pixels.height);
    const std::size_t colourBytes = rowBytes * std::size_t(pixels.height);

    Bytes out;
    out.reserve(BitmapInfoHeader::kSize + colourBytes + maskBytes);
    BitmapInfoHeader info;
    info.width = pixels.width;
    info.height = pixels.height * 2; // colour rows and mask rows together
    info.imageSize = std::uint32_t(colourBytes + maskBytes);
    info.xPelsPerMeter = kIconPelsPerMeter;
    info.yPelsPerMeter = kIconPelsPerMeter;
    info.append(out);

    // Rows are written bottom-up as bitmaps store them, with the three bytes of each pixel in
    // reverse order.
    for (int y = pixels.height - 1; y >= 0; --y) {
        for (int x = 0; x < pixels.width; ++x) {
            const std::uint8_t* p = pixels.at(x, y);
            out.insert(out.end(), {p[2], p[1], p[0]});
        }
        // Pads each colour row with zeros up to bitmapRowBytes(width).
        out.resize(out.size() + rowBytes - width * 3, 0);
    }
    // An all-zero mask marks every pixel opaque.
    out.resize(out.size() + maskBytes, 0);
    return out;
}

IconEntry iconEntryFor(const Pixels& pixels) {
    IconEntry entry;
    entry.width = std::uint8_t(pixels.width); // 256 wraps to 0, as the format wants
    entry.height = std::uint8_t(pixels.height);
    entry.image = writeIconImage(pixels);
    return entry;
}

Bytes writeIconFile(std::span<const IconEntry> entries) {
    Bytes out;
    putU16LE(out, 0); // reserved
    putU16LE(out, 1); // type: icon
    putU16LE(out, unsigned(entries.size()));
    // Offsets follow the order in which the images are appended below: two entries of 100 and 200
    // bytes get offsets 38 and 138.
    std::size_t offset = kDirectorySize + kEntrySize * entries.size();
    for (const IconEntry& e : entries) {
        // Four single bytes, then planes, bit count, image size and image offset make up the
        // entry's 16 bytes.
        out.insert(out.end(), {e.width, e.height, e.colourCount, e.reserved});
        putU16LE(out, e.planes);
        putU16LE(out, e.bitCount);
        putU32LE(out, std::uint32_t(e.image.size()));
        putU32LE(out, std::uint32_t(offset));
        offset += e.image.size();
    }
    for (const IconEntry& e : entries)
        out.insert(out.end(), e.image.begin(), e.image.end());
    return out;
}

std::vector<IconEntry> readIconFile(std::span<const std::uint8_t> file) {
    ByteReader in(file, "icon file");
    if (in.u16(0, "reserved word") != 0) in.fail("reserved word is not 0");
    if (in.u16(2, "type") != 1) in.fail("type is not 1 (icon)");
    const std::size_t count = in.u16(4, "entry count");
    if (count == 0) in.fail("no entries");
    const std::size_t directoryEnd = kDirectorySize + kEntrySize * count;
    // Checks that the whole directory fits before the loop, so a short file fails with one message
    // about the directory rather than on some entry field.
    in.slice(0, directoryEnd, "directory entries");

    std::vector<IconEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kDirectorySize + kEntrySize * i;
        IconEntry e;
        e.width = in.u8(at, "entry width");
        e.height = in.u8(at + 1, "entry height");
        e.colourCount = in.u8(at + 2, "entry colour count");
        e.reserved = in.u8(at + 3, "entry reserved byte");
        e.planes = in.u16(at + 4, "entry planes");
        e.bitCount = in.u16(at + 6, "entry bit count");
        const std::uint32_t size = in.u32(at + 8, "entry image size");
        const std::uint32_t offset = in.u32(at + 12, "entry image offset");
        // An image may not start inside the directory; slice then checks that offset plus size
        // stays within the file.
        if (offset < directoryEnd)
            in.fail("entry " + std::to_string(i) + " image offset " + std::to_string(offset) +
                    " lies inside the directory");
        const auto image = in.slice(offset, size, "entry image");
        // Copies the bytes so that each entry owns its image after the file's buffer is gone.
        e.image.assign(image.begin(), image.end());
        entries.push_back(std::move(e));
    }
    return entries;
}

IconPicture decodeIconImage(const IconEntry& entry) {
    ByteReader in(entry.image, "icon image");
    const BitmapInfoHeader info = BitmapInfoHeader::read(in, 0);
    // A zero byte in the entry stands for 256.
    const int entryWidth = entry.width == 0 ? 256 : entry.width;
    const int entryHeight = entry.height == 0 ? 256 : entry.height;

    if (info.planes != 1) in.fail("planes " + std::to_string(info.planes) + ", expected 1");
    if (info.bitCount != 24)
        in.fail("bit count " + std::to_string(info.bitCount) + ", only 24 is read");
    if (info.compression != 0)
        in.fail("compression " + std::to_string(info.compression) + ", only none is read");
    // The header height covers colour rows and mask rows, so a 32 x 32 entry needs a header of 32
    // x 64.
    if (info.width != entryWidth || info.height != 2 * entryHeight)
        in.fail("header size " + std::to_string(info.width) + " x " + std::to_string(info.height) +
                " does not match the entry's " + std::to_string(entryWidth) + " x " +
                std::to_string(entryHeight) + " (height doubled for the mask)");

    const std::size_t width = std::size_t(entryWidth);
    const std::size_t height = std::size_t(entryHeight);
    const std::size_t rowBytes = bitmapRowBytes(width);
    const std::size_t maskRowBytes = iconMaskRowBytes(width);
    if (info.coloursUsed > 256)
        in.fail("colour table of " + std::to_string(info.coloursUsed) + " entries");
    // A 24-bit image needs no colour table; one that is stated anyway is passed over.
    const std::size_t colourStart =
        std::size_t(in.u32(0, "info size")) + 4 * std::size_t(info.coloursUsed);
    const auto colour = in.slice(colourStart, rowBytes * height, "colour rows");
    // The mask rows follow the colour rows directly.
    const auto mask = in.slice(colourStart + rowBytes * height, maskRowBytes * height, "mask rows");

    IconPicture picture{Pixels::uncleared(entryWidth, entryHeight),
                        std::vector<std::uint8_t>(width * height)};
    for (std::size_t row = 0; row < height; ++row) {
        // Stored row 0 is the bottom row of the picture, hence the flip.
        const std::size_t y = height - 1 - row;
        const std::uint8_t* src = colour.data() + row * rowBytes;
        const std::uint8_t* bits = mask.data() + row * maskRowBytes;
        for (std::size_t x = 0; x < width; ++x, src += 3) {
            std::uint8_t* dst = picture.pixels.at(int(x), int(y));
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            // Mask bits run most significant first: pixel 9 is bit 6 of byte 1.
            picture.transparent[y * width + x] = (bits[x / 8] >> (7 - x % 8)) & 1;
        }
    }
    return picture;
}

} // namespace pictures

// The form's three pictures and its icon, held field by field against the formats they
// must have, and decoded back to the drawings they came from.
#include "forms/employee/artwork.h"
#include "forms/employee/pictures.h"
#include "pictures/decode.h"
#include "pictures/progressive_jpeg.h"
#include "pictures/progressive_scans.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds the value from the highest-addressed byte down, giving little-endian.
std::uint32_t readLE(const Bytes& b, std::size_t offset, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | b.at(offset + std::size_t(i));
    return value;
}

// Builds the value from the lowest-addressed byte up, giving big-endian as JPEG stores it.
std::uint32_t readBE(const Bytes& b, std::size_t offset, int width) {
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value = value << 8 | b.at(offset + std::size_t(i));
    return value;
}

struct Field {
    const char* name;
    std::size_t offset;
    int width; // bytes, little-endian
    std::uint32_t value;
};

// Each mismatch reports the field's name and offset.
void expectFields(const Bytes& bytes, const std::vector<Field>& fields) {
    for (const Field& f : fields)
        EXPECT_EQ(readLE(bytes, f.offset, f.width), f.value) << f.name << " at " << f.offset;
}

TEST(IconImage, HasTheStatedHeaderRowsAndEmptyMask) {
    const Bytes image = employee::iconImage();
    // 8040 is 40 header bytes, 50 colour rows of 152 bytes (150 padded to 4) making 7600, and 50
    // mask rows of 8 bytes (50 bits, padded) making 400.
    ASSERT_EQ(image.size(), 8040u);
    expectFields(image, {{"header size", 0, 4, 40},
                         {"width", 4, 4, 50},
                         {"height, colour and mask rows", 8, 4, 100},
                         {"planes", 12, 2, 1},
                         {"bit count", 14, 2, 24},
                         {"compression", 16, 4, 0},
                         {"image size", 20, 4, 8000},
                         {"pixels per metre across", 24, 4, 3780},
                         {"pixels per metre down", 28, 4, 3780},
                         {"colours used", 32, 4, 0},
                         {"important colours", 36, 4, 0}});
    for (std::size_t row = 0; row < 50; ++row) {
        // Bytes 150 and 151 after this point are the padding at the end of the row.
        const std::size_t end = 40 + row * 152;
        EXPECT_EQ(image[end + 150], 0) << "row " << row;
        EXPECT_EQ(image[end + 151], 0) << "row " << row;
    }
    // The mask fills the last 400 bytes, after the header and the 7600 colour bytes.
    for (std::size_t i = 40 + 7600; i < 8040; ++i)
        ASSERT_EQ(image[i], 0) << "mask byte " << i;
}

TEST(IconImage, ShowsWhiteShapesOnBlue) {
    const pictures::Pixels icon = employee::artwork::drawIcon();
    int blue = 0, white = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) {
            const std::uint8_t* p = icon.at(x, y);
            if (p[0] > 240 && p[1] > 240 && p[2] > 240) ++white;
            if (p[2] > p[0] + 60 && p[2] > p[1] + 30) ++blue;
        }
    // 1250 is half of the 2500 pixels and 250 is a tenth.
    EXPECT_GT(blue, 1250);
    EXPECT_GT(white, 250);
}

TEST(IconFile, IsDirectoryEntryAndTheIconImage) {
    const Bytes file = employee::iconFile();
    // 8062 is the 6-byte header plus one 16-byte entry plus the 8040-byte image, which therefore
    // starts at offset 22.
    ASSERT_EQ(file.size(), 8062u);
    expectFields(file, {{"reserved", 0, 2, 0},
                        {"type", 2, 2, 1},
                        {"count", 4, 2, 1},
                        {"width", 6, 1, 50},
                        {"height", 7, 1, 50},
                        {"colour count", 8, 1, 0},
                        {"reserved byte", 9, 1, 0},
                        {"planes", 10, 2, 1},
                        {"bit count", 12, 2, 24},
                        {"image size", 14, 4, 8040},
                        {"image offset", 18, 4, 22}});
    EXPECT_EQ(Bytes(file.begin() + 22, file.end()), employee::iconImage());
}

TEST(DesktopBitmap, HasTheStatedHeaders) {
    const Bytes file = employee::desktopBitmap();
    // 2359350 is 54 header bytes plus 1024 * 768 * 3 = 2359296 pixel bytes; 1024 * 3 needs no row
    // padding.
    ASSERT_EQ(file.size(), 2359350u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    expectFields(file, {{"file size", 2, 4, 2359350},
                        {"reserved", 6, 2, 0},
                        {"reserved", 8, 2, 0},
                        {"pixel offset", 10, 4, 54},
                        {"header size", 14, 4, 40},
                        {"width", 18, 4, 1024},
                        {"height", 22, 4, 768},
                        {"planes", 26, 2, 1},
                        {"bit count", 28, 2, 24},
                        {"compression", 30, 4, 0},
                        {"image size", 34, 4, 2359296},
                        {"pixels per metre across", 38, 4, 0},
                        {"pixels per metre down", 42, 4, 0},
                        {"colours used", 46, 4, 0},
                        {"important colours", 50, 4, 0}});
}

TEST(ShopJpeg, HasTheExactSizeAndLeadingSegments) {
    const Bytes file = employee::shopJpeg();
    ASSERT_EQ(file.size(), 513356u);
    EXPECT_EQ(file[0], 0xFF);
    EXPECT_EQ(file[1], 0xD8);
    EXPECT_EQ(file[file.size() - 2], 0xFF);
    EXPECT_EQ(file[file.size() - 1], 0xD9);

    const Bytes jfif = {0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',  0x00,
                        0x01, 0x02, 0x00, 0x00, 0x64, 0x00, 0x64, 0x00, 0x00};
    EXPECT_EQ(Bytes(file.begin() + 2, file.begin() + 20), jfif);

    // APP12 "Ducky" with one quality block.
    const std::size_t ducky = 20;
    const Bytes duckyHead = {0xFF, 0xEC, 0x00, 0x11, 'D',  'u', 'c',
                             'k',  'y',  0x00, 0x01, 0x00, 0x04};
    EXPECT_EQ(Bytes(file.begin() + ducky, file.begin() + ducky + 13), duckyHead);
    // The quality is stored big-endian and must fall within 1 to 100.
    const std::uint32_t quality = readBE(file, ducky + 13, 4);
    EXPECT_GE(quality, 1u);
    EXPECT_LE(quality, 100u);
    EXPECT_EQ(file[ducky + 17], 0);
    EXPECT_EQ(file[ducky + 18], 0);

    // APP14 "Adobe", transform 1, then the table of the passes.
    const std::size_t adobe = ducky + 19;
    const auto& script = pictures::progressiveScript();
    // Two length bytes, 12 fixed Adobe bytes (5-byte name, version, two flag words, transform),
    // one count byte and 4 bytes per pass.
    const std::size_t length = 2 + 12 + 1 + 4 * script.size();
    EXPECT_EQ(readBE(file, adobe + 2, 2), length);
    const Bytes adobeHead = {0xFF,
                             0xEE,
                             std::uint8_t(length >> 8),
                             std::uint8_t(length),
                             'A',
                             'd',
                             'o',
                             'b',
                             'e',
                             0x00,
                             0x64,
                             0,
                             0,
                             0,
                             0,
                             1};
    EXPECT_EQ(Bytes(file.begin() + adobe, file.begin() + adobe + 16), adobeHead);
    // Each pass is a component mask (1, 2, 4, or 7 for all three), Ss, Se, and Ah << 4 | Al; for
    // example 0x21 is Ah=2, Al=1.
    const std::vector<std::vector<int>> passes = {
        {7, 0, 0, 0x01},  {1, 1, 5, 0x02},  {2, 1, 5, 0x02},  {4, 1, 5, 0x02},  {1, 6, 63, 0x02},
        {2, 6, 63, 0x02}, {4, 6, 63, 0x02}, {1, 1, 63, 0x21}, {2, 1, 63, 0x21}, {4, 1, 63, 0x21},
        {7, 0, 0, 0x10},  {1, 1, 63, 0x10}, {2, 1, 63, 0x10}, {4, 1, 63, 0x10}};
    // The count byte comes right after the 16 fixed bytes.
    ASSERT_EQ(file[adobe + 16], passes.size());
    for (std::size_t i = 0; i < passes.size(); ++i)
        for (std::size_t j = 0; j < 4; ++j)
            EXPECT_EQ(file[adobe + 17 + 4 * i + j], passes[i][j]) << "pass " << i << " byte " << j;
    // DQT follows.
    EXPECT_EQ(file[adobe + 2 + length], 0xFF);
    EXPECT_EQ(file[adobe + 3 + length], 0xDB);
}

// Each call must return identical bytes, so nothing time- or state-dependent may enter the files.
TEST(Pictures, AreTheSameBytesOnEveryCall) {
    EXPECT_EQ(employee::iconImage(), employee::iconImage());
    EXPECT_EQ(employee::iconFile(), employee::iconFile());
    EXPECT_EQ(employee::desktopBitmap(), employee::desktopBitmap());
    // shopJpeg() keeps its file; encoding the drawing afresh, with the full size search rather
    // than the form's hint, gives the same bytes.
    EXPECT_EQ(employee::shopJpeg(),
              pictures::writeProgressiveJpegOfSize(employee::artwork::drawShopPage(), 513356).file);
}

TEST(Pictures, DecodeToTheirDrawings) {
    const pictures::DecodedPicture icon = pictures::decodePicture(employee::iconFile());
    EXPECT_EQ(icon.kind, pictures::PictureKind::Icon);
    EXPECT_TRUE(icon.pixels == employee::artwork::drawIcon());
    // 2500 is 50 * 50 pixels, none of them transparent.
    EXPECT_EQ(icon.transparent, std::vector<std::uint8_t>(2500, 0));

    const pictures::DecodedPicture desktop = pictures::decodePicture(employee::desktopBitmap());
    EXPECT_EQ(desktop.kind, pictures::PictureKind::Bitmap);
    EXPECT_TRUE(desktop.pixels == employee::artwork::drawDesktop());

    const pictures::DecodedPicture shop = pictures::decodePicture(employee::shopJpeg());
    EXPECT_EQ(shop.kind, pictures::PictureKind::Jpeg);
    const pictures::Pixels drawn = employee::artwork::drawShopPage();
    ASSERT_EQ(shop.pixels.width, 996);
    ASSERT_EQ(shop.pixels.height, 950);
    double difference = 0;
    for (std::size_t i = 0; i < drawn.rgb.size(); ++i)
        difference += std::abs(int(drawn.rgb[i]) - int(shop.pixels.rgb[i]));
    // Mean absolute difference per colour byte; JPEG loss must stay under 4 of 255 on average.
    EXPECT_LT(difference / double(drawn.rgb.size()), 4.0);
}

} // namespace

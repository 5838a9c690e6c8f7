#include "forms/employee/pictures.h"

#include "forms/employee/artwork.h"
#include "pictures/bitmap.h"
#include "pictures/icon.h"
#include "pictures/progressive_jpeg.h"

namespace employee {

namespace {

constexpr std::size_t kShopJpegBytes = 513356;

// The scale of the standard tables that the size search settles on for the shop page (about
// quality 96), tried first so that the search takes two encodes instead of eighteen. A
// changed drawing still gets its own scale, from the full search.
constexpr int kShopJpegScale = 883;

} // namespace

std::vector<std::uint8_t> iconImage() {
    return pictures::writeIconImage(artwork::drawIcon());
}

std::vector<std::uint8_t> iconFile() {
    const pictures::IconEntry entry = pictures::iconEntryFor(artwork::drawIcon());
    return pictures::writeIconFile({&entry, 1});
}

std::vector<std::uint8_t> shopJpeg() {
    // The size search encodes the picture many times: do it once per process.
    static const std::vector<std::uint8_t> file =
        pictures::writeProgressiveJpegOfSize(artwork::drawShopPage(), kShopJpegBytes,
                                             kShopJpegScale)
            .file;
    return file;
}

std::vector<std::uint8_t> desktopBitmap() {
    return pictures::writeBitmap(artwork::drawDesktop(), 0, 0);
}

} // namespace employee

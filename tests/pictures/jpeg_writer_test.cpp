// The progressive writer keeps every coefficient: libjpeg reads back exactly the coefficients
// we wrote, and decodes our file to the same pixels as a baseline file that libjpeg writes
// itself from the same coefficients.
#include "baseline_jpeg.h"
#include "forms/employee/artwork.h"
#include "forms/employee/pictures.h"
#include "pictures/jpeg_decoder.h"
#include "pictures/progressive_jpeg.h"
#include "test_pictures.h"

#include <gtest/gtest.h>

namespace pictures {
namespace {

std::array<QuantTable, 2> tablesAt(int scale) {
    return {scaleQuantTable(kStandardLuminanceTable, scale),
            scaleQuantTable(kStandardChrominanceTable, scale)};
}

struct SyntheticCase {
    int width;
    int height;
    int scale; // of the standard tables, in ten-thousandths
};

void PrintTo(const SyntheticCase& c, std::ostream* os) {
    *os << c.width << " x " << c.height << " at scale " << c.scale;
}

class SyntheticJpeg : public ::testing::TestWithParam<SyntheticCase> {};

TEST_P(SyntheticJpeg, KeepsCoefficientsAndDecodesLikeBaseline) {
    const SyntheticCase& p = GetParam();
    const JpegCoefficients coefficients =
        quantisePixels(testing::syntheticPicture(p.width, p.height, 7), tablesAt(p.scale));
    const Bytes ours = writeProgressiveJpeg(coefficients, qualityOfScale(p.scale));

    EXPECT_EQ(readJpegCoefficients(ours), coefficients);
    EXPECT_EQ(decodeJpeg(ours), decodeJpeg(testing::writeBaselineJpeg(coefficients)));
}

INSTANTIATE_TEST_SUITE_P(Sizes, SyntheticJpeg,
                         ::testing::Values(SyntheticCase{1, 1, 10000}, SyntheticCase{8, 8, 5000},
                                           SyntheticCase{37, 29, 1}, SyntheticCase{64, 48, 2500},
                                           SyntheticCase{121, 67, 900},
                                           SyntheticCase{200, 150, 40000}));

TEST(ShopJpeg, KeepsCoefficientsAndDecodesLikeBaseline) {
    const Bytes file = employee::shopJpeg();
    // The reference coefficients are computed afresh by libjpeg from the drawing with the
    // tables that our file states, so a fault in our coder cannot hide on both sides.
    const JpegCoefficients ours = readJpegCoefficients(file);
    const JpegCoefficients fresh =
        quantisePixels(employee::artwork::drawShopPage(), ours.quantTables);
    EXPECT_TRUE(ours == fresh);
    EXPECT_TRUE(decodeJpeg(file) == decodeJpeg(testing::writeBaselineJpeg(fresh)));
}

struct SizeCase {
    const char* name;
    int hint;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.name;
}

class SizedJpegSearch : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizedJpegSearch, FillsToExactlyTheTargetWithTheFinestScaleThatFits) {
    const Pixels picture = testing::syntheticPicture(64, 48, 3);
    const SizedJpeg sized = writeProgressiveJpegOfSize(picture, 6000, GetParam().hint);
    EXPECT_EQ(sized.file.size(), 6000u);
    EXPECT_EQ(sized.scale, writeProgressiveJpegOfSize(picture, 6000).scale);
    const Bytes natural = writeProgressiveJpeg(quantisePixels(picture, tablesAt(sized.scale)),
                                               qualityOfScale(sized.scale));
    EXPECT_EQ(natural.size() + sized.fillBytes, 6000u);
    EXPECT_LT(sized.fillBytes, 200u);
    const Bytes finer = writeProgressiveJpeg(quantisePixels(picture, tablesAt(sized.scale - 1)),
                                             qualityOfScale(sized.scale - 1));
    EXPECT_GT(finer.size(), 6000u);
    // The fill stands just before EOI and changes nothing for a decoder.
    EXPECT_EQ(Bytes(sized.file.end() - std::ptrdiff_t(sized.fillBytes) - 2, sized.file.end() - 2),
              Bytes(sized.fillBytes, 0xFF));
    EXPECT_TRUE(decodeJpeg(sized.file) == decodeJpeg(natural));
}

// The search lands on the same scale whether the hint is right, too fine, too coarse, out of
// range, or missing.
INSTANTIATE_TEST_SUITE_P(Hints, SizedJpegSearch,
                         ::testing::Values(SizeCase{"NoHint", 0}, SizeCase{"TooFine", 2},
                                           SizeCase{"TooCoarse", 30000},
                                           SizeCase{"OutOfRange", 999999}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SizedJpeg, RightHintGivesTheSameFile) {
    const Pixels picture = testing::syntheticPicture(64, 48, 3);
    const SizedJpeg searched = writeProgressiveJpegOfSize(picture, 6000);
    EXPECT_EQ(writeProgressiveJpegOfSize(picture, 6000, searched.scale).file, searched.file);
}

TEST(SizedJpeg, FailsWhenEvenTheCoarsestScaleIsTooLong) {
    const Pixels picture = testing::syntheticPicture(64, 48, 3);
    EXPECT_THROW(writeProgressiveJpegOfSize(picture, 500), PictureError);
    EXPECT_THROW(writeProgressiveJpegOfSize(picture, 500, 900), PictureError);
}

TEST(SizedJpeg, FillsBeyondTheFinestScale) {
    const Pixels picture = testing::syntheticPicture(16, 16, 3);
    const SizedJpeg sized = writeProgressiveJpegOfSize(picture, 100000);
    EXPECT_EQ(sized.scale, 1);
    EXPECT_EQ(sized.file.size(), 100000u);
    EXPECT_NO_THROW(decodeJpeg(sized.file));
}

} // namespace
} // namespace pictures

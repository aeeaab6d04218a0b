// The capture arithmetic that needs no display: the JPEG size, the close-up crop, the word under a
// point, the base64 cap and one in-memory capture from fake windows.
#include "point/capture.h"

#include "fake_point.h"

#include <gtest/gtest.h>

namespace {

using namespace point;

TEST(PointCapture, JpegSizeKeepsTheLongerSideWithinLimit) {
    // The longer side shrinks to 1568 and the other follows: 2000 * 1568 / 3000 is 1045.3, cut to
    // 1045. A side of exactly 1568 is left as it is.
    EXPECT_EQ(scaled_size({3000, 2000}), (Size{1568, 1045}));
    EXPECT_EQ(scaled_size({1568, 900}), (Size{1568, 900}));
    EXPECT_EQ(scaled_size({2000, 3000}), (Size{1045, 1568}));
}

TEST(PointCapture, CloseUpOnlyForLargeCapturesAndSlidInside) {
    Rect frame{0, 0, 1700, 900};
    EXPECT_FALSE(close_up_crop({1600, 1100}, {0, 0, 1600, 1100}, 10, 10));
    // The crop is 1100 by 760, centred on the point and then pushed inside. At (0, 450) the left
    // edge would be -550 and becomes 0, while the top is 450 - 380 = 70. At the far corner the
    // limits are 1700 - 1100 = 600 and 900 - 760 = 140.
    EXPECT_EQ(close_up_crop({1700, 900}, frame, 0, 450), (Crop{0, 70, 1100, 760}));
    EXPECT_EQ(close_up_crop({1700, 900}, frame, 1700, 900), (Crop{600, 140, 1100, 760}));
}

TEST(PointCapture, WordUnderPointHasSixPointsOfTolerance) {
    Shot shot;
    shot.frame = {100, 100, 400, 300};
    shot.image_size = {400, 300};
    // Word boxes are relative to the image, points are on the screen. The first box starts at 100
    // + 50 = 150, so x = 145 is 5 away and hits, while 143 is 7 away and misses. An id of 0 stands
    // for no word.
    shot.words = {{1, "due:", 1, {50, 50, 40, 20}}, {2, "$40", 1, {200, 50, 40, 20}}};
    struct Case {
        double x;
        double y;
        std::uint32_t id;
    };
    for (const auto& c : std::vector<Case>{{160, 160, 1}, {145, 160, 1}, {143, 160, 0}, {305, 155, 2}, {600, 155, 0}}) {
        SCOPED_TRACE(std::to_string(c.x));
        auto hit = word_at(shot, c.x, c.y);
        EXPECT_EQ(hit ? hit->id : 0u, c.id);
    }
    EXPECT_EQ(word_at(shot, 160, 160)->box, (Rect{150, 150, 40, 20}));
}

TEST(PointCapture, Base64CapIsInclusive) {
    EXPECT_TRUE(base64_capped(std::vector<std::uint8_t>(4'000'000), k_max_base64_source).ok());
    EXPECT_EQ(base64_capped(std::vector<std::uint8_t>(4'000'001), k_max_base64_source).error(), k_too_large);
}

TEST(PointCapture, ShootKeepsPixelsAndSendsABoundedJpeg) {
    point_test::FakeWindows windows;
    point_test::FakeRecognizer recognizer;
    // More words than the limit, with ids of 0. The shot must keep the first k_max_words and
    // number them from 1, so the last id is 900.
    for (int i = 0; i < 1000; ++i)
        recognizer.words.push_back({0, "w", std::uint32_t(i / 10 + 1), {0, 0, 1, 1}});
    WindowHit hit{std::nullopt, {0, 0, 3000, 2000}, 9};
    auto shot = shoot(windows, recognizer, hit);
    ASSERT_TRUE(shot.ok()) << shot.error();
    EXPECT_EQ(shot.value().image_size, (Size{1568, 1045}));
    // The full pixel size is kept beside the reduced image size.
    EXPECT_EQ(shot.value().pixel_size, (Size{3000, 2000}));
    EXPECT_EQ(shot.value().words.size(), k_max_words);
    EXPECT_EQ(shot.value().words.back().id, 900u);
    // "/9j/" is base64 for FF D8 FF, the bytes a JPEG starts with.
    EXPECT_EQ(shot.value().image.substr(0, 4), "/9j/");
    auto close = close_up(shot.value(), 0, 0);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->substr(0, 4), "/9j/");
}

} // namespace

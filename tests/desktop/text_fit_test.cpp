// A line made to fit its place: a name of twelve wide letters shrinks onto one line inside the
// menu's name place; a longer one is cut with an ellipsis rather than spilling over.
#include <gtest/gtest.h>

#include <string>

#include "desktop/font_atlas.h"
#include "desktop/text_painter.h"
#include "desktop/ui_batch.h"

namespace quorbit::desktop {
namespace {

class TextFit : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!atlas_.Load(FontAtlas::DefaultDirectories(""))) GTEST_SKIP() << "DejaVu Sans is not installed";
  }
  FontAtlas atlas_;
  UiBatch batch_;
  TextPainter text_{atlas_, batch_};
};

// The menu's name place: 400 canvas units wide at 36 units, on a 540 x 960 window (scale 0.75).
constexpr float kPlace = 400.0f * 0.75f;
constexpr int kSize = 27;

TEST_F(TextFit, AShortNameKeepsItsSize) {
  const FittedLine fit = text_.FitLine("Ada", kSize, true, kPlace);
  EXPECT_EQ(fit.pixelSize, kSize);
  EXPECT_EQ(fit.text, "Ada");
}

TEST_F(TextFit, TwelveWideLettersShrinkOntoOneLine) {
  const std::string name(12, 'W');
  ASSERT_GT(text_.Measure(name, kSize, true), kPlace);  // the case that spilled over
  const FittedLine fit = text_.FitLine(name, kSize, true, kPlace);
  EXPECT_EQ(fit.text, name);
  EXPECT_LT(fit.pixelSize, kSize);
  EXPECT_GE(fit.pixelSize, kSize / 2);
  EXPECT_LE(text_.Measure(fit.text, fit.pixelSize, true), kPlace);
}

TEST_F(TextFit, ANameOfAnyLengthStaysInsideWithAnEllipsis) {
  const std::string name(200, 'W');
  const FittedLine fit = text_.FitLine(name, kSize, true, kPlace);
  EXPECT_EQ(fit.pixelSize, kSize / 2);
  EXPECT_LE(text_.Measure(fit.text, fit.pixelSize, true), kPlace);
  ASSERT_GE(fit.text.size(), 3u);
  EXPECT_EQ(fit.text.substr(fit.text.size() - 3), "\xE2\x80\xA6");
}

}  // namespace
}  // namespace quorbit::desktop

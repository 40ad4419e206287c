// Pieces of the UI drawing that need no window: picture names, UTF-8 decoding, button looks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/font_atlas.h"
#include "desktop/ui_batch.h"
#include "desktop/ui_renderer.h"

namespace quorbit::desktop {
namespace {

// Covers run from 0 to 19, so "cover20" is the first number past the end. "cover1x" starts like a
// valid name but must still give -1, so the whole suffix has to be a number.
TEST(Pictures, NamesMapToBuiltInPicturesOrFlatColour) {
  EXPECT_GE(PictureId("logo"), 0);
  EXPECT_GE(PictureId("star"), 0);
  EXPECT_GE(PictureId("coin"), 0);
  EXPECT_GE(PictureId("hint"), 0);
  EXPECT_GE(PictureId("clock"), 0);
  EXPECT_NE(PictureId("cover0"), PictureId("cover19"));
  for (const char* missing : {"", "cover20", "cover-1", "cover", "cover1x", "unknown"})
    EXPECT_EQ(PictureId(missing), -1) << missing;
}

TEST(Utf8, DecodesEachSequenceAndReplacesBrokenBytes) {
  struct Case {
    std::string text;
    std::vector<uint32_t> codepoints;
  };
  // In the last case E2 announces three bytes, but 28 is no continuation byte: the lead alone
  // becomes U+FFFD, decoding resumes at '(' and the stray A1 gives a second U+FFFD. The literal
  // with FF is split because a hex escape would otherwise take the 'a' as another digit.
  const Case cases[] = {
      {"Ab", {'A', 'b'}},
      {"\xC3\xA9", {0xE9}},
      {"\xE2\x82\xAC", {0x20AC}},
      {"\xF0\x9F\x98\x80", {0x1F600}},
      {"\xC3", {0xFFFD}},  // cut short
      {"\xFF"
       "a",
       {0xFFFD, 'a'}},  // not a lead byte
      {"\xE2\x28\xA1", {0xFFFD, '(', 0xFFFD}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> got;
    // NextCodepoint moves i past what it read, so the loop has no step of its own; it must advance
    // on broken bytes too, or the loop would never end.
    for (size_t i = 0; i < c.text.size();) got.push_back(NextCodepoint(c.text, i));
    EXPECT_EQ(got, c.codepoints) << c.text;
  }
}

TEST(ButtonLooks, HoverLightensPressDarkensDisabledFades) {
  const rt::Color base{0.5f, 0.4f, 0.3f, 1.0f};
  const rt::Color hover = TintForLook(base, rt::Button::Look::Hover);
  const rt::Color pressed = TintForLook(base, rt::Button::Look::Pressed);
  const rt::Color disabled = TintForLook(base, rt::Button::Look::Disabled);
  EXPECT_EQ(TintForLook(base, rt::Button::Look::Normal), base);
  EXPECT_GT(hover.r + hover.g + hover.b, base.r + base.g + base.b);
  EXPECT_LT(pressed.r + pressed.g + pressed.b, base.r + base.g + base.b);
  EXPECT_LT(disabled.a, 0.7f);
  // The base's red and green lie 0.1 apart, so lowering alpha alone would not pass: the colour
  // itself must lose saturation.
  EXPECT_NEAR(disabled.r, disabled.g, 0.05f);  // greyed out
}

TEST(FontSearch, PreferredDirectoryComesFirst) {
  const std::vector<std::string> dirs = FontAtlas::DefaultDirectories("/opt/fonts");
  ASSERT_FALSE(dirs.empty());
  EXPECT_EQ(dirs.front(), "/opt/fonts");
  FontAtlas atlas;
  EXPECT_FALSE(atlas.Load({"/nonexistent-font-dir"}));
  EXPECT_FALSE(atlas.loaded());
}

TEST(FontMetrics, GlyphsScaleWithThePixelSize) {
  FontAtlas atlas;
  if (!atlas.Load(FontAtlas::DefaultDirectories(""))) GTEST_SKIP() << "DejaVu Sans is not installed";
  const GlyphInfo small = atlas.Glyph(false, 12, 'W');
  const GlyphInfo big = atlas.Glyph(false, 48, 'W');
  const GlyphInfo bold = atlas.Glyph(true, 48, 'W');
  EXPECT_TRUE(small.drawable);
  // 48 / 12 = 4; the tolerance leaves room for advances that don't scale exactly at small sizes.
  EXPECT_NEAR(big.advance / small.advance, 4.0f, 0.35f);
  EXPECT_GT(bold.advance, big.advance);
  EXPECT_GT(atlas.Metrics(false, 40).lineHeight, 40.0f);
  // A size beyond the raster limit is scaled from a smaller bitmap, keeping its proportions.
  const GlyphInfo huge = atlas.Glyph(false, 480, 'W');
  EXPECT_GT(huge.scale, 1.0f);
  // The advance is in pixels of the requested size, not of the smaller bitmap: 480 / 48 = 10.
  EXPECT_NEAR(huge.advance / big.advance, 10.0f, 0.6f);
}

}  // namespace
}  // namespace quorbit::desktop

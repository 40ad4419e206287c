// Reading the command line.
#include <gtest/gtest.h>

#include "quorbit/options.h"

namespace quorbit::app {
namespace {

// Spells out one whole command line, so flags with a value and bare flags such as --headless are
// read side by side. A bare flag that swallowed the next word would upset the fields checked
// below.
TEST(Options, EveryFlagIsRead) {
  const ParseResult r = ParseOptions({"--headless",
                                      "--scene",
                                      "MainMenu",
                                      "--prefs",
                                      "/tmp/p",
                                      "--seed",
                                      "42",
                                      "--start-level",
                                      "139",
                                      "--frame-time",
                                      "0.02",
                                      "--seconds",
                                      "12.5",
                                      "--report",
                                      "r.json",
                                      "--autoplay-levels",
                                      "3",
                                      "--autoplay-hints",
                                      "--screenshot",
                                      "s.png",
                                      "--quality",
                                      "0",
                                      "--size",
                                      "720x1280"});
  // Ends the test at once, so a refused line shows its error text instead of a row of field
  // mismatches.
  ASSERT_EQ(r.error, "");
  const Options& o = r.options;
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.scene, "MainMenu");
  EXPECT_EQ(o.prefsPath, "/tmp/p");
  EXPECT_EQ(o.seed, 42u);
  EXPECT_EQ(o.startLevel, 139);
  EXPECT_DOUBLE_EQ(o.frameTime, 0.02);
  EXPECT_DOUBLE_EQ(o.seconds, 12.5);
  EXPECT_EQ(o.reportPath, "r.json");
  // No plain --autoplay is passed: the --autoplay- flags must switch it on themselves.
  EXPECT_TRUE(o.autoplay);
  EXPECT_TRUE(o.autoplayHints);
  EXPECT_EQ(o.autoplayLevels, 3);
  EXPECT_EQ(o.screenshotPath, "s.png");
  // 0 is a level of its own, not "unset"; BadValuesAreRefused has 4 turned down.
  EXPECT_EQ(o.quality, 0);
  EXPECT_EQ(o.windowWidth, 720);
  EXPECT_EQ(o.windowHeight, 1280);
}

TEST(Options, DefaultsWithoutFlags) {
  const ParseResult r = ParseOptions({});
  ASSERT_EQ(r.error, "");
  EXPECT_FALSE(r.options.headless);
  EXPECT_FALSE(r.options.autoplay);
  EXPECT_DOUBLE_EQ(r.options.frameTime, 1.0 / 60.0);
  // Below zero marks "not given". It cannot clash with a user's value, since --seconds -2 is
  // refused.
  EXPECT_LT(r.options.seconds, 0.0);
  EXPECT_FALSE(r.options.startLevel.has_value());
}

TEST(Options, BadValuesAreRefused) {
  // Each row is a whole command line. "1x" catches a parser that stops at the first non-digit and
  // returns 1, "nan" a range check built on comparisons, which are false for it. "10x10" is well
  // formed but still refused, and --report lacks its value.
  const std::vector<std::vector<std::string>> bad = {
      {"--start-level", "-1"},
      {"--start-level", "1x"},
      {"--seed", "-3"},
      {"--quality", "4"},
      {"--frame-time", "-1"},
      {"--frame-time", "nan"},
      {"--seconds", "-2"},
      {"--autoplay-levels", "0"},
      {"--size", "10x10"},
      {"--size", "axb"},
      {"--scene", ""},
      {"--report"},
      {"-x"},
  };
  // The message names only the flag, so rows sharing one look alike in a failure. front() needs
  // every row to hold at least one word.
  for (const auto& args : bad) EXPECT_NE(ParseOptions(args).error, "") << args.front();
}

}  // namespace
}  // namespace quorbit::app

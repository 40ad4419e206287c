// The report written at exit.
#include <gtest/gtest.h>

#include "match/game_manager.h"
#include "platform/pref_keys.h"
#include "platform/prefs.h"
#include "quorbit/report.h"
#include "scenes/scenes.h"
#include "support/engine_fixture.h"

namespace quorbit::app {
namespace {

TEST(Report, StringsAreEscapedAndBrokenTextIsReplaced) {
  EXPECT_EQ(JsonString("plain"), "\"plain\"");
  EXPECT_EQ(JsonString("a\"b\\c\nd\te"), "\"a\\\"b\\\\c\\nd\\te\"");
  EXPECT_EQ(JsonString(std::string("\x01", 1)), "\"\\u0001\"");
  EXPECT_EQ(JsonString("grüße ✓"), "\"grüße ✓\"");
  EXPECT_EQ(JsonString("bad \xff end"), "\"bad \\ufffd end\"");
  // 0xe2 announces three bytes and only two are there. Each stray byte gets its own replacement,
  // so two are expected and not one.
  EXPECT_EQ(JsonString("\xe2\x9c"), "\"\\ufffd\\ufffd\"");  // a cut-off sequence
}

TEST(Report, HoldsTheMatchTheItemsAndEveryPreference) {
  rt::testing::EngineFixture f;
  scenes::RegisterAll(f.engine());
  f.engine().prefs().Set(pref::kLevel, 2);
  f.engine().prefs().Set(pref::kNamePlayer, "Zoë \"Z\"");
  f.engine().prefs().Set(pref::kSoundSlider, 0.5f);
  f.engine().prefs().Set(pref::kFirstSoundSlider, true);  // past the settings' first run
  f.engine().LoadSceneNow("GameplayOffline");
  // The match needs some frames after the scene load before its status reads "Playing".
  f.Step(60);
  const std::string json = BuildReport(f.engine());
  // These are plain substring searches, so they also fix the report's spacing: one space after
  // each colon.
  EXPECT_NE(json.find("\"scene\": \"GameplayOffline\""), std::string::npos);
  EXPECT_NE(json.find("\"statusGame\": \"Playing\""), std::string::npos);
  EXPECT_NE(json.find("\"maxTime\": 48"), std::string::npos);
  EXPECT_NE(json.find("\"liveItemCount\": 24"), std::string::npos);
  EXPECT_NE(json.find("\"liveItemIds\": [0, 0, 1, 1,"), std::string::npos);
  EXPECT_NE(json.find("\"NamePlayer\": \"Zoë \\\"Z\\\"\""), std::string::npos);
  // 0.5 has an exact binary form, so the float prints without rounding digits.
  EXPECT_NE(json.find("\"SoundSlider\": 0.5"), std::string::npos);
  EXPECT_NE(json.find("\"Level\": 2"), std::string::npos);
}

// The match keys stay in the report without a match: the status turns into null and the item count
// into 0, so a reader need not test whether they exist.
TEST(Report, OutsideAMatchTheMatchFieldsAreNull) {
  rt::testing::EngineFixture f;
  scenes::RegisterAll(f.engine());
  f.engine().LoadSceneNow("Splash");
  f.Step();
  const std::string json = BuildReport(f.engine());
  EXPECT_NE(json.find("\"statusGame\": null"), std::string::npos);
  EXPECT_NE(json.find("\"liveItemCount\": 0"), std::string::npos);
}

}  // namespace
}  // namespace quorbit::app

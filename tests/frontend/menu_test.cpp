// The main menu: start sequence, first-run values, rate prompt, panels, store links, fades and
// the decorative heap.
#include "ads/ad_manager.h"
#include "ads/result_notice.h"
#include "frontend/build_settings.h"
#include "frontend/main_menu.h"
#include "frontend_fixture.h"
#include "match/object.h"
#include "platform/physics.h"
#include "platform/pref_keys.h"

namespace quorbit::testing {
namespace {

// The helpers here read the live menu, so a test must call Load("MainMenu") before using them.
class MenuTest : public FrontendTest {
 protected:
  MainMenu& Menu() { return *MainMenu::Instance.get(); }
  // Taking a pointer to member lets one helper read whichever label field the caller names. The
  // menu is looked up again on each call, so after a second Load the text comes from the new menu.
  std::string Label(rt::Ref<rt::Text> MainMenu::*field) { return (Menu().*field)->text; }
};

TEST_F(MenuTest, FreshDeviceWritesFirstRunValuesFillsTheLabelsAndAsksForAName) {
  // The clock is stopped first so that the scale of 1 checked below has to come from loading the
  // menu, not from a value left untouched.
  engine().SetTimeScale(0.0f);
  Load("MainMenu");
  ASSERT_NE(MainMenu::Instance.get(), nullptr);
  EXPECT_EQ(engine().time().timeScale, 1.0f);
  EXPECT_EQ(engine().time().targetFrameRate, 300);
  EXPECT_EQ(prefs().Get(pref::kSizeRoom), 2);
  EXPECT_EQ(prefs().Get(pref::kHint), 10);
  EXPECT_EQ(prefs().Get(pref::kExtraTime), 10);
  EXPECT_EQ(prefs().Get(pref::kElo), 1000);
  // This flag marks the first-run values as written. With it set, a later start leaves the stored
  // counts alone, which is also why a test that wants its own counts on a fresh device sets it
  // before loading.
  EXPECT_TRUE(prefs().IsSet(pref::kFirstElo));
  EXPECT_EQ(prefs().Get(pref::kLevel), 0);
  // The stored level counts from zero and the label from one: 0 reads "LEVEL 1", and 139 in the
  // next test reads "LEVEL 140".
  EXPECT_EQ(Label(&MainMenu::levelText), "LEVEL 1");
  EXPECT_EQ(Label(&MainMenu::hintText), "10");
  EXPECT_EQ(Label(&MainMenu::extraTimeText), "10");
  EXPECT_EQ(Label(&MainMenu::eloText), "1000");
  EXPECT_EQ(Label(&MainMenu::namePlayerText), "");
  EXPECT_TRUE(Object("PanelNamePlayer").activeSelf());
  EXPECT_FALSE(Object("PanelRateGame").activeSelf());
  EXPECT_FALSE(Object("PanelSetting").activeSelf());
  EXPECT_FALSE(Object("PanelMoreGame").activeSelf());
  // The notice registered itself when the menu showed it, then hid.
  EXPECT_FALSE(Object("PanelResultNotice").activeSelf());
  EXPECT_NE(ResultNotice::Instance.get(), nullptr);
}

TEST_F(MenuTest, ALaterMenuStartKeepsWhatPlayChangedAndShowsTheStoredName) {
  Load("MainMenu");
  prefs().Set(pref::kHint, 3);
  prefs().Set(pref::kElo, -8);
  prefs().Set(pref::kLevel, 139);
  prefs().Set(pref::kNamePlayer, "Ada");
  prefs().Set(pref::kFirstPlayername, true);
  // Only the scene is replaced here. The engine and its in-memory preferences stay, so this start
  // finds the first-run flag set by the first one and must not write 10 and 1000 over the 3 and
  // -8.
  Load("MainMenu");
  EXPECT_EQ(prefs().Get(pref::kHint), 3);
  EXPECT_EQ(Label(&MainMenu::hintText), "3");
  EXPECT_EQ(Label(&MainMenu::eloText), "-8");
  EXPECT_EQ(Label(&MainMenu::levelText), "LEVEL 140");
  EXPECT_EQ(Label(&MainMenu::namePlayerText), "Ada");
  EXPECT_FALSE(Object("PanelNamePlayer").activeSelf());
}

// One start of the menu: the match count and rating text stored beforehand, then whether the
// prompt appears and what count remains.
struct RateCase {
  int count;
  const char* rateGame;
  bool shown;
  int countAfter;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe a failing case, so it
// has to stay in the namespace of RateCase.
void PrintTo(const RateCase& c, std::ostream* os) {
  *os << "count " << c.count << ", RateGame \"" << c.rateGame << '"';
}

class RatePromptTest : public MenuTest, public ::testing::WithParamInterface<RateCase> {};

// The preferences must be set before Load, because the menu decides about the prompt as it starts.
// Showing the prompt resets the count to 0; a start that does not show it leaves the count as it
// was, so 99 with "OK" stays 99.
TEST_P(RatePromptTest, ShowsAfterMoreThanFiveMatchesUnlessRatedOrRefused) {
  const RateCase& c = GetParam();
  prefs().Set(pref::kCountRateGame, c.count);
  prefs().SetString("RateGame", c.rateGame);  // the raw stored text
  Load("MainMenu");
  EXPECT_EQ(Object("PanelRateGame").activeSelf(), c.shown);
  EXPECT_EQ(prefs().Get(pref::kCountRateGame), c.countAfter);
}

// Counts 5 and 6 pin the limit from both sides. The "yes" case shows that a stored text other than
// "OK" also holds the prompt back.
INSTANTIATE_TEST_SUITE_P(Counts, RatePromptTest,
                         ::testing::Values(RateCase{0, "", false, 0}, RateCase{5, "", false, 5}, RateCase{6, "", true, 0},
                                           RateCase{40, "", true, 0}, RateCase{6, "OK", false, 6},
                                           RateCase{99, "OK", false, 99}, RateCase{6, "yes", false, 6}));

TEST_F(MenuTest, RatePromptAnswers) {
  struct Answer {
    const char* button;
    bool rated;
    bool opensStore;
  };
  for (const Answer& a :
       {Answer{"RateLater", false, false}, Answer{"RateNever", true, false}, Answer{"RateNow", true, true}}) {
    SCOPED_TRACE(a.button);
    // The three answers share one engine, so the rating and the count that an earlier pass changed
    // are put back before the menu loads again.
    prefs().Set(pref::kRateGame, false);
    prefs().Set(pref::kCountRateGame, 6);
    Load("MainMenu");
    ASSERT_TRUE(Object("PanelRateGame").activeSelf());
    // Opened links and click sounds pile up over the passes, so the checks compare against these
    // starting values.
    const size_t urls = OpenedUrls().size();
    const int clicks = Clicks();
    Click(a.button);
    EXPECT_FALSE(Object("PanelRateGame").activeSelf());
    EXPECT_EQ(prefs().IsSet(pref::kRateGame), a.rated);
    EXPECT_EQ(OpenedUrls().size(), urls + (a.opensStore ? 1 : 0));
    if (a.opensStore) {
      EXPECT_EQ(OpenedUrls().back(), "market://details?id=" + std::string(build::kPackageId));
    }
    EXPECT_EQ(Clicks(), clicks + 1);
  }
  // "Later" brings it back after six more matches; a rating ends it for good.
  prefs().Set(pref::kCountRateGame, 6);
  // The last pass answered with RateNow, so the rating is still stored and a count of 6 no longer
  // opens the panel.
  Load("MainMenu");
  EXPECT_FALSE(Object("PanelRateGame").activeSelf());
}

TEST_F(MenuTest, PanelButtonsOpenTheirPanelsWithAClick) {
  Load("MainMenu");
  for (const auto& [button, panel] :
       {std::pair{"ButtonSetting", "PanelSetting"}, std::pair{"ButtonMoreGame", "PanelMoreGame"},
        std::pair{"ButtonNamePlayer", "PanelNamePlayer"}}) {
    SCOPED_TRACE(button);
    // The name panel is already open on a fresh device; closing it first makes the check after the
    // click prove something.
    Object(panel).SetActive(false);
    const int clicks = Clicks();
    Click(button);
    EXPECT_TRUE(Object(panel).activeSelf());
    EXPECT_EQ(Clicks(), clicks + 1);
  }
  // Panels close through their own close buttons.
  Click("PanelSettingClose");
  Click("PanelMoreGameClose");
  EXPECT_FALSE(Object("PanelSetting").activeSelf());
  EXPECT_FALSE(Object("PanelMoreGame").activeSelf());
}

TEST_F(MenuTest, TheTwentyMoreGamesEntriesOpenTheirStorePages) {
  Load("MainMenu");
  Click("ButtonMoreGame");
  for (int i = 0; i < build::kOtherGameCount; ++i) {
    Click("MoreGame" + std::to_string(i));
    EXPECT_EQ(OpenedUrls().back(), "market://details?id=" + std::string(build::kOtherGames[i].package));
    EXPECT_EQ(Object("MoreGame" + std::to_string(i) + "Name").GetComponent<rt::Text>()->text,
              std::string(build::kOtherGames[i].name));
  }
  EXPECT_EQ(OpenedUrls().size(), 20u);
  const int clicks = Clicks();
  // The valid indexes are 0 to 19, so these two lie just outside either end. They still sound a
  // click but open no page.
  Menu().LinkToGooglePlay(20);
  Menu().LinkToGooglePlay(-1);
  EXPECT_EQ(OpenedUrls().size(), 20u);
  EXPECT_EQ(Clicks(), clicks + 2);
}

TEST_F(MenuTest, TheSceneFadesInFromBlackOverTwoSeconds) {
  Load("MainMenu");
  rt::Image& fade = *Menu().bgTranstation;
  EXPECT_TRUE(fade.enabledImage);
  EXPECT_FLOAT_EQ(fade.color.a, 1.0f);
  EXPECT_FLOAT_EQ(fade.color.r, 0.0f);
  StepSeconds(1.0);
  EXPECT_NEAR(fade.color.a, 0.5f, 0.03f);
  // At 1.95 s the image must still be enabled; the next 0.1 s carries the fade past its two
  // seconds.
  StepSeconds(0.95);
  EXPECT_TRUE(fade.enabledImage);
  StepSeconds(0.1);
  EXPECT_FLOAT_EQ(fade.color.a, 0.0f);
  StepFrames(2);
  EXPECT_FALSE(fade.enabledImage);
}

TEST_F(MenuTest, PlayOfflineFadesOutForTwoSecondsThenLoadsTheLevel) {
  Load("MainMenu");
  // Both fades drive the same image, so the fade-out can be seen to start from alpha 0 only once
  // the fade-in has finished.
  StepSeconds(2.5);  // the fade-in is over
  const int clicks = Clicks();
  Click("ButtonPlayOffline");
  EXPECT_EQ(Clicks(), clicks + 1);
  rt::Image& fade = *Menu().bgTranstation;
  EXPECT_TRUE(fade.enabledImage);
  EXPECT_FLOAT_EQ(fade.color.a, 0.0f);
  StepSeconds(1.0);
  EXPECT_NEAR(fade.color.a, 0.5f, 0.03f);
  // The checks at 1.9 s and 2.1 s bracket the two-second fade: still the menu, then the level.
  StepSeconds(0.9);
  EXPECT_EQ(engine().sceneName(), "MainMenu");
  StepSeconds(0.2);
  EXPECT_EQ(engine().sceneName(), "GameplayOffline");
}

TEST_F(MenuTest, PlayOnlineLoadsTheOnlineSceneAndOtherIdsOnlyClick) {
  Load("MainMenu");
  const int clicks = Clicks();
  Menu().ButtonPlay(2);
  Menu().ButtonPlay(-1);
  EXPECT_EQ(Clicks(), clicks + 2);
  // This wait is longer than the two-second fade, so a load wrongly started by id 2 or -1 would
  // show up as a changed scene.
  StepSeconds(2.5);
  EXPECT_EQ(engine().sceneName(), "MainMenu");
  Click("ButtonPlayOnline");
  StepSeconds(2.2);
  EXPECT_EQ(engine().sceneName(), "GameplayOnline");
}

TEST_F(MenuTest, TheDecorativeHeapPoursEightyItemsThatCannotBePickedUp) {
  Load("MainMenu");
  StepSeconds(4.0);
  int items = 0;
  for (rt::Rigidbody* body : engine().FindAll<rt::Rigidbody>())
    if (body->gameObject().name().rfind("Item", 0) == 0) ++items;
  EXPECT_EQ(items, 80);
  // They have fallen onto the floor inside the walls.
  for (rt::Rigidbody* body : engine().FindAll<rt::Rigidbody>()) {
    const rt::Vec3 p = body->gameObject().position();
    EXPECT_GT(p.y, -1.0f);
    EXPECT_LT(p.y, 8.0f);
    EXPECT_LT(std::abs(p.x), 6.0f);
    EXPECT_LT(std::abs(p.z), 6.0f);
  }
  // A press on an item does nothing: the items dropped their item behaviour.
  EXPECT_EQ(engine().FindAll<quorbit::Object>().size(), 0u);
  rt::GameObject* item = nullptr;
  for (rt::Rigidbody* body : engine().FindAll<rt::Rigidbody>()) item = &body->gameObject();
  ASSERT_NE(item, nullptr);
  // The item's world position is projected to the screen so that the press lands where the camera
  // sees it.
  const rt::Vec3 screen = engine().mainCamera()->WorldToScreenPoint(item->position());
  const rt::Vec3 before = item->position();
  engine().input().MovePointer({screen.x, screen.y});
  engine().input().PressPointer();
  StepFrames(5);
  engine().input().ReleasePointer();
  StepFrames(5);
  EXPECT_TRUE(item->GetComponent<rt::Rigidbody>()->useGravity());
  // The half-unit margin leaves room for the heap to settle a little during these ten frames.
  EXPECT_LT(glm::length(item->position() - before), 0.5f);
}

}  // namespace
}  // namespace quorbit::testing

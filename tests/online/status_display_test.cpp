// The connection status line, the animated dots, the search timer and the ping label.
#include <gtest/gtest.h>

#include "online/online_fixture.h"
#include "online/show_ping.h"
#include "online/show_status_network.h"
#include "online/status_text.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"

namespace quorbit::testing {
namespace {

// The leading space in each expected string follows from the rule: the first letter is a capital
// too, so it also gets a space. The status line relies on the same form, as in " Peer Created ."
// below.
TEST(StatusText, PutsASpaceBeforeEveryCapital) {
  const struct {
    const char* state;
    const char* shown;
  } cases[] = {
      {"PeerCreated", " Peer Created"},
      {"ConnectingToMasterserver", " Connecting To Masterserver"},
      {"Joined", " Joined"},
      {"ConnectedToMaster", " Connected To Master"},
      {"Disconnected", " Disconnected"},
  };
  for (const auto& c : cases) EXPECT_EQ(online::StateText(c.state), c.shown) << c.state;
}

// The text behaves as floor(seconds * 3) modulo 4 groups of dots, so a full cycle lasts 4/3 s. At
// 1.0 s that gives 3 groups, at 1.34 s it wraps to none (4.02 becomes 4, then 0), and at 1.7 s it
// is back to one.
TEST(StatusText, DotsCycleEveryThirdOfASecond) {
  const struct {
    double seconds;
    const char* dots;
  } cases[] = {{0.0, ""}, {0.2, ""}, {0.4, " ."}, {0.7, " . ."}, {1.0, " . . ."}, {1.34, ""}, {1.7, " ."}};
  for (const auto& c : cases) EXPECT_EQ(online::ConnectingDots(c.seconds), c.dots) << c.seconds;
}

TEST(StatusText, SearchTimerShowsMinutesAndSeconds) {
  EXPECT_EQ(online::MinutesSeconds(7), "00:07");
  EXPECT_EQ(online::MinutesSeconds(75), "01:15");
  EXPECT_EQ(online::MinutesSeconds(90), "01:30");
  // Minutes do not roll over into hours: 6000 / 60 is 100, and the field widens past two digits.
  EXPECT_EQ(online::MinutesSeconds(6000), "100:00");
}

TEST(ShowStatusNetwork, ShowsTheStateWithDotsWhileOutsideARoom) {
  rt::testing::EngineFixture f;
  rt::GameObject& o = f.engine().CreateObject("Status");
  auto& label = o.AddComponent<rt::Text>();
  auto& status = o.AddComponent<ShowStatusNetwork>();
  status.statusNetworkText = &label;
  // 0.4 s after the scene loaded: one group of dots.
  f.Step(20, 0.02f);
  EXPECT_EQ(label.text, " Peer Created .");
  // 15 more steps of 0.02 s bring the total to 0.7 s, and 0.7 * 3 = 2.1 gives two groups.
  f.Step(15, 0.02f);  // 0.7 s
  EXPECT_EQ(label.text, " Peer Created . .");
  EXPECT_TRUE(status.enabled());
}

TEST(ShowStatusNetwork, HandsOverToTheSearchInTheFirstFrameInARoom) {
  TwoDevices d;
  Device& a = d.a();
  a.LoadOnlineScene();
  // Stops at the first frame that meets the condition. One more step before the checks below would
  // already replace the in-room text.
  ASSERT_TRUE(d.RunUntil([&] { return a.gm().statusGame == StatusGame::SearchingForPlayer; }));
  a.Use();
  ShowStatusNetwork* status = a.engine().FindAll<ShowStatusNetwork>().front();
  EXPECT_FALSE(status->enabled());
  // In that frame it still wrote the in-room state; from the next one the search text follows.
  EXPECT_EQ(status->statusNetworkText->text.rfind(" Joined", 0), 0u) << status->statusNetworkText->text;
  d.Step();
  // A search from position 0 alone matches only a prefix, so whatever follows the words may vary.
  EXPECT_EQ(status->statusNetworkText->text.rfind("SEARCHING FOR PLAYER", 0), 0u);
}

TEST(ShowPing, ShowsTheCurrentPing) {
  TwoDevices d;
  Device& a = d.a();
  a.LoadOnlineScene();
  ASSERT_TRUE(d.RunUntil([&] { return a.net().inRoom(); }));
  d.Step(30);
  a.Use();
  ShowPing* ping = a.engine().FindAll<ShowPing>().front();
  const rt::Text* label = ping->GetComponent<rt::Text>();
  // One last frame on A rewrites the label just before the ping is read for comparison.
  a.Step(TwoDevices::kFrame);
  EXPECT_EQ(label->text, "PING: " + std::to_string(a.net().ping()));
}

}  // namespace
}  // namespace quorbit::testing

// The timer's text, its last-seconds pulse and the soft tick, which follows the listener volume
// (the sound switch and the volume slider) like every other sound.
#include <gtest/gtest.h>

#include <string>

#include "match/match_fixture.h"
#include "match/timer_display.h"

namespace quorbit::testing {
namespace {

TEST(TimerText, WholeMinutesAndSeconds) {
  const std::pair<int, const char*> cases[] = {{0, "0:00"},   {9, "0:09"},   {59, "0:59"}, {60, "1:00"},
                                               {165, "2:45"}, {596, "9:56"}, {-3, "0:00"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(TimerDisplay::Format(seconds), text) << seconds;
}

class Timer : public MatchTest {
 protected:
  TimerDisplay& timer() { return *engine().FindAll<TimerDisplay>().at(0); }
  int Ticks(float minVolume = -1.0f) {
    int n = 0;
    for (const rt::PlayRecord& p : engine().audio().plays()) n += p.clip == "Tick" && p.volume > minVolume;
    return n;
  }
  std::vector<float> TickVolumes() {
    std::vector<float> v;
    for (const rt::PlayRecord& p : engine().audio().plays())
      if (p.clip == "Tick") v.push_back(p.volume);
    return v;
  }
};

TEST_F(Timer, ShowsTheSecondsLeftBesideTheBar) {
  LoadSettledLevel(0, 1.0f);  // level 1: 40 s
  EXPECT_EQ(timer().timeText->text, "0:39");
  gm().time = gm().maxTime - 75.2f;  // as after two extra-time boosts
  Step();
  EXPECT_EQ(timer().timeText->text, "1:16");
}

TEST_F(Timer, TheLastTenSecondsPulseAndTickOncePerSecond) {
  LoadSettledLevel(0, 1.0f);
  const rt::Color calm = timer().timeSlider->fillColor;
  gm().time = gm().maxTime - 12.5f;
  engine().audio().ClearPlays();
  StepSeconds(2.0f);
  EXPECT_EQ(Ticks(), 0);  // 12.5 s to 10.5 s left: quiet
  EXPECT_EQ(timer().timeSlider->fillColor.r, calm.r);
  StepSeconds(3.0f);  // 10.5 s to 7.5 s left: the 10, 9 and 8 marks
  EXPECT_EQ(Ticks(), 3);
  EXPECT_NE(timer().timeSlider->fillColor.r, calm.r);
  StepSeconds(8.0f);  // to the end of the level: ticks down to 1, then the level is over
  EXPECT_EQ(Ticks(), 10);
  EXPECT_EQ(gm().statusGame, StatusGame::End);
  EXPECT_EQ(timer().timeSlider->fillColor.r, calm.r);
}

TEST_F(Timer, TheTickFollowsTheVolumeAndTheSoundSwitch) {
  LoadSettledLevel(0, 1.0f);
  gm().time = gm().maxTime - 9.5f;
  engine().audio().ClearPlays();
  engine().audio().SetListenerVolume(0.5f);
  StepSeconds(1.0f);
  engine().audio().SetListenerVolume(0.0f);  // sound switched off
  StepSeconds(1.0f);
  const std::vector<float> volumes = TickVolumes();
  ASSERT_EQ(volumes.size(), 2u);
  EXPECT_GT(volumes[0], 0.0f);
  EXPECT_LE(volumes[0], 0.5f);
  EXPECT_EQ(volumes[1], 0.0f);
}

TEST_F(Timer, NoTickWhileThePauseStopsTheClock) {
  LoadSettledLevel(0, 1.0f);
  gm().time = gm().maxTime - 8.5f;
  engine().audio().ClearPlays();
  engine().time().timeScale = 0.0f;
  StepSeconds(3.0f);
  EXPECT_EQ(Ticks(), 0);
}

}  // namespace
}  // namespace quorbit::testing

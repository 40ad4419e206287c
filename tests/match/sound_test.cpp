// The sound manager: one for the run, clicks on its own source, sound copies that go away.
#include "frontend/sound_manager.h"
#include "match_fixture.h"
#include "scenes/common_objects.h"

namespace quorbit::testing {
namespace {

// Each test starts in a loaded level 0, from which the sound manager's instance is reached.
class SoundTest : public MatchTest {
 protected:
  void SetUp() override { LoadLevel(0); }
  SoundManager& sound() { return *SoundManager::Instance.get(); }
  // Counts the live root objects with this name; one already marked for destruction is left out,
  // though it may still be listed.
  int Copies(const std::string& name) {
    int n = 0;
    for (rt::GameObject* root : engine().Roots())
      if (root->name() == name && !root->destroyPending()) ++n;
    return n;
  }
};

TEST_F(SoundTest, OneManagerLastsThroughSceneLoads) {
  // Taken before the loads, so the comparison below shows that the same manager survived and was
  // not replaced by an equal one. The count then shows that no scene left a second one beside it.
  SoundManager* first = &sound();
  engine().LoadSceneNow("GameplayOffline");
  Step();
  engine().LoadSceneNow("MainMenu");
  Step();
  EXPECT_EQ(&sound(), first);
  EXPECT_EQ(engine().FindAll<SoundManager>().size(), 1u);
}

TEST_F(SoundTest, ClicksShareOneSourceSoANewOneRestartsIt) {
  engine().audio().ClearPlays();
  sound().PlayClickRight();
  sound().PlayClickRight();
  sound().PlayClickWrong();
  // The log keeps an entry for each start, so all three show up here even though the shared source
  // holds just the last clip.
  const auto& plays = engine().audio().plays();
  ASSERT_EQ(plays.size(), 3u);
  EXPECT_EQ(plays[0].clip, "ClickRight");
  EXPECT_EQ(plays[2].clip, "ClickWrong");
  const rt::AudioSource* own = sound().gameObject().GetComponent<rt::AudioSource>();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->clip, sound().clickWrong);  // the wrong sound replaced the click
  EXPECT_TRUE(own->isPlaying());
}

TEST_F(SoundTest, WinCopiesOverlapAndEachGoesAfterOneSecond) {
  engine().audio().ClearPlays();
  sound().PlaySoundWin();
  StepSeconds(0.5f);
  sound().PlaySoundWin();
  EXPECT_EQ(Copies("SoundWin"), 2);
  EXPECT_EQ(PlaysOf("Win"), 2);
  // The first copy is now 1.05 s old and gone, the second only 0.55 s old; the next half second
  // takes the second past its limit too.
  StepSeconds(0.55f);
  EXPECT_EQ(Copies("SoundWin"), 1);
  StepSeconds(0.5f);
  EXPECT_EQ(Copies("SoundWin"), 0);
}

TEST_F(SoundTest, WhileMutedClicksAndNewCopiesAreSilent) {
  sound().Mute();
  engine().audio().ClearPlays();
  sound().PlayClickRight();
  sound().PlaySoundCoin();
  sound().PlaySoundJump();
  sound().PlaySoundGunHit();
  EXPECT_TRUE(engine().audio().plays().empty());
  EXPECT_EQ(Copies("SoundCoin"), 1);  // the copy exists, muted, and still goes after 1 s
  sound().Normal();
  sound().PlayClickRight();
  sound().PlaySoundCoin();
  // Exactly one play each: the muted calls above were never logged, and unmuting does not replay
  // them.
  EXPECT_EQ(PlaysOf("ClickRight"), 1);
  EXPECT_EQ(PlaysOf("Coin"), 1);
  StepSeconds(1.1f);
  EXPECT_EQ(Copies("SoundCoin"), 0);
}

TEST_F(SoundTest, EveryClipIsMadeInMemoryAndShort) {
  // Staying under 1 s lets a clip finish before its copy is removed. The peak bounds rule out a
  // silent clip and samples beyond full scale.
  for (const char* name : {"ClickRight", "ClickWrong", "Win", "Jump", "GunHit", "Coin"}) {
    const auto clip = engine().audio().FindClip(name);
    ASSERT_NE(clip, nullptr) << name;
    EXPECT_GT(clip->length(), 0.03f) << name;
    EXPECT_LT(clip->length(), 1.0f) << name;
    float peak = 0.0f;
    for (const float s : clip->samples) peak = std::max(peak, std::abs(s));
    EXPECT_GT(peak, 0.1f) << name;
    EXPECT_LE(peak, 1.0f) << name;
  }
  EXPECT_LT(engine().audio().FindClip("ClickRight")->length(), 0.1f);
}

}  // namespace
}  // namespace quorbit::testing

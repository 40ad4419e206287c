// The window's frame budget in the real menu: while frames run long it leaves multisampling
// out, the player's chosen quality stays in the preferences and the settings say what is drawn;
// when there is room again the chosen look comes back. The frame cost comes from a hook, so the
// machine's own speed plays no part.
#include <gtest/gtest.h>

#include "desktop/frame_renderer.h"
#include "desktop/window_fixture.h"
#include "frontend/setting.h"
#include "platform/graphics.h"
#include "platform/pref_keys.h"
#include "scenes/scenes.h"

namespace quorbit::desktop::testing {
namespace {

class WindowFrameBudget : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    scenes::RegisterAll(*engine_);
    rt::Prefs& prefs = engine_->prefs();
    prefs.Set(pref::kFirstPlayername, true);
    prefs.Set(pref::kNamePlayer, "TESTER");
    prefs.Set(pref::kFirstQuality, true);
    prefs.Set(pref::kQuality, 3);
    engine_->LoadSceneNow("MainMenu");
    engine_->Step(1.0f / 60.0f);
    rt::GameObject* panel = engine_->FindObject("PanelSetting");
    ASSERT_NE(panel, nullptr);
    panel->SetActive(true);
  }

  std::string InUseLine() {
    for (Setting* s : engine_->FindAll<Setting>())
      if (s->qualityInUseText) return s->qualityInUseText->text;
    return "(no line)";
  }

  // Per-frame record of what was drawn and stored.
  struct Seen {
    int quality = -1;
    bool multisamplingOut = false;
    std::string line;
  };

  WindowStats Run(int frames, const std::function<double(const QualityInUse&, int frame)>& cost, std::vector<Seen>& seen) {
    WindowOptions o;
    o.width = 270;
    o.height = 480;
    o.frames = frames;
    o.frameTime = 1.0f / 60.0f;
    o.reuseStillFrames = false;  // every frame drawn, so every frame is judged
    int frame = 0;
    o.beforeFrame = [&](int f) {
      frame = f;
      seen.push_back({engine_->prefs().Get(pref::kQuality), engine_->graphics().antiAliasingLeftOut, InUseLine()});
    };
    o.frameCost = [&](const QualityInUse& q) { return cost(q, frame); };
    WindowStats stats;
    o.stats = &stats;
    const std::optional<int> rc = RunWindow(*engine_, o);
    EXPECT_TRUE(rc.has_value() && *rc == 0);
    return stats;
  }
};

TEST_F(WindowFrameBudget, LeavesMultisamplingOutWhileSlowAndKeepsTheChosenQuality) {
  std::vector<Seen> seen;
  // Multisampling triples the frame; with it the frame is twice the 60 Hz budget.
  const WindowStats stats = Run(
      150, [](const QualityInUse& q, int) { return q.multisamplingDropped ? 0.010 : 0.030; }, seen);
  EXPECT_EQ(stats.droppedParts, 1);
  EXPECT_EQ(stats.samples, 0);
  EXPECT_TRUE(engine_->graphics().antiAliasingLeftOut);
  EXPECT_FALSE(engine_->graphics().effectsLeftOut);
  // The choice is untouched: stored, and what the settings applied to the engine.
  EXPECT_EQ(engine_->prefs().Get(pref::kQuality), 3);
  EXPECT_EQ(engine_->graphics().antiAliasing, 4);
  for (const Seen& s : seen) ASSERT_EQ(s.quality, 3);
  EXPECT_EQ(seen[5].line, "IN USE: ULTRA");
  EXPECT_EQ(seen.back().line, "IN USE: ULTRA WITHOUT AA");
}

TEST_F(WindowFrameBudget, BringsTheChosenLookBackWhenThereIsRoom) {
  std::vector<Seen> seen;
  // Slow for the first 100 frames (a pour), then the frame gets cheap (the heap settles).
  const WindowStats stats = Run(
      260,
      [](const QualityInUse& q, int frame) {
        const double rest = frame < 100 ? 0.010 : 0.002;
        return q.multisamplingDropped ? rest : rest * 3.0;
      },
      seen);
  EXPECT_EQ(stats.mostDroppedParts, 1);
  EXPECT_EQ(stats.droppedParts, 0);
  EXPECT_EQ(stats.samples, 4);
  EXPECT_FALSE(engine_->graphics().antiAliasingLeftOut);
  bool wasOut = false;
  for (const Seen& s : seen) {
    ASSERT_EQ(s.quality, 3);
    wasOut = wasOut || s.multisamplingOut;
  }
  EXPECT_TRUE(wasOut);
  EXPECT_EQ(seen.back().line, "IN USE: ULTRA");
}

TEST_F(WindowFrameBudget, StepsDownMultisamplingThenEffectsThenShadows) {
  std::vector<Seen> seen;
  std::vector<int> order;
  // Every part is dear and the bare frame too: everything goes, in the ladder's order.
  const WindowStats stats = Run(
      200,
      [&](const QualityInUse& q, int) {
        if (order.empty() || order.back() != q.dropped) order.push_back(q.dropped);
        return 0.020 + (q.multisamplingDropped ? 0 : 0.01) + (q.postEffectsDropped ? 0 : 0.01) +
               (q.shadowsDropped ? 0 : 0.01);
      },
      seen);
  EXPECT_EQ(stats.droppedParts, 3);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(engine_->graphics().effectsLeftOut);
  EXPECT_TRUE(engine_->graphics().shadowsLeftOut);
  EXPECT_EQ(engine_->prefs().Get(pref::kQuality), 3);
  EXPECT_EQ(seen.back().line, "IN USE: ULTRA WITHOUT AA, EFFECTS, SHADOWS");
}

}  // namespace
}  // namespace quorbit::desktop::testing

#pragma once
// A headless engine with every scene registered and helpers to reach the offline level's
// controller, side, table and items, and to drive them through the real pointer path.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "match/game_manager.h"
#include "match/object.h"
#include "match/player.h"
#include "platform/audio.h"
#include "platform/prefs.h"
#include "scenes/scenes.h"
#include "support/engine_fixture.h"

namespace quorbit::testing {

class MatchTest : public ::testing::Test, public rt::testing::EngineFixture {
 protected:
  MatchTest() { scenes::RegisterAll(engine()); }

  rt::Prefs& prefs() { return engine().prefs(); }
  GameManager& gm() { return *GameManager::Instance.get(); }
  Player& side() { return *gm().mainPlayer.get(); }
  rt::Camera& camera() { return *gm().mainCamera.get(); }

  /// Loads the offline level `level` and runs its first frame (the pour starts).
  void LoadLevel(int level) {
    prefs().SetInt("Level", level);
    engine().LoadSceneNow("GameplayOffline");
    Step();
  }
  /// Loads a level and lets the whole heap pour and settle for `seconds`.
  void LoadSettledLevel(int level, float seconds = 4.0f) {
    LoadLevel(level);
    StepSeconds(seconds);
  }
  void StepSeconds(float seconds) { Step(static_cast<int>(seconds / kFrame + 0.5f)); }

  /// Live items, in the engine's order.
  std::vector<Object*> Items() {
    std::vector<Object*> out;
    for (Object* o : engine().FindAll<Object>())
      if (!o->gameObject().destroyPending()) out.push_back(o);
    return out;
  }
  /// The items carrying `id`.
  std::vector<Object*> ItemsWithId(int id) {
    std::vector<Object*> out;
    for (Object* o : Items())
      if (o->id == id) out.push_back(o);
    return out;
  }
  /// Where the camera shows a world point.
  rt::Vec2 ScreenOf(const rt::Vec3& world) {
    const rt::Vec3 s = camera().WorldToScreenPoint(world);
    return {s.x, s.y};
  }
  /// A screen point where a press reaches `item` (its centre, or a little beside it).
  bool PressPointOf(const Object& item, rt::Vec2& out);
  /// The screen point between the two slot anchors: over the table.
  rt::Vec2 TablePoint() {
    return ScreenOf(0.5f * (side().SlotAnchor(0)->position() + side().SlotAnchor(1)->position()));
  }
  /// A screen point over the middle of the heap.
  rt::Vec2 HeapPoint() { return {360.0f, 940.0f}; }

  /// Presses `item` through the pointer; true when it is held afterwards.
  bool Grab(Object& item);
  /// Moves the held pointer to `screen` and waits until `item` hovers there (bounded).
  void DragTo(Object& item, rt::Vec2 screen);
  /// Grabs `item`, drags it over the table and releases it there.
  bool PlaceByPointer(Object& item);
  /// A visible item (not in a slot) for which `accept` holds, or nullptr.
  Object* VisibleItem(const std::function<bool(const Object&)>& accept = {});
  /// Runs frames until the first slot's item has arrived at its anchor (bounded).
  void WaitForArrival(const Object& item, int slot);

  /// Plays recorded since the last ClearPlays with this clip name.
  int PlaysOf(const std::string& clip) {
    int n = 0;
    for (const auto& p : engine().audio().plays())
      if (p.clip == clip) ++n;
    return n;
  }
};

}  // namespace quorbit::testing

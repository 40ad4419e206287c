#pragma once
// The built-in player. It plays an offline level or an online match through the pointer only,
// as a person would (online it leaves alone what the opponent holds or has on a table):
// it looks at where the camera shows the items, presses one, drags it to the table, releases it
// there, and then looks for the partner of what lies in the first slot. A partner hidden under
// other items is dug out: a press where it should be drags whatever lies on top, and that item
// is dropped elsewhere on the heap. It never calls game operations and never moves items.
#include <cstdio>
#include <string>

#include "platform/engine.h"

namespace quorbit {
class GameManager;
class Object;
}  // namespace quorbit

namespace quorbit::app {

class AutoPlayer : public rt::Component {
 public:
  bool useHints = false;       ///< press the hint button whenever the table is empty and hints remain
  int levels = 1;              ///< levels to decide; then the run is asked to end
  std::FILE* trace = nullptr;  ///< when set, one line per decision (for looking into a run)

  /// Looks, decides and drives the pointer for this frame.
  void Update() override;

  /// True once `levels` levels were decided.
  [[nodiscard]] bool finished() const { return finished_; }
  /// Levels decided and won so far.
  [[nodiscard]] int levelsDecided() const { return levelsDecided_; }
  [[nodiscard]] int levelsWon() const { return levelsWon_; }

 private:
  enum class Phase { Idle, Pressed, Carrying, Released, ClickRelease };

  void StartLevel(GameManager& gm);
  void Play(GameManager& gm);
  void Choose(GameManager& gm);
  void AfterPress(GameManager& gm);
  void Carry(GameManager& gm);
  void HandleEnd(GameManager& gm);
  void PressAt(rt::Vec2 point);
  void ClickButton(const rt::GameObject* buttonObject);
  void MovePointerToward(rt::Vec2 target);
  [[nodiscard]] rt::Vec2 TablePoint(const GameManager& gm) const;
  [[nodiscard]] rt::Vec2 DumpPoint(rt::Vec2 awayFrom) const;
  [[nodiscard]] Object* HeldItem() const;
  [[nodiscard]] bool Holds(const Object& item) const;
  void Trace(const std::string& line) const;
  void TraceItems(const GameManager& gm) const;

  rt::Ref<GameManager> game_;
  bool online_ = false;  // the match is online: the other side's items move and are held too
  Phase phase_ = Phase::Idle;
  int wait_ = 0;
  rt::Vec2 pointer_{0.0f};
  rt::Vec2 destination_{0.0f};
  bool toTable_ = false;
  int carryFrames_ = 0;
  rt::Ref<Object> held_;
  int wantedId_ = -1;  // the id being looked for (-1: any)
  int digs_ = 0;       // presses that found something on top of the wanted partner
  int misses_ = 0;     // presses that caught nothing
  int hintCooldown_ = 0;
  int hintWaitFrames_ = 0;        // frames spent waiting for the hint's own presses to end
  int idleTraceFrames_ = 0;       // frames until the next item listing while nothing can be taken
  bool discard_ = false;          // the next press takes the slot item back to the heap
  bool tableCompleting_ = false;  // traced when it changes
  bool endCounted_ = false;
  bool finished_ = false;
  int levelsDecided_ = 0;
  int levelsWon_ = 0;
};

}  // namespace quorbit::app

#include "autoplay.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "autoplay_vision.h"
#include "match/game_manager.h"
#include "match/object.h"
#include "match/player.h"
#include "online/object_online.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace quorbit::app {

namespace {
constexpr float kPointerStep = 70.0f;     // pixels per frame while dragging
constexpr float kSettledDistance = 0.5f;  // a held item this close to the pointer hovers there
constexpr float kSettledSpeed = 2.0f;     // ... once it moves slower than this (m/s)
constexpr int kMaxCarryFrames = 150;      // give up waiting for a busy table after this
constexpr int kMaxDigs = 8;               // then take the slot item back and try another pair
constexpr int kHintCooldownFrames = 180;
constexpr int kMaxHintWaitFrames = 120;  // a hold that never ends does not stop the player

rt::Button* FirstButtonIn(const rt::GameObject* o) {
  if (!o) return nullptr;
  auto buttons = o->GetComponentsInChildren<rt::Button>();
  return buttons.empty() ? nullptr : buttons.front();
}
}  // namespace

void AutoPlayer::Trace(const std::string& line) const {
  if (!trace) return;
  const auto& t = engine().time();
  std::fprintf(trace, "[autoplay %.2f] %s\n", t.timeSinceLevelLoad, line.c_str());
}

void AutoPlayer::TraceItems(const GameManager& gm) const {
  // Where every remaining item is, as this device sees it: a stalled endgame shows here.
  for (const Object* o : engine().FindAll<Object>()) {
    if (o->gameObject().destroyPending()) continue;
    const Player* on = o->player.get();
    const char* side = !on ? "none" : on == gm.player1.get() ? "player1" : on == gm.player2.get() ? "player2" : "?";
    const char* slot = on && on->object1.get() == o ? " slot1" : on && on->object2.get() == o ? " slot2" : "";
    const rt::Vec3 p = o->gameObject().position();
    Trace("  item id " + std::to_string(o->id) + " side " + side + slot + (o->isHandle ? " handle" : "") +
          (o->isLockedOnTable ? " locked" : "") + (online_ && online::HeldBySomeSide(*o) ? " held" : "") +
          (online_ && online::HeldHere(*o) ? " held-here" : "") + " at " + std::to_string(p.x) + " " +
          std::to_string(p.y) + " " + std::to_string(p.z));
  }
}

void AutoPlayer::PressAt(rt::Vec2 point) {
  Trace("press at " + std::to_string(int(point.x)) + "," + std::to_string(int(point.y)));
  rt::Input& input = engine().input();
  pointer_ = point;
  input.MovePointer(point);
  input.PressPointer();
  phase_ = Phase::Pressed;
}

void AutoPlayer::ClickButton(const rt::GameObject* buttonObject) {
  if (!buttonObject || !buttonObject->activeInHierarchy()) return;
  PressAt(CenterOf(*buttonObject));
  phase_ = Phase::ClickRelease;
}

void AutoPlayer::MovePointerToward(rt::Vec2 target) {
  const rt::Vec2 d = target - pointer_;
  const float len = glm::length(d);
  pointer_ = len <= kPointerStep ? target : pointer_ + d / len * kPointerStep;
  engine().input().MovePointer(pointer_);
}

rt::Vec2 AutoPlayer::TablePoint(const GameManager& gm) const {
  const Player* side = gm.mainPlayer.get();
  const rt::Camera* camera = gm.mainCamera.get();
  if (!side || !camera) return pointer_;
  const rt::GameObject* a = side->SlotAnchor(0);
  const rt::GameObject* b = side->SlotAnchor(1);
  if (!a || !b) return pointer_;
  return ScreenPoint(*camera, 0.5f * (a->position() + b->position()));
}

rt::Vec2 AutoPlayer::DumpPoint(rt::Vec2 awayFrom) const {
  // High on the screen is over the middle of the heap for a held item, on the other side from
  // where the digging happens.
  const rt::PixelRect c = rt::CanvasRect(engine().screen());
  const float x = awayFrom.x < c.x + 0.5f * c.w ? 0.72f : 0.28f;
  return {c.x + x * c.w, c.y + 0.74f * c.h};
}

bool AutoPlayer::Holds(const Object& item) const {
  // Online the opponent's items are held too; ours is the one our own press holds.
  if (online_) return online::HeldHere(item);
  return item.isHandle;
}

Object* AutoPlayer::HeldItem() const {
  for (Object* o : engine().FindAll<Object>())
    if (Holds(*o) && !o->gameObject().destroyPending()) return o;
  return nullptr;
}

void AutoPlayer::StartLevel(GameManager& gm) {
  game_ = &gm;
  online_ = gm.statusNetwork == StatusNetwork::Online;
  phase_ = Phase::Idle;
  wait_ = 3;
  held_ = nullptr;
  wantedId_ = -1;
  digs_ = misses_ = 0;
  hintCooldown_ = hintWaitFrames_ = 0;
  endCounted_ = false;
  pointer_ = engine().input().pointerPosition();
}

void AutoPlayer::Update() {
  if (finished_) return;
  GameManager* gm = GameManager::Instance.get();
  if (!gm) return;
  if (game_.get() != gm) StartLevel(*gm);
  if (hintCooldown_ > 0) --hintCooldown_;
  if (phase_ == Phase::ClickRelease) {
    engine().input().ReleasePointer();
    phase_ = Phase::Idle;
    wait_ = 2;
    return;
  }
  if (wait_ > 0) {
    --wait_;
    return;
  }
  if (gm->statusGame == StatusGame::End) {
    if (phase_ == Phase::Carrying || phase_ == Phase::Pressed) engine().input().ReleasePointer();
    if (phase_ != Phase::Idle) {
      phase_ = Phase::Idle;
      return;
    }
    HandleEnd(*gm);
    return;
  }
  if (gm->statusGame == StatusGame::Playing) Play(*gm);
}

void AutoPlayer::Play(GameManager& gm) {
  if (trace) {
    const Player* side = gm.mainPlayer.get();
    const bool completing = side && side->object2.get() != nullptr;
    if (completing != tableCompleting_) Trace(completing ? "table completing" : "table free");
    tableCompleting_ = completing;
  }
  switch (phase_) {
    case Phase::Idle: Choose(gm); break;
    case Phase::Pressed: AfterPress(gm); break;
    case Phase::Carrying: Carry(gm); break;
    case Phase::Released:
      phase_ = Phase::Idle;
      wait_ = 1;
      break;
    case Phase::ClickRelease: break;
  }
}

void AutoPlayer::Choose(GameManager& gm) {
  Player* side = gm.mainPlayer.get();
  const rt::Camera* camera = gm.mainCamera.get();
  if (!side || !camera) return;
  // A hint plays its pair through presses of its own, for a few frames after its button: an
  // item held here now is the hint's, and a press of ours would take it for our own.
  if ((side->hintPlaying || HeldItem()) && hintWaitFrames_ < kMaxHintWaitFrames) {
    ++hintWaitFrames_;
    return;
  }
  hintWaitFrames_ = 0;
  const Object* slot1 = side->object1.get();
  const bool completing = side->object2.get() != nullptr;

  if (useHints && !slot1 && !completing && gm.numberHint > 0 && side->isStartHint && hintCooldown_ == 0) {
    if (const rt::Button* hint = gm.hintButton.get()) {
      hintCooldown_ = kHintCooldownFrames;
      ClickButton(&hint->gameObject());
      wait_ = 0;
      return;
    }
  }

  // Offline, with an item in the first slot only its partner will do: only the items of its id
  // are looked at (most of what a big heap's play costs is looking at the others).
  const bool partnerOnly = !online_ && slot1 && !completing;
  std::vector<Sighting> seen = LookAtItems(engine(), *camera, partnerOnly ? slot1->id : -1);
  std::erase_if(seen, [&](const Sighting& s) {
    if (s.item == slot1 || s.item->isLockedOnTable || s.item->isHandle) return true;
    // Online: nothing the opponent holds, and nothing in a slot of either table (an item let
    // go over a completing table hangs there with a side set, but lies in no slot: it is free).
    const Player* on = s.item->player.get();
    const bool inSlot = on && (on->object1.get() == s.item || on->object2.get() == s.item);
    return online_ && (inSlot || online::HeldBySomeSide(*s.item));
  });
  if (seen.empty() && !partnerOnly) {
    if (trace && --idleTraceFrames_ <= 0) {
      idleTraceFrames_ = 300;
      Trace("nothing to take; the items:");
      TraceItems(gm);
    }
    // Online, the last pair can lie split across both tables: nothing is left on the heap, and
    // the partner of our slot item is the opponent's slot item. Take it (a press may take the
    // item in the opponent's first slot); otherwise neither side could ever finish.
    const Player* other = online_ ? (side == gm.player1.get() ? gm.player2.get() : gm.player1.get()) : nullptr;
    const Object* theirs = other ? other->object1.get() : nullptr;
    if (slot1 && !completing && theirs && theirs->id == slot1->id && !other->object2 && !online::HeldBySomeSide(*theirs)) {
      for (const Sighting& s : LookAtItems(engine(), *camera))
        if (s.item == theirs && s.visible) {
          Trace("the last partner of id " + std::to_string(slot1->id) + " lies on the opponent's table: taking it");
          PressAt(s.pressAt);
          return;
        }
    }
    wait_ = 5;
    return;
  }

  // With an item in the first slot, only its partner will do.
  wantedId_ = (slot1 && !completing) ? slot1->id : -1;
  if (wantedId_ >= 0) {
    const Sighting* partner = nullptr;
    for (const Sighting& s : seen)
      if (s.item->id == wantedId_ && (!partner || (s.visible && !partner->visible))) partner = &s;
    if (partner && partner->visible) {
      Trace("partner of slot id " + std::to_string(wantedId_) + " is visible");
      PressAt(partner->pressAt);
      return;
    }
    if (partner && digs_ < kMaxDigs) {
      // Press where the partner lies: whatever is on top of it comes up and is moved away.
      ++digs_;
      if (trace) {
        const rt::Vec3 w = partner->item->gameObject().position();
        const auto hit = engine().physics().Raycast(camera->ScreenPointToRay(partner->center), false);
        Trace("partner of slot id " + std::to_string(wantedId_) + " at " + std::to_string(w.x) + " " +
              std::to_string(w.y) + " " + std::to_string(w.z) + " is hidden by " +
              (hit && hit->collider ? hit->collider->gameObject().name() : std::string("nothing")) + ": dig " +
              std::to_string(digs_));
      }
      PressAt(partner->center);
      return;
    }
    // The partner cannot be reached from here: take the slot item back and start over.
    const std::vector<Sighting> all = LookAtItems(engine(), *camera);
    const auto own = std::find_if(all.begin(), all.end(),
                                  [&](const Sighting& s) { return s.item == slot1 && s.visible; });
    if (own != all.end()) {
      digs_ = 0;
      discard_ = true;
      Trace("giving up on id " + std::to_string(wantedId_) + ": taking it off the table");
      PressAt(own->pressAt);
      return;
    }
    Trace("id " + std::to_string(wantedId_) + ": no partner seen and the slot item is hidden");
    wait_ = 10;
    return;
  }

  // An empty (or completing) table: the nearest visible item whose partner shows too, or
  // else the nearest visible item.
  const Sighting* best = nullptr;
  bool bestPaired = false;
  for (const Sighting& s : seen) {
    if (!s.visible) continue;
    bool paired = false;
    for (const Sighting& t : seen)
      if (&t != &s && t.item->id == s.item->id && t.visible) paired = true;
    if (!best || (paired && !bestPaired) || (paired == bestPaired && s.depth < best->depth)) {
      best = &s;
      bestPaired = paired;
    }
  }
  if (!best) {
    Trace("nothing visible");
    wait_ = 5;
    return;
  }
  Trace("new pair: id " + std::to_string(best->item->id) + (bestPaired ? " (both visible)" : ""));
  PressAt(best->pressAt);
}

void AutoPlayer::AfterPress(GameManager& gm) {
  Object* held = HeldItem();
  if (!held) {
    discard_ = false;
    // The press caught nothing (the item moved away); let go and look again.
    engine().input().ReleasePointer();
    phase_ = Phase::Released;
    ++misses_;
    Trace("press caught nothing");
    wait_ = misses_ > 3 ? 6 : 1;
    return;
  }
  misses_ = 0;
  held_ = held;
  const Player* side = gm.mainPlayer.get();
  const Object* slot1 = side ? side->object1.get() : nullptr;
  const bool fits = !discard_ && (!slot1 || slot1->id == held->id);
  discard_ = false;
  toTable_ = fits;
  if (fits) digs_ = 0;
  destination_ = fits ? TablePoint(gm) : DumpPoint(pointer_);
  const ObjectOnline* heldOnline = online_ ? held->GetComponent<ObjectOnline>() : nullptr;
  const bool lagging = heldOnline && !engine().network().isMasterClient() && !heldOnline->predicting() &&
                       !heldOnline->granted();
  Trace("holding id " + std::to_string(held->id) + (fits ? ": to the table" : ": out of the way") +
        (lagging ? " (waiting for its answer)" : ""));
  carryFrames_ = 0;
  phase_ = Phase::Carrying;
}

void AutoPlayer::Carry(GameManager& gm) {
  Object* held = held_.get();
  if (!held || !Holds(*held)) {
    engine().input().ReleasePointer();
    phase_ = Phase::Released;
    return;
  }
  ++carryFrames_;
  MovePointerToward(destination_);
  if (glm::length(destination_ - pointer_) > 0.5f) return;
  if (!toTable_) {
    // Out of the way: let go once the item hovers near the pointer, not in full flight (a
    // release keeps its sideways speed).
    const rt::Rigidbody* body = held->rigidbody.get();
    const bool slow = body && glm::length(body->velocity()) < kSettledSpeed;
    const bool near = glm::length(held->gameObject().position() - held->posMouseWorld) < kSettledDistance;
    if (!(near && slow) && carryFrames_ < 60) return;
  }
  if (toTable_) {
    // Wait over the table while a pair completes: a release then would leave the item hanging.
    const Player* side = gm.mainPlayer.get();
    const Object* slot1 = side ? side->object1.get() : nullptr;
    const bool busy = side && side->object2.get() != nullptr;
    const bool stillFits = !slot1 || slot1->id == held->id;
    if (busy && carryFrames_ < kMaxCarryFrames) return;
    if (busy || !stillFits) {
      toTable_ = false;
      destination_ = DumpPoint(pointer_);
      return;
    }
  }
  Trace(std::string("release ") + (toTable_ ? "over the table" : "over the heap"));
  engine().input().ReleasePointer();
  phase_ = Phase::Released;
}

void AutoPlayer::HandleEnd(GameManager& gm) {
  if (gm.onceTimeEndGame) return;  // the end handling has not run yet
  if (online_) {
    // The match is decided; stay on the result screen, in the room, until the run's time is
    // up (leaving at once would hand the opponent a win by departure before the last score
    // echo reaches it).
    if (!endCounted_) {
      endCounted_ = true;
      ++levelsDecided_;
      if (gm.isWin) ++levelsWon_;
      finished_ = true;
    }
    return;
  }
  if (!endCounted_) {
    endCounted_ = true;
    ++levelsDecided_;
    if (gm.isWin) ++levelsWon_;
    if (levelsDecided_ >= levels) {
      finished_ = true;
      engine().RequestQuit();
      return;
    }
    wait_ = 20;
    return;
  }
  if (const rt::GameObject* offer = gm.continuePanel.get(); offer && offer->activeInHierarchy()) {
    if (const rt::GameObject* no = offer->Find("NoThanksButton")) ClickButton(no);
    wait_ = 10;
    return;
  }
  if (const rt::GameObject* result = gm.resultPanel.get(); result && result->activeInHierarchy()) {
    const rt::GameObject* next = result->child(6);
    const rt::GameObject* retry = result->child(7);
    const rt::GameObject* group = next && next->activeSelf() ? next : retry;
    if (const rt::Button* button = FirstButtonIn(group)) ClickButton(&button->gameObject());
    wait_ = 10;
  }
}

}  // namespace quorbit::app

#include "online/object_online.h"

#include <algorithm>
#include <cmath>

#include "match/game_manager.h"
#include "match/object.h"
#include "match/player.h"
#include "match/pointer.h"
#include "online/online_access.h"
#include "online/seen_score.h"
#include "platform/physics.h"

namespace quorbit {

namespace {
constexpr const char* kSyncPositionAndRotation = "SyncPositionAndRotation";
constexpr const char* kHandleMouseDownOnline = "HandleMouseDownOnline";
constexpr const char* kSyncPosMouseWorld = "SyncPosMouseWorld";
constexpr const char* kHandleMouseUpOnline = "HandleMouseUpOnline";
constexpr const char* kCreateVFXDestroy = "CreateVFXDestroy";
constexpr const char* kHandleDestroy = "HandleDestroy";

bool AllFinite(std::initializer_list<float> values) {
  return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}
}  // namespace

Object* ObjectOnline::item() const { return GetComponent<Object>(); }

int32_t ObjectOnline::viewId() const { return online::ViewIdOf(this); }

bool ObjectOnline::MatchesView(const rt::RpcArgs& args) const {
  const auto id = rt::ArgInt(args, 0);
  return id && *id == viewId() && *id > 0;
}

bool ObjectOnline::IsRequestFromOtherDevice(const rt::RpcInfo& info) const {
  rt::Network& net = engine().network();
  return net.isMasterClient() && info.senderId != net.localPlayerId();
}

void ObjectOnline::Awake() {
  rt::NetworkView* view = online::ViewOf(*this);
  if (!view) return;
  const rt::Ref<ObjectOnline> self(this);
  view->RegisterRpc(kSyncPositionAndRotation, [self](const rt::RpcArgs& a, const rt::RpcInfo&) {
    if (ObjectOnline* s = self.get()) s->SyncPositionAndRotation(a);
  });
  view->RegisterRpc(kHandleMouseDownOnline, [self](const rt::RpcArgs& a, const rt::RpcInfo& i) {
    if (ObjectOnline* s = self.get()) s->HandleMouseDownOnline(a, i);
  });
  view->RegisterRpc(kSyncPosMouseWorld, [self](const rt::RpcArgs& a, const rt::RpcInfo&) {
    if (ObjectOnline* s = self.get()) s->SyncPosMouseWorld(a);
  });
  view->RegisterRpc(kHandleMouseUpOnline, [self](const rt::RpcArgs& a, const rt::RpcInfo& i) {
    if (ObjectOnline* s = self.get()) s->HandleMouseUpOnline(a, i);
  });
  view->RegisterRpc(kCreateVFXDestroy, [self](const rt::RpcArgs& a, const rt::RpcInfo&) {
    if (ObjectOnline* s = self.get()) s->CreateVFXDestroy(a);
  });
  view->RegisterRpc(kHandleDestroy, [self](const rt::RpcArgs& a, const rt::RpcInfo& i) {
    if (ObjectOnline* s = self.get()) s->HandleDestroy(a, i);
  });
}

// --- senders ---------------------------------------------------------------------------------

void ObjectOnline::SyncPositionAndRotation_RPC() {
  rt::NetworkView* view = online::ViewOf(*this);
  if (!view) return;
  const rt::Vec3 p = gameObject().position();
  const rt::Quat q = gameObject().rotation();
  view->Rpc(kSyncPositionAndRotation, rt::RpcTarget::All, {viewId(), p.x, p.y, p.z, q.x, q.y, q.z, q.w});
}

void ObjectOnline::HandleMouseDownOnline_RPC(int32_t playerViewId) {
  rt::NetworkView* view = online::ViewOf(*this);
  GameManager* gm = GameManager::Instance.get();
  if (!view || !gm || !item()) return;
  // The other side holds it in the master client's order: this press does not happen. Its
  // click, spin and scale routine have already run; none of them changes what the match decides.
  if (holderViewId != 0 && holderViewId != playerViewId) return;
  // Not again while an unanswered press's release over a table waits for its answer (what it
  // placed depends on it). An item let go onto the heap can be picked up again at once: the
  // master client answers every press, in order, so each answer is known to belong to this
  // press or to an earlier one.
  if (!online::IsMaster(engine()) &&
      std::find(answersOwed_.begin(), answersOwed_.end(), ReleaseShown::Other) != answersOwed_.end())
    return;
  localHold = true;
  const int64_t pressedAt = engine().network().sharedTimeMicros();
  if (online::IsMaster(engine())) {
    view->RpcAt(kHandleMouseDownOnline, rt::RpcTarget::All, {viewId(), playerViewId}, pressedAt);
    return;
  }
  // A new press needs a new grant (a hold still shown here may be one whose release is on its way).
  granted_ = false;
  answered_ = false;
  releaseOwed_ = true;
  pressMadeAt_ = pressedAt;
  pressSentAt_ = engine().time().timeSinceLevelLoad;
  answersOwed_.push_back(ReleaseShown::NotYet);
  view->RpcAt(kHandleMouseDownOnline, rt::RpcTarget::MasterClient, {viewId(), playerViewId}, pressedAt);
  // Behind the press, so the master client has a drag target as soon as it grants it.
  SyncPosMouseWorld_RPC(PointerWorldPosition(engine(), *gm, gameObject().position()));
  if (Player* side = online::PlayerOfView(engine(), playerViewId); side && side == gm->mainPlayer.get() && !granted_)
    PredictPress(*side);
}

void ObjectOnline::SyncPosMouseWorld_RPC(const rt::Vec3& position) {
  if (rt::NetworkView* view = online::ViewOf(*this))
    view->RpcUnreliable(kSyncPosMouseWorld, rt::RpcTarget::MasterClient, {viewId(), position.x, position.y, position.z});
}

void ObjectOnline::HandleMouseUpOnline_RPC(int32_t playerViewId, bool isTrigger) {
  rt::NetworkView* view = online::ViewOf(*this);
  if (!view || !localHold) return;
  localHold = false;
  if (online::IsMaster(engine())) {
    view->Rpc(kHandleMouseUpOnline, rt::RpcTarget::All, {viewId(), playerViewId, isTrigger});
    return;
  }
  // The release shows at once: a granted hold ends only by this side's own release, onto the
  // same table on the master client; one not answered yet is placed too, and taken back if the
  // press is refused (the answer comes well before a pair's 0.8 s move ends). Next to a first
  // item whose own placement is not confirmed yet as well: the master client receives the two
  // releases in this order, and taking the first back takes this one with it. Not onto a table
  // whose pair is still completing (its slots empty only when the master client's destruction
  // arrives).
  Player* side = online::PlayerOfView(engine(), playerViewId);
  const bool grantedHere = granted_ && holderViewId == playerViewId;
  const bool pending = predicting_ && !granted_ && holderViewId == 0;
  const bool shown = side && (grantedHere || pending);
  const bool place = shown && isTrigger && !side->object2;
  // Onto the heap, or (granted) over a busy table: shown here as it will be on the master client,
  // so the item is free here at once, not a round trip later.
  const bool drop = shown && !isTrigger;
  const bool hang = side && grantedHere && isTrigger && side->object2;
  // How the release of a press still unanswered shows here, for its answer: let go onto the
  // heap, it is done here whatever the answer (a grant's echo of it changes nothing).
  if (!answered_ && !answersOwed_.empty()) answersOwed_.back() = drop ? ReleaseShown::Dropped : ReleaseShown::Other;
  granted_ = false;
  releaseOwed_ = false;
  // Timed, as presses are: the master client's copy of the move onto the table starts from when
  // the release was made, so both copies of a pair complete at the same moment.
  view->RpcAt(kHandleMouseUpOnline, rt::RpcTarget::MasterClient, {viewId(), playerViewId, isTrigger},
              engine().network().sharedTimeMicros());
  if (place || hang) {
    ++predictedReleases_;
    predicting_ = true;
    ApplyRelease(*side, isTrigger);
  } else if (drop) {
    if (grantedHere) ++dropEchoesOwed_;
    predicting_ = true;
    ApplyRelease(*side, false);
  } else {
    EndPrediction();
  }
}

void ObjectOnline::CreateVFXDestroy_RPC() {
  if (rt::NetworkView* view = online::ViewOf(*this)) view->Rpc(kCreateVFXDestroy, rt::RpcTarget::All, {viewId()});
}

void ObjectOnline::HandleDestroy_RPC(int32_t playerViewId, int32_t idObject) {
  if (rt::NetworkView* view = online::ViewOf(*this))
    view->Rpc(kHandleDestroy, rt::RpcTarget::All, {viewId(), playerViewId, idObject});
}

// --- receivers -------------------------------------------------------------------------------

void ObjectOnline::SyncPositionAndRotation(const rt::RpcArgs& args) {
  if (!MatchesView(args)) return;
  float v[7];
  for (size_t i = 0; i < 7; ++i) {
    const auto f = rt::ArgFloat(args, i + 1);
    if (!f || !std::isfinite(*f)) return;
    v[i] = *f;
  }
  const rt::Quat q(v[6], v[3], v[4], v[5]);
  if (glm::dot(q, q) < 1e-12f) return;
  gameObject().SetPosition(rt::Vec3(v[0], v[1], v[2]));
  gameObject().SetRotation(q);
}

void ObjectOnline::HandleMouseDownOnline(const rt::RpcArgs& args, const rt::RpcInfo& info) {
  if (!MatchesView(args)) return;
  const auto playerViewId = rt::ArgInt(args, 1);
  GameManager* gm = GameManager::Instance.get();
  Player* side = playerViewId ? online::PlayerOfView(engine(), *playerViewId) : nullptr;
  if (gm && item() && IsAnswerFromMasterClient(info) && TakeAnswer(side)) return;
  if (!gm || !side || !item()) return;
  if (IsRequestFromOtherDevice(info)) {
    SettleRequestedPress(*side, args, info);
    return;
  }
  ApplyPress(*side, *playerViewId, info.madeAtMicros);
}

bool ObjectOnline::IsAnswerFromMasterClient(const rt::RpcInfo& info) const {
  // The master client's own presses are timed; its answers to this device's presses are not.
  rt::Network& net = engine().network();
  const rt::Room* room = net.currentRoom();
  return !net.isMasterClient() && room && info.senderId == room->masterClientId && info.madeAtMicros == 0;
}

bool ObjectOnline::TakeAnswer(Player* side) {
  GameManager* gm = GameManager::Instance.get();
  const bool forUs = side && gm && side == gm->mainPlayer.get();
  // The answers come in the order of this device's presses: one owed to an earlier press means
  // this answer is that press's.
  const bool earlier = answersOwed_.size() > 1;
  const ReleaseShown release = answersOwed_.empty() ? ReleaseShown::NotYet : answersOwed_.front();
  if (!answersOwed_.empty()) answersOwed_.pop_front();
  // The answer to a press let go onto the heap here already (it was shown there at once): a
  // grant means the master client's echo of that release follows, which changes nothing here.
  if (release == ReleaseShown::Dropped) {
    if (forUs) {
      ++dropEchoesOwed_;
    } else if (!earlier && !localHold) {
      predicting_ = false;  // refused: it follows the master client's copy again
    }
    if (!earlier) answered_ = true;
    // Refused while someone holds it: who holds it, as before.
    return forUs || earlier || !side;
  }
  // A grant or who holds it, for this press or for an earlier one let go without a release
  // (the master client's order of it stands here too; a later press of it is a press of a hold
  // the master client gives this side already).
  if (side) return false;
  if (earlier) return true;
  // Refused, and nobody holds it: the press did not happen.
  answered_ = true;
  if (predictedReleases_ > 0) TakeBackPlacement();
  if (localHold) {
    localHold = false;
    granted_ = false;
    EndPrediction();
  }
  return true;
}

void ObjectOnline::SettleRequestedPress(Player& side, const rt::RpcArgs& args, const rt::RpcInfo& info) {
  GameManager* gm = GameManager::Instance.get();
  Object* o = item();
  rt::NetworkView* view = online::ViewOf(*this);
  if (!gm || !o || !view) return;
  // Every press of the other device is answered, in order: a grant, or who holds the item (no
  // side: nobody, the press did not happen), so that device knows which press an answer is for.
  const auto refuse = [&] { view->Rpc(kHandleMouseDownOnline, rt::RpcTarget::All, {viewId(), holderViewId}); };
  // The other device plays the second side only, and cannot take a pair that is completing.
  if (&side != gm->player2.get() || o->isLockedOnTable) {
    refuse();
    return;
  }
  const int32_t requester = online::ViewIdOf(&side);
  // When the press was made, as the room service bounds it (an untimed one: now).
  const int64_t pressedAt = info.madeAtMicros > 0 ? info.madeAtMicros : engine().network().sharedTimeMicros();
  // Free, or held by the first side since a later press: the earlier press takes the item.
  const bool earlier = holderViewId != 0 && holderViewId != requester && pressedAt < holdPressedAt_;
  // Free now, but the first side held it when this press was made (and has let go while the
  // press was on its way): the other device heard of that hold first and let go, so the
  // press did not happen there either.
  const bool madeDuringEndedHold = holderViewId == 0 && lastHolderViewId_ != 0 && lastHolderViewId_ != requester &&
                                   lastHoldPressedAt_ < pressedAt && pressedAt < lastHoldEndedAt_;
  if (madeDuringEndedHold) {
    refuse();
    return;
  }
  if (holderViewId == 0 || earlier) {
    holdPressedAt_ = pressedAt;
    view->Rpc(kHandleMouseDownOnline, rt::RpcTarget::All, args);
    return;
  }
  // Refused: every device hears again who holds it, so the other device lets go at once (held
  // by the requester already: it hears that it holds it).
  refuse();
}

void ObjectOnline::ApplyPress(Player& side, int32_t playerViewId, int64_t pressedAt) {
  GameManager* gm = GameManager::Instance.get();
  Object* o = item();
  if (!gm || !o) return;
  const bool master = online::IsMaster(engine());
  const bool ours = &side == gm->mainPlayer.get();
  if (!master && ours && !localHold && predictedReleases_ > 0 && holderViewId != playerViewId) {
    // The grant of a hold this device has let go and placed already: its release follows.
    answered_ = true;
    return;
  }
  if (!master && !ours && predictedReleases_ > 0) {
    // The other side pressed after this device's own press, which the master client has not
    // answered yet: it hands the item over when that press reaches it, so the placement shown
    // ahead stands (taking it back would free the table here for a moment, and a release into
    // that gap would leave the two devices with different tables). A refusal says so again.
    if (!answered_ && pressedAt > 0 && pressMadeAt_ > 0 && pressMadeAt_ < pressedAt) return;
    // The press this device placed ahead was refused: take the placement back.
    TakeBackPlacement();
  }
  if (!master && !ours && localHold && !granted_ && pressedAt > 0 && pressMadeAt_ > 0 && pressMadeAt_ < pressedAt) {
    // The other side pressed after this device did: the master client hands the item over
    // when this device's press reaches it (or says again who holds it, if it came too late).
    return;
  }
  // Granted after this device let go without a release (it heard of the other side's press
  // first): the hold has nobody here, so it ends at once, onto the heap.
  const bool ownerless = !master && ours && !localHold && releaseOwed_ && holderViewId != playerViewId;
  if (holderViewId == playerViewId && o->isHandle) {
    // The holder heard again (a refused press elsewhere): nothing changes but who lets go.
    if (localHold && !ours) {
      localHold = false;
      EndPrediction();
    } else if (localHold && !master) {
      granted_ = true;  // this device's new press of a hold the master client still gives it
      answered_ = true;
    }
    return;
  }
  o->isHandle = true;
  if (rt::Rigidbody* body = o->rigidbody.get()) body->SetUseGravity(false);
  o->isClicedByMasterClient = &side == gm->player1.get();
  if (!o->isClicedByMasterClient && !master && localHold)
    SyncPosMouseWorld_RPC(PointerWorldPosition(engine(), *gm, gameObject().position()));
  o->player = &side;
  SetWallsIgnored(true);
  o->TakeFromFirstSlot();
  holderViewId = playerViewId;
  if (master && pressedAt > 0) holdPressedAt_ = pressedAt;
  if (master) lastTargetAt_ = engine().time().timeSinceLevelLoad;
  if (localHold && !ours) {
    // The master client gave the item to the other side: this device lets go.
    localHold = false;
    granted_ = false;
    predicting_ = false;
  } else if (localHold && !master) {
    granted_ = true;
    answered_ = true;
  }
  if (ownerless) {
    releaseOwed_ = false;
    if (rt::NetworkView* view = online::ViewOf(*this))
      view->Rpc(kHandleMouseUpOnline, rt::RpcTarget::MasterClient, {viewId(), playerViewId, false});
  }
}

void ObjectOnline::PredictPress(Player& side) {
  Object* o = item();
  // An item on a table waits for the master client's answer: its slots are the match's.
  if (!o || o->player || o->isLockedOnTable) return;
  predicting_ = true;
  if (rt::Rigidbody* body = o->rigidbody.get()) body->SetUseGravity(false);
  o->isClicedByMasterClient = false;
  o->player = &side;
  SetWallsIgnored(true);
}

void ObjectOnline::EndPrediction() {
  if (!predicting_) return;
  predicting_ = false;
  Object* o = item();
  // Nobody holds it in the master client's order: it falls back where it is, as a refused
  // press does, and follows the master client's copy again.
  if (o && holderViewId == 0) {
    o->isHandle = false;
    o->DropToHeap();
    wallsIgnored_ = false;
  }
}

void ObjectOnline::FixedUpdate() {
  if (predictedReleases_ == 0 || localHold || granted_ || answered_ || online::IsMaster(engine())) return;
  if (engine().time().timeSinceLevelLoad - pressSentAt_ <= PressAnswerBound()) return;
  // A placement shown ahead of a press the master client never answered: take it back.
  TakeBackPlacement();
  if (Object* o = item(); o && !o->player) {
    o->DropToHeap();
    wallsIgnored_ = false;
  }
}

void ObjectOnline::TakeBackPlacement() {
  GameManager* gm = GameManager::Instance.get();
  Object* o = item();
  Player* own = gm ? gm->mainPlayer.get() : nullptr;
  predictedReleases_ = 0;
  predicting_ = false;
  if (!o || !own) return;
  // The item beside it in the second slot leaves with it: the master client puts that one into
  // the first slot when its release arrives. One placed ahead waits for that echo on the heap;
  // one the master client confirmed already moves over at once.
  ObjectOnline* second = nullptr;
  bool secondConfirmed = false;
  if (own->object1.get() == o)
    if (Object* s = own->object2.get())
      if ((second = s->GetComponent<ObjectOnline>())) {
        secondConfirmed = !second->predicting_;
        second->TakeBackPlacement();
      }
  if (own->object1.get() == o || own->object2.get() == o) {
    o->player = own;
    o->TakeFromFirstSlot();
    o->TakeFromSecondSlot();
    o->player = nullptr;
  }
  if (!second) return;
  if (secondConfirmed) {
    second->ApplyRelease(*own, true);
  } else if (Object* s = second->item()) {
    s->DropToHeap();
    second->wallsIgnored_ = false;
  }
}

void ObjectOnline::ReturnToHeap() {
  predicting_ = false;
  if (Object* o = item()) {
    o->DropToHeap();
    wallsIgnored_ = false;
  }
}

void ObjectOnline::SetWallsIgnored(bool ignore) {
  Object* o = item();
  if (!o || wallsIgnored_ == ignore) return;
  wallsIgnored_ = ignore;
  o->IgnoreWalls(ignore);
}

float ObjectOnline::PressAnswerBound() const {
  return kPressAnswerSeconds + 2.0f * static_cast<float>(engine().network().ping()) / 1000.0f;
}

void ObjectOnline::SyncPosMouseWorld(const rt::RpcArgs& args) {
  if (!MatchesView(args)) return;
  GameManager* gm = GameManager::Instance.get();
  Object* o = item();
  if (!gm || !o || !online::IsMaster(engine())) return;
  // Only the second side's hold is driven from the other device.
  if (holderViewId == 0 || holderViewId != online::ViewIdOf(gm->player2.get())) return;
  const auto x = rt::ArgFloat(args, 1), y = rt::ArgFloat(args, 2), z = rt::ArgFloat(args, 3);
  if (!x || !y || !z || !AllFinite({*x, *y, *z})) return;
  o->posMouseWorld = rt::Vec3(*x, *y, *z);
  lastTargetAt_ = engine().time().timeSinceLevelLoad;
}

void ObjectOnline::HandleMouseUpOnline(const rt::RpcArgs& args, const rt::RpcInfo& info) {
  if (!MatchesView(args)) return;
  const auto playerViewId = rt::ArgInt(args, 1);
  const auto isTrigger = rt::ArgBool(args, 2);
  GameManager* gm = GameManager::Instance.get();
  Player* side = playerViewId ? online::PlayerOfView(engine(), *playerViewId) : nullptr;
  if (!gm || !side || !isTrigger || !item()) return;
  if (IsRequestFromOtherDevice(info)) {
    // Only a hold the master client granted can end.
    if (side != gm->player2.get() || holderViewId != *playerViewId) return;
    // A release made a moment ago on the other device (as the room service bounds it): the move
    // onto the table here has been going on there for that long already.
    if (Object* o = item(); o && info.madeAtMicros > 0)
      o->moveToTableHeadStart = static_cast<float>(
                                    std::max<int64_t>(0, engine().network().sharedTimeMicros() - info.madeAtMicros)) /
                                1e6f;
    if (rt::NetworkView* view = online::ViewOf(*this)) view->Rpc(kHandleMouseUpOnline, rt::RpcTarget::All, args);
    if (Object* o = item()) o->moveToTableHeadStart = 0.0f;  // taken by the move, or nothing to move
    return;
  }
  if (dropEchoesOwed_ > 0 && side == gm->mainPlayer.get() && !online::IsMaster(engine())) {
    // The master client's copy of a release shown here onto the heap already.
    --dropEchoesOwed_;
    if (!localHold) predicting_ = false;
    return;
  }
  if (predictedReleases_ > 0 && side == gm->mainPlayer.get() && !online::IsMaster(engine())) {
    // The master client's copy of a release this device placed already.
    --predictedReleases_;
    if (!localHold) predicting_ = false;
    return;
  }
  // The other side's hold of an item placed here ahead has ended: this device's press was
  // refused after all (without a word, when it came during that hold), so the placement goes.
  if (predictedReleases_ > 0 && side != gm->mainPlayer.get() && !online::IsMaster(engine())) TakeBackPlacement();
  ApplyRelease(*side, *isTrigger);
  // The release of an earlier hold, while this device's newer press of the item waits for its
  // answer: that press goes on (its pointer release must still reach the item).
  if (localHold) {
    if (Object* o = item()) o->isHandle = true;
  }
}

void ObjectOnline::ApplyRelease(Player& side, bool isTrigger) {
  Object* o = item();
  if (!o) return;
  o->isHandle = false;
  o->player = &side;
  if (online::IsMaster(engine()) && holderViewId != 0) {
    lastHolderViewId_ = holderViewId;
    lastHoldPressedAt_ = holdPressedAt_;
    lastHoldEndedAt_ = engine().network().sharedTimeMicros();
  }
  holderViewId = 0;
  if (!isTrigger) {
    // Let go far beyond the walls (a drag target far off the play area, a hold that lost its
    // owner), it would fall off the world: the master client puts it back above the heap.
    GameManager* gm = GameManager::Instance.get();
    if (gm && online::IsMaster(engine()) && online::FarOutsidePlayArea(*gm, gameObject().position()))
      if (const rt::GameObject* spawn = gm->spawnTransform.get()) {
        gameObject().SetPosition(spawn->position());
        if (rt::Rigidbody* body = o->rigidbody.get()) body->SetVelocity(rt::Vec3(0.0f));
      }
    o->DropToHeap();
    wallsIgnored_ = false;
    o->StartRoutine(o->HandleWallCanOpen());
    return;
  }
  online::ForgetDepartingSlots(side);
  const bool completing = side.object2 && side.object2.get() != o;
  side.PlaceOnTable(*o, true);
  // Onto a table whose pair is still completing here, the item hangs until the pair is gone and
  // is placed then: the devices free a table at slightly different moments, and a release the
  // other device placed on its freed table must not hang for good on the one still completing.
  if (completing) StartRoutine(PlaceOnceTableFrees(rt::Ref<Player>(&side)));
}

rt::Routine ObjectOnline::PlaceOnceTableFrees(rt::Ref<Player> side) {
  float waited = 0.0f;
  while (waited < kPlaceWaitSeconds) {
    co_await rt::NextPhysicsStep{};
    waited += engine().time().fixedDeltaTime;
    Object* o = item();
    Player* s = side.get();
    if (!o || !s) co_return;
    // Picked up again, or gone elsewhere meanwhile: this release has nothing left to place.
    if (o->isHandle || holderViewId != 0 || localHold || o->player.get() != s || s->object1.get() == o ||
        s->object2.get() == o)
      co_return;
    online::ForgetDepartingSlots(*s);
    if (!s->object2) {
      s->PlaceOnTable(*o, true);
      co_return;
    }
  }
}

void ObjectOnline::CreateVFXDestroy(const rt::RpcArgs& args) {
  if (!MatchesView(args)) return;
  GameManager* gm = GameManager::Instance.get();
  Object* o = item();
  const Player* side = o ? o->player.get() : nullptr;
  if (gm && side) side->SpawnPairEffects();
}

void ObjectOnline::HandleDestroy(const rt::RpcArgs& args, const rt::RpcInfo& info) {
  if (!MatchesView(args)) return;
  const auto idObject = rt::ArgInt(args, 2);
  GameManager* gm = GameManager::Instance.get();
  if (!gm || !idObject) return;
  // The list follows the master client's completions, so both devices hold it in one order
  // (the other device completes its own side's pairs first, and reports them before the master
  // client has finished its copy).
  rt::Network& net = engine().network();
  const rt::Room* room = net.currentRoom();
  const bool fromMasterClient = room ? info.senderId == room->masterClientId : info.senderId == net.localPlayerId();
  if (std::find(pairReporters_.begin(), pairReporters_.end(), info.senderId) == pairReporters_.end())
    pairReporters_.push_back(info.senderId);
  StartRoutine(HandleMasterClientDestroy());
  // A pair destroyed once the match is decided counted for nobody; each device ends on the
  // master's deciding message, which comes before any later destroy, so neither records it.
  if (!fromMasterClient || gm->statusGame == StatusGame::End) return;
  // The master announces a pair whose items live here: it counts as seen for its side, even
  // where this copy's table did not complete it (both players pressed one item at once).
  if (!net.isMasterClient())
    if (const auto side = rt::ArgInt(args, 1))
      if (Player* p = online::PlayerOfView(engine(), *side))
        for (Object* item : engine().FindAll<Object>())
          if (item->id == *idObject) {
            online::SeePair(*p, *idObject);
            break;
          }
  std::vector<int32_t>& ids = gm->listIDDestroy;
  ids.push_back(*idObject);
  // Distinct, in order of first appearance.
  std::vector<int32_t> distinct;
  for (const int32_t id : ids)
    if (std::find(distinct.begin(), distinct.end(), id) == distinct.end()) distinct.push_back(id);
  ids.swap(distinct);
}

rt::Routine ObjectOnline::HandleMasterClientDestroy() {
  // The master client destroys a pair as soon as it completes on its own table, as each device
  // frees its own table the moment the pair completes there: waiting for the other device's copy
  // would hold a table up by a round trip more for one side than for the other. A report from
  // the other device alone destroys nothing.
  if (online::IsMaster(engine()) && !destroyRequested_ &&
      std::find(pairReporters_.begin(), pairReporters_.end(), engine().network().localPlayerId()) !=
          pairReporters_.end()) {
    destroyRequested_ = true;
    const Object* o = item();
    Player* side = o ? o->player.get() : nullptr;
    // Only a pair that lies complete on the master client's own table.
    const Object* a = side ? side->object1.get() : nullptr;
    const Object* b = side ? side->object2.get() : nullptr;
    if (a && b && a->id == b->id && (a == o || b == o)) {
      const rt::Ref<Object> first = side->object1;
      const rt::Ref<Object> second = side->object2;
      rt::Network& net = engine().network();
      if (Object* x = first.get()) net.Destroy(x->gameObject());
      if (Object* y = second.get()) net.Destroy(y->gameObject());
      // The table is free now, not at the end of the frame when the pair is gone: the same
      // moment the other device frees its own side's table.
      side->object1 = nullptr;
      side->object2 = nullptr;
    }
  }
  co_await rt::NextFrame{};
}

// --- the local pointer -----------------------------------------------------------------------

void ObjectOnline::PointerPressed() {
  GameManager* gm = GameManager::Instance.get();
  Object* o = item();
  if (!gm || !o) return;
  HandleMouseDownOnline_RPC(online::ViewIdOf(gm->mainPlayer.get()));
  // A press that did not happen leaves the item as the master client's order has it.
  if (!localHold) o->isHandle = holderViewId != 0;
}

void ObjectOnline::PointerReleased() {
  GameManager* gm = GameManager::Instance.get();
  Object* o = item();
  if (!gm || !o) return;
  if (!localHold) {
    o->isHandle = holderViewId != 0;
    return;
  }
  // Decided once, here, and carried in the call: the releasing side holds it, so a release
  // over a table volume is a release over its own table.
  const bool isTrigger = PointerOverTrigger(engine(), *gm);
  HandleMouseUpOnline_RPC(online::ViewIdOf(gm->mainPlayer.get()), isTrigger);
}

void ObjectOnline::DragStep() {
  GameManager* gm = GameManager::Instance.get();
  Object* o = item();
  rt::Rigidbody* body = o ? o->rigidbody.get() : nullptr;
  if (!gm || !o || !body) return;
  if (online::IsMaster(engine())) {
    if (holderViewId != 0 && holderViewId == online::ViewIdOf(gm->player1.get()))
      o->posMouseWorld = PointerWorldPosition(engine(), *gm, o->posMouseWorld);
    const int32_t second = online::ViewIdOf(gm->player2.get());
    const float silence = engine().time().timeSinceLevelLoad - lastTargetAt_;
    if (holderViewId != 0 && holderViewId == second &&
        silence > kDeadHoldSeconds + static_cast<float>(engine().network().ping()) / 1000.0f) {
      // Nobody drives this hold any more: it ends onto the heap, on every device.
      if (rt::NetworkView* view = online::ViewOf(*this))
        view->Rpc(kHandleMouseUpOnline, rt::RpcTarget::All, {viewId(), second, false});
      return;
    }
  } else if (localHold) {
    o->posMouseWorld = PointerWorldPosition(engine(), *gm, o->posMouseWorld);
    if (!granted_ && engine().time().timeSinceLevelLoad - pressSentAt_ > PressAnswerBound()) {
      // No answer from the master client: the press did not happen. Let go onto the heap (the
      // master client ignores the release of a hold it never granted) and stop the targets.
      EndPrediction();
      HandleMouseUpOnline_RPC(online::ViewIdOf(gm->mainPlayer.get()), false);
      o->isHandle = holderViewId != 0;
      return;
    }
    SyncPosMouseWorld_RPC(o->posMouseWorld);
  }
  o->FlyToTarget();
}

}  // namespace quorbit

namespace quorbit::online {

bool HeldHere(const Object& item) {
  const ObjectOnline* o = item.GetComponent<ObjectOnline>();
  return o && o->localHold;
}

bool HeldBySomeSide(const Object& item) {
  const ObjectOnline* o = item.GetComponent<ObjectOnline>();
  return o && o->holderViewId != 0;
}

}  // namespace quorbit::online

// A side's score synchronisation and its online hint.
#include <algorithm>
#include <string>
#include <vector>

#include "match/game_manager.h"
#include "match/object.h"
#include "match/player.h"
#include "match/sounds.h"
#include "online/match_seams.h"
#include "online/matched_pairs.h"
#include "online/object_online.h"
#include "online/online_access.h"
#include "platform/os.h"
#include "platform/prefs.h"

namespace quorbit::online {

namespace {
constexpr const char* kSyncScore = "SyncScore";
constexpr float kHintHoldSeconds = 0.1f;

ObjectOnline* OnlinePartOf(const rt::Ref<Object>& item) {
  Object* o = item.get();
  return o ? o->GetComponent<ObjectOnline>() : nullptr;
}

// The item whose view carries the calls of a completing pair: the one in the second slot.
ObjectOnline* PairCarrier(const Player& side) {
  if (ObjectOnline* second = OnlinePartOf(side.object2)) return second;
  return OnlinePartOf(side.object1);
}

void SyncScore_RPC(Player& side) {
  if (rt::NetworkView* view = ViewOf(side)) view->Rpc(kSyncScore, rt::RpcTarget::All, {view->viewId(), side.score});
}

void SyncScore(Player& side, const rt::RpcArgs& args, const rt::RpcInfo& info) {
  const auto viewId = rt::ArgInt(args, 0);
  const auto value = rt::ArgInt(args, 1);
  if (!viewId || !value || *viewId != ViewIdOf(&side)) return;
  // A side's score is what the master client matched for it. The master client keeps its own
  // count and takes nothing from the other device (an echo agrees; anything else is refused);
  // the other device takes the master client's values, for both sides.
  rt::Network& net = side.engine().network();
  if (info.senderId == net.localPlayerId()) return;  // our own call, run at once
  if (IsMaster(side.engine())) return;
  const rt::Room* room = net.currentRoom();
  if (room && info.senderId != room->masterClientId) return;
  side.score = *value;
}

std::vector<Object*> LiveItems(rt::Engine& engine) {
  std::vector<Object*> items;
  for (Object* o : engine.FindAll<Object>())
    if (!o->gameObject().destroyPending()) items.push_back(o);
  return items;
}

rt::Routine HandleHintOnline(rt::Ref<Player> side, rt::Ref<Object> first, rt::Ref<Object> second) {
  const int32_t v = ViewIdOf(side.get());
  if (ObjectOnline* o = OnlinePartOf(first)) o->HandleMouseDownOnline_RPC(v);
  co_await rt::WaitSeconds{kHintHoldSeconds};
  if (ObjectOnline* o = OnlinePartOf(first)) o->HandleMouseUpOnline_RPC(v, true);
  co_await rt::NextFrame{};
  if (GameManager* gm = GameManager::Instance.get()) {
    rt::Prefs& prefs = gm->engine().prefs();
    prefs.SetInt("Hint", prefs.GetInt("Hint") - 1);
    gm->numberHint -= 1;
    if (rt::Text* label = gm->numberHintText.get()) label->text = std::to_string(gm->numberHint);
  }
  sounds::ClickRight();
  if (ObjectOnline* o = OnlinePartOf(second)) o->HandleMouseDownOnline_RPC(v);
  co_await rt::WaitSeconds{kHintHoldSeconds};
  if (ObjectOnline* o = OnlinePartOf(second)) o->HandleMouseUpOnline_RPC(v, true);
  co_await rt::NextFrame{};
}
}  // namespace

void SideStarted(Player& side) {
  rt::NetworkView* view = ViewOf(side);
  if (!view) return;
  const rt::Ref<Player> self(&side);
  view->RegisterRpc(kSyncScore, [self](const rt::RpcArgs& args, const rt::RpcInfo& info) {
    if (Player* p = self.get()) SyncScore(*p, args, info);
  });
}

void SideScoreChanged(Player& side) {
  SyncScore_RPC(side);
  if (GameManager* gm = GameManager::Instance.get()) {
    const std::string text = std::to_string(side.score);
    if (gm->player1.get() == &side)
      if (rt::Text* label = gm->scorePlayer1Text.get()) label->text = text;
    if (gm->player2.get() == &side)
      if (rt::Text* label = gm->scorePlayer2Text.get()) label->text = text;
  }
  side.tempScore = side.score;
}

void SideHint(Player& side) {
  GameManager* gm = GameManager::Instance.get();
  if (!gm || gm->statusGame != StatusGame::Playing || gm->numberHint < 1 || !side.isStartHint) return;
  if (static_cast<int32_t>(gm->listIDDestroy.size()) >= gm->maxIDObject + 1) return;
  if (side.object1 || side.object2) return;

  // Never the id that lies in the opponent's first slot: that pair belongs to the opponent.
  int32_t excluded = -1;
  const Player* other = &side == gm->player1.get() ? gm->player2.get() : &side == gm->player2.get() ? gm->player1.get() : nullptr;
  if (other)
    if (const Object* o = other->object1.get()) excluded = o->id;

  // Drawing among the qualifying ids is the same uniform choice as drawing again until one
  // qualifies, and it ends even when none does: then the hint is ignored and nothing is spent.
  std::vector<int32_t> candidates;
  for (int32_t id = 0; id <= gm->maxIDObject; ++id)
    if (id != excluded && std::find(gm->listIDDestroy.begin(), gm->listIDDestroy.end(), id) == gm->listIDDestroy.end())
      candidates.push_back(id);
  if (candidates.empty()) return;
  const int32_t chosen =
      candidates[static_cast<size_t>(side.engine().os().RandomRange(0, static_cast<int>(candidates.size())))];

  Object* first = nullptr;
  Object* last = nullptr;
  for (Object* o : LiveItems(side.engine()))
    if (o->id == chosen) {
      if (!first) first = o;
      else last = o;
    }
  // Fewer than two items of that id (the heap is still arriving): nothing is spent.
  if (!first || !last) return;
  side.objectHandle1 = first;
  side.objectHandle2 = last;
  side.StartRoutine(HandleHintOnline(rt::Ref<Player>(&side), side.objectHandle1, side.objectHandle2));
  side.isStartHint = false;
}

void PairEffects(Player& side) {
  if (ObjectOnline* carrier = PairCarrier(side)) carrier->CreateVFXDestroy_RPC();
}

void PairDestroy(Player& side, int32_t id) {
  if (IsMaster(side.engine())) CountPairForSide(side, id);
  if (ObjectOnline* carrier = PairCarrier(side)) carrier->HandleDestroy_RPC(ViewIdOf(&side), id);
}

}  // namespace quorbit::online

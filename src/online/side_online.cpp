// A side online: its score synchronisation, its hint (driven through the remote calls, so both
// devices see the pair go to the hinting side's table) and the completion of its pairs.
#include <algorithm>
#include <string>
#include <vector>

#include "match/game_manager.h"
#include "match/object.h"
#include "match/player.h"
#include "online/matched_pairs.h"
#include "online/object_online.h"
#include "online/online_access.h"
#include "online/online_mode.h"
#include "online/seen_score.h"

namespace quorbit::online {

namespace {
constexpr const char* kSyncScore = "SyncScore";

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
  // Only as far as this device saw it earned: a master's word alone scores nothing.
  TakeMasterScore(side, *value, side.engine().time().timeSinceLevelLoad);
}
}  // namespace

void OnlineMode::SideStarted(Player& side) {
  rt::NetworkView* view = ViewOf(side);
  if (!view) return;
  const rt::Ref<Player> self(&side);
  view->RegisterRpc(kSyncScore, [self](const rt::RpcArgs& args, const rt::RpcInfo& info) {
    if (Player* p = self.get()) SyncScore(*p, args, info);
  });
}

void OnlineMode::SideUpdate(Player& side) {
  if (side.score == side.tempScore) return;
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

void OnlineMode::Hint(Player& side) {
  GameManager* gm = GameManager::Instance.get();
  if (!gm) return;
  // Never the id that lies in the opponent's first slot: that pair belongs to the opponent.
  int32_t excluded = -1;
  const Player* other = &side == gm->player1.get()   ? gm->player2.get()
                        : &side == gm->player2.get() ? gm->player1.get()
                                                     : nullptr;
  if (other)
    if (const Object* o = other->object1.get()) excluded = o->id;
  // Nor a pair this device has finished whose destruction has not arrived yet.
  std::vector<int32_t> matched = gm->listIDDestroy;
  for (const int32_t id : finishedPairs_.waitingIds())
    if (std::find(matched.begin(), matched.end(), id) == matched.end()) matched.push_back(id);
  side.StartHint(matched, excluded);
}

void OnlineMode::HintPress(Player& side, Object& item) {
  if (ObjectOnline* o = item.GetComponent<ObjectOnline>()) o->HandleMouseDownOnline_RPC(ViewIdOf(&side));
}

void OnlineMode::HintRelease(Player& side, Object& item) {
  if (ObjectOnline* o = item.GetComponent<ObjectOnline>()) o->HandleMouseUpOnline_RPC(ViewIdOf(&side), true);
}

void OnlineMode::ShowPairEffects(Player& side) {
  if (ObjectOnline* carrier = PairCarrier(side)) carrier->CreateVFXDestroy_RPC();
}

// The master client counts every side's pairs; it destroys them once both devices report them.
void OnlineMode::FinishPair(Player& side, int32_t pairId) {
  // A pair the master client finishes once the match is decided counts for nobody: its report
  // would reach the other device before the deciding score and be recorded there alone.
  const GameManager* gm = GameManager::Instance.get();
  if (IsMaster(side.engine()) && gm && gm->statusGame == StatusGame::End) return;
  if (IsMaster(side.engine())) CountPairForSide(side, pairId);
  else SeePair(side, pairId);  // what the master's score for this side may add up to
  if (ObjectOnline* carrier = PairCarrier(side)) carrier->HandleDestroy_RPC(ViewIdOf(&side), pairId);
  // The master client frees its table the moment a pair completes there (it destroys the pair
  // at once); the other device frees its own side's table at the same point of its own copy,
  // instead of a round trip later when the destruction arrives.
  if (!IsMaster(side.engine()) && gm && &side == gm->mainPlayer.get())
    finishedPairs_.Hide(side, side.engine().time().timeSinceLevelLoad);
}

}  // namespace quorbit::online

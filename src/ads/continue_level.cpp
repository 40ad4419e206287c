#include "ads/ad_manager.h"
#include "match/game_manager.h"

namespace quorbit {

// The continue reward: the lost level goes on with half of its time, and its next end is
// handled again. With the level's scene gone, or a fresh level started in the second before
// the grant (the player pressed retry), there is no lost level to continue.
void AdManager::ContinueLostLevel() {
  GameManager* game = GameManager::Instance.get();
  if (!game || game->statusGame != StatusGame::End || game->isWin) return;
  game->time = game->maxTime * 0.5f;
  if (rt::GameObject* p = game->continuePanel.get()) p->SetActive(false);
  if (rt::GameObject* p = game->resultPanel.get()) p->SetActive(false);
  game->onceTimeEndGame = true;
  game->statusGame = StatusGame::Playing;
}

}  // namespace quorbit

#include "ads/ad_manager.h"
#include "match/game_manager.h"

namespace quorbit {

// The continue reward: the lost level goes on with half of its time, and its next end is
// handled again. With the level's scene gone there is nothing to continue.
void AdManager::ContinueLostLevel() {
  GameManager* game = GameManager::Instance.get();
  if (!game) return;
  game->time = game->maxTime * 0.5f;
  if (rt::GameObject* p = game->continuePanel.get()) p->SetActive(false);
  if (rt::GameObject* p = game->resultPanel.get()) p->SetActive(false);
  game->onceTimeEndGame = true;
  game->statusGame = StatusGame::Playing;
}

}  // namespace quorbit

/*
 * Writes the connection state, moving dots and any retry notice to the labels every frame, until
 * being in a room moves the match to SearchingForPlayer, the state in which RoomNetworkManager
 * counts players.
 */
#include "online/show_status_network.h"

#include "match/game_manager.h"
#include "online/connect_and_join_random_room.h"
#include "online/status_text.h"
#include "platform/network.h"

namespace quorbit {

void ShowStatusNetwork::Update() {
  rt::Network& net = engine().network();
  std::string text = online::StateText(net.connectionStateName()) +
                     online::ConnectingDots(engine().time().timeSinceLevelLoad);
  // While a failed connection waits for its next attempt, the line says so.
  if (const ConnectAndJoinRandomRoom* join = GetComponent<ConnectAndJoinRandomRoom>()) text += join->RetryStatus();
  GameManager* gm = GameManager::Instance.get();
  if (gm)
    if (rt::Text* label = gm->statusNetworkText.get()) label->text = text;
  if (rt::Text* own = statusNetworkText.get()) own->text = text;
  if (!net.inRoom()) return;
  // Switching off makes the handover happen once; repeated, it would overwrite later match states.
  SetEnabled(false);
  if (gm) gm->statusGame = StatusGame::SearchingForPlayer;
}

}  // namespace quorbit

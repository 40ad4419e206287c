#include "online/show_status_network.h"

#include "match/game_manager.h"
#include "online/status_text.h"
#include "platform/network.h"

namespace quorbit {

void ShowStatusNetwork::Update() {
  rt::Network& net = engine().network();
  const std::string text =
      online::StateText(net.connectionStateName()) + online::ConnectingDots(engine().time().timeSinceLevelLoad);
  GameManager* gm = GameManager::Instance.get();
  if (gm)
    if (rt::Text* label = gm->statusNetworkText.get()) label->text = text;
  if (rt::Text* own = statusNetworkText.get()) own->text = text;
  if (!net.inRoom()) return;
  SetEnabled(false);
  if (gm) gm->statusGame = StatusGame::SearchingForPlayer;
}

}  // namespace quorbit

/*
 * Looks the label up once at start, then rewrites its text on each update.
 */
#include "online/show_ping.h"

#include <string>

#include "platform/network.h"

namespace quorbit {

void ShowPing::Start() { pingText = GetComponent<rt::Text>(); }

void ShowPing::Update() {
  if (rt::Text* label = pingText.get()) label->text = "PING: " + std::to_string(engine().network().ping());
}

}  // namespace quorbit

#pragma once
// Shows the client's connection state with animated dots until the client is in a room, then
// hands the match controller over to the search for an opponent.
#include "platform/engine.h"
#include "platform/ui.h"

namespace quorbit {

class ShowStatusNetwork : public rt::Component {
 public:
  rt::Ref<rt::Text> statusNetworkText;  ///< the behaviour's own state label

  /// Writes the state text; in the first frame inside a room, switches itself off and starts the search.
  void Update() override;
};

}  // namespace quorbit

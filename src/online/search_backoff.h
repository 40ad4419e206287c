#pragma once
// What a search keeps when the online scene is loaded again to go back into it: the retry
// pause and the count of failed attempts. A player who lost the service while waiting in a
// room is taken back into the search by a fresh load of the scene (the room's set-up starts
// over), and the pause before the next attempt keeps growing across those loads. Any other load
// of the scene (from the menu, a restart) starts a new search with a clean count.
#include "online/connect_retry.h"
#include "platform/engine.h"

namespace quorbit::online {

class SearchBackoff : public rt::Component {
 public:
  /// The engine's one backoff (made, and kept across scene loads, on first use).
  static SearchBackoff& Of(rt::Engine& engine);

  /// The next load of the scene goes on with this search.
  void ResumeWithNextLoad() { resume_ = true; }
  /// At a scene load: true when it goes on with the search; otherwise the count starts over.
  [[nodiscard]] bool TakeResume();

  ConnectRetry retry;

 private:
  bool resume_ = false;
};

}  // namespace quorbit::online

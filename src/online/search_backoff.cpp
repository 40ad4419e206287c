/*
 * Keeps one search's retry state on an object that survives scene loads.
 */
#include "online/search_backoff.h"

namespace quorbit::online {

SearchBackoff& SearchBackoff::Of(rt::Engine& engine) {
  const auto found = engine.FindAll<SearchBackoff>();
  if (!found.empty()) return *found.front();
  rt::GameObject& holder = engine.CreateObject("SearchBackoff");
  engine.DontDestroyOnLoad(holder);
  return holder.AddComponent<SearchBackoff>();
}

// The flag is spent by reading it: one request covers one load, and the next load without a
// request resets retry.
bool SearchBackoff::TakeResume() {
  const bool resume = resume_;
  resume_ = false;
  if (!resume) retry = ConnectRetry{};
  return resume;
}

}  // namespace quorbit::online

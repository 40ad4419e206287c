#pragma once
// How the simulated ad network behaves: how long loads take, how often they fill, and how the
// simulated viewer watches a shown video.
#include <cstdint>
#include <string>

namespace rt::adsdk {

/// Behaviour of the simulated SDK. Times are seconds of ticked (unscaled) time.
struct SimulatedAdSettings {
  double loadDelaySeconds = 1.0;        ///< from LoadAd to its loaded or failed-to-load event
  double fillRate = 1.0;                ///< share of loads that fill, 0..1, drawn from a seeded generator
  uint64_t seed = 1;                    ///< seeds the fill draws
  double videoLengthSeconds = 15.0;     ///< how long a shown video plays
  bool watchToEnd = true;               ///< the simulated viewer watches to the end (reward), or closes early
  double closeEarlyAfterSeconds = 3.0;  ///< when the viewer closes early (at or beyond the length it watches it all)
  double closableAfterSeconds = 5.0;    ///< when the close control appears for Close()
  std::string rewardType = "Reward";    ///< the reward record's type
  double rewardAmount = 1.0;            ///< the reward record's amount
  bool manualTime = false;              ///< Tick is ignored; only Advance() moves time (step-by-step tests)
};

}  // namespace rt::adsdk

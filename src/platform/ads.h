#pragma once
// The rewarded-video advertising SDK as the game sees it. (Filled in by the ads work; the engine
// only relies on what is declared here.)
#include "platform/engine.h"

namespace rt {

/// The advertising SDK. The base class is an SDK that never fills a request.
class Ads {
 public:
  virtual ~Ads() = default;
  /// Called by the engine once per frame: advances simulated time of a shown video.
  virtual void Tick(Engine& /*engine*/, float /*unscaledDt*/) {}
};

}  // namespace rt

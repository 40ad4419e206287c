#pragma once
// An ad SDK whose rewarded video is on screen, with the close control offered: the window
// draws its video overlay over whatever scene runs.
#include "platform/ads.h"

namespace quorbit::desktop::testing {

class ShowingVideo : public rt::RewardedVideoAd {
 public:
  void LoadAd(const rt::AdRequest&, const std::string&) override {}
  [[nodiscard]] bool IsLoaded() const override { return false; }
  void Show() override {}
  [[nodiscard]] rt::AdShowState showState() const override { return {!closed, 30.0f, 21.5f, 8.5f, true}; }
  bool Close() override {
    closed = true;
    return true;
  }
  bool closed = false;
};

class ShowingAds : public rt::Ads {
 public:
  rt::RewardedVideoAd& rewardedVideo() override { return video; }
  ShowingVideo video;
};

}  // namespace quorbit::desktop::testing

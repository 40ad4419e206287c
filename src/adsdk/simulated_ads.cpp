/*
 * Connects the ad interface to one simulated video object: Initialize passes on the result of the
 * id check, and Tick passes on frame time unless time is manual. A malformed id does not stop the
 * program; it surfaces later as failed loads.
 */
#include "adsdk/simulated_ads.h"

#include <iostream>
#include <utility>

#include "adsdk/ad_ids.h"

namespace rt::adsdk {

SimulatedAds::SimulatedAds(SimulatedAdSettings settings, LogSink log)
    : log_(log), video_(std::move(settings), std::move(log)) {}

void SimulatedAds::Initialize(const std::string& applicationId) {
  applicationId_ = applicationId;
  if (IsValidApplicationId(applicationId)) {
    video_.SetInitialized({});
    return;
  }
  const std::string error = "ads: application id '" + applicationId + "' is malformed (expected " +
                            std::string(kApplicationIdFormat) + "); every load will fail";
  video_.SetInitialized(error);
  if (log_) log_(error);
  else std::cerr << error << '\n';
}

void SimulatedAds::Tick(Engine& /*engine*/, float unscaledDt) {
  if (!video_.settings().manualTime) video_.Advance(unscaledDt);
}

void SimulatedAds::SetLog(LogSink log) {
  // Copied first, because the next line moves the sink away.
  log_ = log;
  video_.SetLog(std::move(log));
}

}  // namespace rt::adsdk

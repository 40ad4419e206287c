#pragma once
// The game's scenes and item templates, registered with an engine by name.
#include "platform/engine.h"

namespace quorbit::scenes {

/// How the screens are dressed beyond what the game needs.
struct SceneLook {
  bool fpsLabel = true;  ///< the frame-rate chip on the splash and the menu (off for store pictures)
};

/// Registers every scene (splash at build index 0, "MainMenu", "GameplayOffline",
/// "GameplayOnline") and every template.
void RegisterAll(rt::Engine& engine, const SceneLook& look = {});

// One per scene file.
void RegisterSplashScene(rt::Engine& engine, const SceneLook& look = {});    // build index 0
void RegisterMainMenuScene(rt::Engine& engine, const SceneLook& look = {});  // "MainMenu", build index 1
void RegisterGameplayOfflineScene(rt::Engine& engine);                       // "GameplayOffline", build index 2
void RegisterGameplayOnlineScene(rt::Engine& engine);                        // "GameplayOnline", build index 3
/// The 149 item templates "Item000".."Item148" (id = index) and the effect template.
void RegisterItemTemplates(rt::Engine& engine);

/// The build index RegisterAll gives "GameplayOnline": the second part of the match version.
inline constexpr int kGameplayOnlineBuildIndex = 3;

/// Name of the splash scene, where the game starts.
inline constexpr const char* kSplashScene = "Splash";

}  // namespace quorbit::scenes

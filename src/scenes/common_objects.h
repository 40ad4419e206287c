#pragma once
// Objects every scene carries, so the game can start in any scene.
#include "platform/engine.h"

namespace quorbit::scenes {

/// Adds the sound manager and the ad controller (each removes itself if one already lives),
/// and the match's services that reach them.
void AddSceneServices(rt::Engine& engine);

/// The sound manager object with its clips and sound templates.
void AddSoundManager(rt::Engine& engine);
/// The ad controller object.
void AddAdManager(rt::Engine& engine);
/// The scene's match services: the match's sounds and video requests.
void AddMatchServices(rt::Engine& engine);

}  // namespace quorbit::scenes

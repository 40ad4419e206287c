/*
 * Builds the opening scene, a white camera background with a full-screen image and a logo over it,
 * and registers it at build index 0. The two images are created first because the logo component
 * is then given pointers to them.
 */
#include "frontend/background_logo.h"
#include "frontend/setting.h"
#include "platform/graphics.h"
#include "platform/physics.h"
#include "scenes/common_objects.h"
#include "scenes/menu_parts.h"
#include "scenes/menu_widgets.h"
#include "scenes/scenes.h"

namespace quorbit::scenes {
namespace {

void BuildSplash(rt::Engine& engine) {
  AddSceneServices(engine);

  rt::GameObject& cameraObject = engine.CreateObject("SplashCamera");
  cameraObject.AddComponent<rt::Camera>().background = rt::Color{1, 1, 1, 1};
  engine.CreateObject("PostProcessVolume").AddComponent<rt::PostProcessVolume>();
  // Applies the stored quality and writes the first-run settings before the menu opens.
  engine.CreateObject("SettingApplier").AddComponent<Setting>();

  auto& background = menu::FullScreen(engine, nullptr, "SplashBackground", 0).AddComponent<rt::Image>();
  // Alpha 0 makes the logo start fully transparent, one sort order above the background.
  rt::Image& logo = menu::AddImage(engine, nullptr, "SplashLogo", {360, 660, 520, 260}, 1,
                                   rt::Color{1, 1, 1, 0}, 0.0f, "logo");
  menu::AddFpsLabel(engine, 5);

  auto& splash = engine.CreateObject("BackgroundLogo").AddComponent<BackgroundLogo>();
  splash.background = &background;
  splash.logo = &logo;
}

}  // namespace

// Hands over the builder function without calling it here.
void RegisterSplashScene(rt::Engine& engine) { engine.RegisterScene(kSplashScene, 0, BuildSplash); }

}  // namespace quorbit::scenes

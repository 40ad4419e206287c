/*
 * Registers the first scene and builds it when the engine asks for it. The builder creates the
 * pictures transparent and then hands them to two components that drive them from there: one
 * animates the logo, the other reads that component's time and logo to fade the title and the
 * cover. Draw order runs from the background at 0 over logo and title at 1 and the frame-rate
 * label at 5 to the cover at 50.
 */
#include "frontend/background_logo.h"
#include "frontend/setting.h"
#include "platform/graphics.h"
#include "platform/physics.h"
#include "scenes/common_objects.h"
#include "scenes/menu_parts.h"
#include "scenes/menu_widgets.h"
#include "scenes/scenes.h"
#include "scenes/splash_finish.h"

namespace quorbit::scenes {
namespace {

void BuildSplash(rt::Engine& engine, const SceneLook& look) {
  AddSceneServices(engine);

  rt::GameObject& cameraObject = engine.CreateObject("SplashCamera");
  cameraObject.AddComponent<rt::Camera>().background = rt::Color{1, 1, 1, 1};
  engine.CreateObject("PostProcessVolume").AddComponent<rt::PostProcessVolume>();
  // Applies the stored quality and writes the first-run settings before the menu opens.
  engine.CreateObject("SettingApplier").AddComponent<Setting>();

  auto& background = menu::FullScreen(engine, nullptr, "SplashBackground", 0).AddComponent<rt::Image>();
  rt::Image& logo = menu::AddImage(engine, nullptr, "SplashLogo", {360, 660, 520, 260}, 1, rt::Color{1, 1, 1, 0}, 0.0f,
                                   "logo");
  // Alpha starts at 0 like the logo's, since the title copies the logo's alpha on each update.
  rt::Text& title = menu::AddLabel(engine, nullptr, "SplashTitle", {360, 470, 600, 96}, 1, "QUORBIT", 72.0f,
                                   rt::Color{0.16f, 0.22f, 0.42f, 0.0f}, rt::TextAlign::Center, true);
  if (look.fpsLabel) menu::AddFpsLabel(engine, 5);
  // Above everything the splash draws, the FPS label too.
  rt::Image& cover = menu::FullScreen(engine, nullptr, "SplashCover", 50).AddComponent<rt::Image>();
  cover.color = rt::Color{0, 0, 0, 0};
  // The image stays off until the darkening gives it an alpha above 0; the finish component then
  // switches it on.
  cover.enabledImage = false;

  auto& splash = engine.CreateObject("BackgroundLogo").AddComponent<BackgroundLogo>();
  splash.background = &background;
  splash.logo = &logo;
  auto& finish = engine.CreateObject("SplashFinish").AddComponent<SplashFinish>();
  finish.splash = &splash;
  finish.title = &title;
  finish.cover = &cover;
}

}  // namespace

// The look is captured by value because the builder outlives this call, and a defaulted argument
// is gone once the call returns.
void RegisterSplashScene(rt::Engine& engine, const SceneLook& look) {
  engine.RegisterScene(kSplashScene, 0, [look](rt::Engine& e) { BuildSplash(e, look); });
}

}  // namespace quorbit::scenes

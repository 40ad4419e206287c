// Every text of every screen and dialog, as the window draws it, at a tall narrow phone, a small
// phone, the default window and a full-HD desktop: each text's laid-out block stays inside the
// window and inside the panel (or button) it sits on, a wrapped text fits its own place, no text
// is drawn smaller than the readable minimum, and no two texts of one panel, nor a text and
// another control of it, overlap. QUORBIT_TEST_SHOTS=DIR keeps a picture of each screen there.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/showing_ads.h"
#include "desktop/window_fixture.h"
#include "engine/os_desktop.h"
#include "match/game_manager.h"
#include "platform/pref_keys.h"
#include "scenes/scenes.h"

namespace quorbit::desktop::testing {
namespace {

struct Size {
  int w, h;
};

// A screen to check: the scene, how long it runs before, and what it opens on top.
struct Screen {
  std::string name;
  std::string scene;
  std::function<void(rt::Engine&)> open;  // after the scene's first second
};

bool Inside(const rt::PixelRect& inner, const rt::PixelRect& outer, float slack = 1.0f) {
  return inner.x >= outer.x - slack && inner.y >= outer.y - slack && inner.x + inner.w <= outer.x + outer.w + slack &&
         inner.y + inner.h <= outer.y + outer.h + slack;
}

bool Overlap(const rt::PixelRect& a, const rt::PixelRect& b, float slack = 0.5f) {
  return a.x + a.w > b.x + slack && b.x + b.w > a.x + slack && a.y + a.h > b.y + slack && b.y + b.h > a.y + slack;
}

std::ostream& operator<<(std::ostream& os, const rt::PixelRect& r) {
  return os << "[" << r.x << ".." << r.x + r.w << " x " << r.y << ".." << r.y + r.h << "]";
}

bool CoversWindow(const rt::GameObject& o, int width, int height) {
  const auto* image = o.GetComponent<rt::Image>();
  const auto* rect = o.GetComponent<rt::UIRect>();
  if (!image || !rect || !image->enabledImage) return false;
  const rt::PixelRect r = rect->ScreenRect();
  return r.w >= float(width) - 1.0f && r.h >= float(height) - 1.0f;
}

// The layer an element is drawn in: the outermost screen-wide backdrop it sits under (a modal
// panel), or the screen itself (null). Texts and buttons of one layer are seen together.
const rt::GameObject* LayerOf(const rt::GameObject* o, int width, int height) {
  const rt::GameObject* layer = nullptr;
  for (; o; o = o->parent())
    if (CoversWindow(*o, width, height)) layer = o;
  return layer;
}

bool IsWithin(const rt::GameObject* o, const rt::GameObject* ancestor) {
  for (; o; o = o->parent())
    if (o == ancestor) return true;
  return false;
}

// The nearest drawn panel under a text: its own or an ancestor's visible image that is not a
// screen-wide backdrop.
const rt::UIRect* PanelOf(const rt::GameObject* o, int width, int height) {
  for (; o; o = o->parent()) {
    const auto* image = o->GetComponent<rt::Image>();
    const auto* rect = o->GetComponent<rt::UIRect>();
    if (!image || !rect || !image->enabled() || !image->enabledImage || image->color.a < 0.3f) continue;
    if (CoversWindow(*o, width, height)) continue;  // a backdrop, not a panel
    return rect;
  }
  return nullptr;
}

// Everything wrong with the texts of one drawn frame.
std::string Faults(const FrameProbe& probe, rt::Engine& engine) {
  std::ostringstream out;
  const rt::PixelRect window{0, 0, float(probe.width), float(probe.height)};
  const std::vector<DrawnText>& texts = *probe.texts;
  std::vector<const rt::Button*> buttons;
  for (const rt::Button* b : engine.FindAll<rt::Button>())
    if (b->gameObject().activeInHierarchy()) buttons.push_back(b);
  for (size_t i = 0; i < texts.size(); ++i) {
    const DrawnText& t = texts[i];
    const auto* owner = static_cast<const rt::GameObject*>(t.owner);
    if (t.pixelSize < kMinTextPixels) out << "\"" << t.text << "\" is " << t.pixelSize << " px\n";
    if (!Inside(t.block, window)) out << "\"" << t.text << "\" " << t.block << " leaves the window\n";
    if (t.lines > 1 && t.block.h > t.place.h + 1.0f)
      out << "\"" << t.text << "\" wraps onto " << t.lines << " lines, " << t.block.h << " px in a place of "
          << t.place.h << "\n";
    if (t.block.w > t.place.w + 1.0f) out << "\"" << t.text << "\" is wider than its place\n";
    if (owner) {
      if (const rt::UIRect* panel = PanelOf(owner, probe.width, probe.height);
          panel && !Inside(t.block, panel->ScreenRect()))
        out << "\"" << t.text << "\" " << t.block << " leaves its panel " << panel->gameObject().name() << " "
            << panel->ScreenRect() << "\n";
      for (const rt::Button* b : buttons) {
        const rt::GameObject* bo = &b->gameObject();
        if (LayerOf(bo, probe.width, probe.height) != LayerOf(owner, probe.width, probe.height) ||
            IsWithin(owner, bo) || IsWithin(bo, owner))
          continue;
        const auto* rect = bo->GetComponent<rt::UIRect>();
        if (rect && Overlap(t.block, rect->ScreenRect()))
          out << "\"" << t.text << "\" " << t.block << " runs into the button " << bo->name() << "\n";
      }
    }
    for (size_t j = i + 1; j < texts.size(); ++j) {
      const DrawnText& u = texts[j];
      const auto* other = static_cast<const rt::GameObject*>(u.owner);
      if ((owner == nullptr) != (other == nullptr)) continue;
      if (owner && LayerOf(owner, probe.width, probe.height) != LayerOf(other, probe.width, probe.height)) continue;
      if (Overlap(t.block, u.block))
        out << "\"" << t.text << "\" " << t.block << " runs into \"" << u.text << "\" " << u.block << "\n";
    }
  }
  return out.str();
}

void Show(rt::Engine& engine, const std::string& name, bool shown = true) {
  rt::GameObject* o = engine.FindObject(name);
  ASSERT_NE(o, nullptr) << name;
  o->SetActive(shown);
}

// The result panel as the end handling leaves it: children 1, 2, 6 and 7 by the outcome.
void ShowResult(rt::Engine& /*engine*/, bool win, bool online, const std::string& reason = {}) {
  GameManager* gm = GameManager::Instance.get();
  ASSERT_NE(gm, nullptr);
  gm->isWin = win;
  rt::GameObject* panel = gm->resultPanel.get();
  ASSERT_NE(panel, nullptr);
  panel->SetActive(true);
  panel->child(1)->SetActive(win);
  panel->child(2)->SetActive(!win);
  panel->child(6)->SetActive(win || online);
  panel->child(7)->SetActive(!win && !online);
  if (online && gm->eloText.get()) gm->eloText.get()->text = win ? "ELO: 1015 (+15)" : "ELO: 992 (-8)";
  if (!reason.empty() && gm->resultReasonText.get()) {
    gm->resultReasonText.get()->text = reason;
    gm->resultReasonText.get()->gameObject().SetActive(true);
  }
}

std::vector<Screen> Screens() {
  return {
      {"splash", scenes::kSplashScene, nullptr},
      {"menu", "MainMenu", nullptr},
      {"settings", "MainMenu", [](rt::Engine& e) { Show(e, "PanelSetting"); }},
      {"name", "MainMenu", [](rt::Engine& e) { Show(e, "PanelNamePlayer"); }},
      {"more games", "MainMenu", [](rt::Engine& e) { Show(e, "PanelMoreGame"); }},
      {"rate", "MainMenu", [](rt::Engine& e) { Show(e, "PanelRateGame"); }},
      {"result notice", "MainMenu", [](rt::Engine& e) { Show(e, "PanelResultNotice"); }},
      {"level", "GameplayOffline", nullptr},
      {"level paused", "GameplayOffline", [](rt::Engine& e) { Show(e, "PausePanel"); }},
      {"continue offer", "GameplayOffline", [](rt::Engine& e) { Show(e, "ContinuePanel"); }},
      {"level won", "GameplayOffline", [](rt::Engine& e) { ShowResult(e, true, false); }},
      {"level lost", "GameplayOffline", [](rt::Engine& e) { ShowResult(e, false, false); }},
      {"match", "GameplayOnline", nullptr},
      {"match paused", "GameplayOnline", [](rt::Engine& e) { Show(e, "PausePanel"); }},
      {"match won", "GameplayOnline", [](rt::Engine& e) { ShowResult(e, true, true, "OPPONENT LEFT"); }},
      {"match lost", "GameplayOnline", [](rt::Engine& e) { ShowResult(e, false, true); }},
  };
}

class TextBoxes : public WindowTest, public ::testing::WithParamInterface<Size> {
 protected:
  TextBoxes() { xvfbScreen_ = "2000x1200x24"; }
  // Runs the window a few frames on the screen and returns the faults of its last frame.
  std::string Check(const Screen& screen, const std::function<void(int)>& beforeFrame = nullptr) {
    // A window run ends its engine: each screen gets a fresh one.
    engine_ = std::make_unique<rt::Engine>(services ? services() : rt::Engine::Services{});
    engine_->SetLogToStderr(false);
    scenes::RegisterAll(*engine_);
    engine_->prefs().Set(pref::kFirstPlayername, true);
    engine_->prefs().Set(pref::kNamePlayer, "WWWWWWWWWWWW");  // the widest name the entry takes
    engine_->prefs().Set(pref::kLevel, 139);
    engine_->LoadSceneNow(screen.scene);
    for (int i = 0; i < 150; ++i) engine_->Step(1.0f / 60.0f);  // past the fades
    if (screen.open) screen.open(*engine_);
    std::string faults;
    bool probed = false;
    WindowOptions o;
    o.width = GetParam().w;
    o.height = GetParam().h;
    o.frames = 4;
    o.frameTime = 1.0f / 60.0f;
    o.beforeFrame = beforeFrame;
    if (const char* dir = std::getenv("QUORBIT_TEST_SHOTS"); dir && *dir)
      o.screenshotPath = std::string(dir) + "/" + screen.name + "-" + std::to_string(o.width) + "x" +
                         std::to_string(o.height) + ".png";
    o.afterFrame = [&](const FrameProbe& p) {
      if (p.frame != o.frames - 1) return;
      faults = Faults(p, *engine_);
      probed = true;
      windowTexts.clear();
      for (const DrawnText& t : *p.texts)
        if (!t.owner) windowTexts.push_back(t.text);
    };
    const std::optional<int> rc = RunWindow(*engine_, o);
    EXPECT_EQ(rc, std::optional<int>(0)) << screen.name;
    EXPECT_TRUE(probed) << screen.name;
    return faults;
  }
  /// What the engine of the next Check runs on (the headless defaults when empty).
  std::function<rt::Engine::Services()> services;
  /// The texts the window's own layers drew in the last checked frame.
  std::vector<std::string> windowTexts;
  bool WindowDrew(const std::string& text) const {
    for (const std::string& t : windowTexts)
      if (t.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_P(TextBoxes, EveryTextStaysInItsPanelAndClearOfItsNeighbours) {
  for (const Screen& screen : Screens()) {
    SCOPED_TRACE(screen.name);
    EXPECT_EQ(Check(screen), "") << screen.name << " at " << GetParam().w << "x" << GetParam().h;
  }
}

TEST_P(TextBoxes, TheWindowsOwnDialogsToo) {
  // Escape on the bare menu asks before leaving the game.
  const Screen menu{"leave dialog", "MainMenu", nullptr};
  bool asked = false;
  EXPECT_EQ(Check(menu,
                  [&](int f) {
                    if (f != 1) return;
                    SDL_Event e{};
                    e.type = SDL_KEYDOWN;
                    e.key.keysym.sym = SDLK_ESCAPE;
                    e.key.state = SDL_PRESSED;
                    SDL_PushEvent(&e);
                    asked = true;
                  }),
            "");
  EXPECT_TRUE(asked);
  EXPECT_TRUE(WindowDrew("LEAVE THE GAME?"));

  // A store link no program could open: the window shows it to be opened by hand.
  services = [] {
    rt::Engine::Services s;
    s.os = std::make_unique<rt::DesktopOs>(rt::LogSink{},
                                           std::vector<std::vector<std::string>>{{"/nonexistent/quorbit-opener"}});
    return s;
  };
  const Screen link{"link dialog", "MainMenu",
                    [](rt::Engine& e) { e.os().OpenURL("market://details?id=com.quorbit.pairs3d"); }};
  EXPECT_EQ(Check(link), "");
  EXPECT_TRUE(WindowDrew("OPEN THIS PAGE"));

  // A rewarded video on screen over the continue offer, with its countdown and close control.
  services = [] {
    rt::Engine::Services s;
    s.ads = std::make_unique<ShowingAds>();
    return s;
  };
  const Screen video{"video overlay", "GameplayOffline", [](rt::Engine& e) { Show(e, "ContinuePanel"); }};
  EXPECT_EQ(Check(video), "");
  EXPECT_TRUE(WindowDrew("Rewarded video"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, TextBoxes,
                         ::testing::Values(Size{300, 1000}, Size{360, 640}, Size{540, 960}, Size{1920, 1080}),
                         [](const ::testing::TestParamInfo<Size>& i) {
                           return std::to_string(i.param.w) + "x" + std::to_string(i.param.h);
                         });

}  // namespace
}  // namespace quorbit::desktop::testing

// Any window size shows the whole portrait play column, letterboxed: the top bar above the heap,
// the table below it and the buttons below the table, all inside the window and apart. F11
// covers the screen and gives the window its size back.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <limits>
#include <string>

#include "desktop/window_events.h"
#include "desktop/window_fixture.h"
#include "match/game_manager.h"
#include "match/object.h"
#include "match/player.h"
#include "platform/graphics.h"
#include "platform/pref_keys.h"
#include "scenes/scenes.h"

namespace quorbit::desktop::testing {
namespace {

// Screen boxes (pixels, origin bottom-left) with the few relations the test needs.
struct Box {
  float x0 = std::numeric_limits<float>::max(), y0 = std::numeric_limits<float>::max();
  float x1 = std::numeric_limits<float>::lowest(), y1 = std::numeric_limits<float>::lowest();
  void Add(rt::Vec2 p) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  [[nodiscard]] bool empty() const { return x1 < x0; }
  [[nodiscard]] bool Inside(float w, float h) const {
    return x0 >= -0.5f && y0 >= -0.5f && x1 <= w + 0.5f && y1 <= h + 0.5f;
  }
  [[nodiscard]] bool Apart(const Box& o) const { return x1 <= o.x0 || o.x1 <= x0 || y1 <= o.y0 || o.y1 <= y0; }
};

std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << "[" << b.x0 << ".." << b.x1 << " x " << b.y0 << ".." << b.y1 << "]";
}

Box BoxOf(const rt::PixelRect& r) {
  Box b;
  b.Add({r.x, r.y});
  b.Add({r.x + r.w, r.y + r.h});
  return b;
}

// Where the camera shows the corners of every drawn box under `root`.
void AddMeshes(const rt::Camera& cam, const rt::GameObject& root, Box& box) {
  for (const auto& sp : root.components()) {
    const auto* m = dynamic_cast<const rt::MeshRenderer*>(sp.get());
    if (!m || !sp->enabled()) continue;
    const rt::Vec3 half = 0.5f * m->size;
    // The three low bits of i pick the signs of x, y and z: i = 5 is +x, -y, +z. All eight corners
    // are needed, since after rotation and projection any of them may be the outermost on screen.
    for (int i = 0; i < 8; ++i) {
      const rt::Vec3 corner((i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y, (i & 4) ? half.z : -half.z);
      const rt::Vec3 world = root.position() + root.rotation() * corner;
      box.Add(rt::Vec2(cam.WorldToScreenPoint(world)));
    }
  }
  // Inactive children are left out with everything below them; the root's own state is not looked
  // at.
  for (int i = 0; i < root.childCount(); ++i)
    if (const rt::GameObject* c = root.child(i); c && c->activeSelf()) AddMeshes(cam, *c, box);
}

struct Size {
  int w, h;
};

class Layout : public WindowTest, public ::testing::WithParamInterface<Size> {
 protected:
  // Set in the constructor because the base SetUp starts the display with this value. The screen
  // has to hold the largest case, 2560x1440.
  Layout() { xvfbScreen_ = "2600x1500x24"; }
  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    scenes::RegisterAll(*engine_);
  }
};

TEST_P(Layout, KeepsTheTopBarHeapTableAndButtonsInsideAndApart) {
  const Size size = GetParam();
  engine_->prefs().Set(pref::kLevel, 139);  // the fullest heap
  engine_->LoadSceneNow("GameplayOffline");
  for (int i = 0; i < 60 * 10; ++i) engine_->Step(1.0f / 60.0f);
  char name[32];
  std::snprintf(name, sizeof name, "layout-%dx%d", size.w, size.h);
  const Picture shot = Shoot(name, 3, nullptr, size.w, size.h);
  ASSERT_EQ(shot.width, size.w);
  ASSERT_EQ(shot.height, size.h);
  ASSERT_EQ(engine_->screen().width, size.w);
  ASSERT_EQ(engine_->screen().height, size.h);
  const float W = float(size.w), H = float(size.h);

  GameManager* gm = GameManager::Instance.get();
  ASSERT_NE(gm, nullptr);
  const rt::Camera& cam = *gm->mainCamera.get();
  Box heap;
  for (Object* o : engine_->FindAll<Object>()) heap.Add(rt::Vec2(cam.WorldToScreenPoint(o->gameObject().position())));
  Box table;
  AddMeshes(cam, *engine_->FindObject("Table"), table);
  const Box bar = BoxOf(engine_->FindObject("TopBar")->GetComponent<rt::UIRect>()->ScreenRect());
  const Box hint = BoxOf(engine_->FindObject("HintButton")->GetComponent<rt::UIRect>()->ScreenRect());
  const Box extra = BoxOf(engine_->FindObject("ExtraTimeButton")->GetComponent<rt::UIRect>()->ScreenRect());
  ASSERT_FALSE(heap.empty());
  ASSERT_FALSE(table.empty());

  for (const auto& [what, b] :
       {std::pair{"top bar", bar}, {"heap", heap}, {"table", table}, {"hint", hint}, {"extra time", extra}})
    EXPECT_TRUE(b.Inside(W, H)) << what << " " << b << " in " << W << "x" << H;
  EXPECT_GE(bar.y0, heap.y1) << "top bar " << bar << " over heap " << heap;
  EXPECT_GE(heap.y0, table.y0) << "heap " << heap << " table " << table;
  EXPECT_GE(table.y0, std::max(hint.y1, extra.y1) - 1.0f) << "table " << table << " buttons " << hint << extra;
  EXPECT_TRUE(hint.Apart(extra));
  EXPECT_TRUE(bar.Apart(hint));
  // Letterboxed: the column keeps the portrait shape, whatever the window's.
  const rt::PixelRect column = rt::CanvasRect(engine_->screen());
  EXPECT_NEAR(column.w / column.h, 720.0f / 1280.0f, 0.01f);
  EXPECT_TRUE(column.w >= W - 1.0f || column.h >= H - 1.0f);
}

// Online, both tables are in full view: each slot of the player's and of the opponent's table
// lies inside the window and under no panel of the screen (the top bar with the scores, the
// status line, the hint button).
TEST_P(Layout, ShowsBothTablesOfAMatchUncovered) {
  const Size size = GetParam();
  engine_->LoadSceneNow("GameplayOnline");
  for (int i = 0; i < 30; ++i) engine_->Step(1.0f / 60.0f);
  char name[32];
  std::snprintf(name, sizeof name, "online-%dx%d", size.w, size.h);
  const Picture shot = Shoot(name, 3, nullptr, size.w, size.h);
  ASSERT_EQ(shot.width, size.w);
  const float W = float(size.w), H = float(size.h);
  GameManager* gm = GameManager::Instance.get();
  ASSERT_NE(gm, nullptr);
  const rt::Camera& cam = *gm->mainCamera.get();
  std::vector<std::pair<std::string, Box>> panels;
  for (const rt::Image* image : engine_->FindAll<rt::Image>()) {
    const rt::GameObject& o = image->gameObject();
    const auto* rect = o.GetComponent<rt::UIRect>();
    if (!o.activeInHierarchy() || !image->enabledImage || image->color.a < 0.3f || !rect) continue;
    const Box b = BoxOf(rect->ScreenRect());
    if (b.x1 - b.x0 >= W - 1.0f && b.y1 - b.y0 >= H - 1.0f) continue;  // the fade, not a panel
    panels.emplace_back(o.name(), b);
  }
  ASSERT_FALSE(panels.empty());
  for (const char* table : {"TableOnline1", "TableOnline2"}) {
    const rt::GameObject* t = engine_->FindObject(table);
    ASSERT_NE(t, nullptr) << table;
    for (int slot = 0; slot < 2; ++slot) {
      Box b;
      AddMeshes(cam, *t->child(slot), b);
      ASSERT_FALSE(b.empty()) << table << " slot " << slot;
      EXPECT_TRUE(b.Inside(W, H)) << table << " slot " << slot << " " << b << " in " << W << "x" << H;
      for (const auto& [panel, p] : panels)
        EXPECT_TRUE(b.Apart(p)) << table << " slot " << slot << " " << b << " under " << panel << " " << p;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, Layout,
                         ::testing::Values(Size{300, 1000}, Size{1000, 700}, Size{1920, 1080}, Size{360, 640},
                                           Size{2560, 1440}, Size{540, 960}),
                         [](const auto& info) {
                           // Joined by an "x" because test names may hold only letters, digits and
                           // underscores.
                           return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

// Where and how large the display server (the test's own Xvfb) has the game's window now, asked
// from outside the game (what SDL says is only what the game asked for): "X Y W H", or "" when
// that cannot be told.
std::string RealGeometry() {
  FILE* p = popen("xdotool search --name '^Quorbit$' getwindowgeometry --shell %1 2>/dev/null", "r");
  if (!p) return "";
  int x = -1, y = -1, width = -1, height = -1;
  char line[128];
  while (std::fgets(line, sizeof line, p)) {
    std::sscanf(line, "X=%d", &x);
    std::sscanf(line, "Y=%d", &y);
    std::sscanf(line, "WIDTH=%d", &width);
    std::sscanf(line, "HEIGHT=%d", &height);
  }
  pclose(p);
  if (width < 0 || height < 0) return "";
  return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " " + std::to_string(height);
}

// No window manager runs under Xvfb: the window itself must cover the screen and restore its
// size, for real (the display server's own geometry of the window), not only in what SDL says.
TEST_F(WindowTest, F11CoversTheScreenAndGivesTheWindowItsSizeBack) {
  if (std::system("xdotool version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xdotool is not installed (scripts/setup installs it)";
  engine_->LoadSceneNow("Showcase");
  int fullW = 0, fullH = 0, backW = 0, backH = 0;
  std::string before, full, back;
  double cornerFull = -1.0;
  WindowOptions o;
  o.width = 500;
  o.height = 800;
  o.frames = 40;
  o.frameTime = 1.0f / 60.0f;
  o.beforeFrame = [&](int f) {
    if (f == 1) before = RealGeometry();
    if (f == 2) PushKey(SDLK_F11);
    if (f == 18) {
      fullW = engine_->screen().width;
      fullH = engine_->screen().height;
      full = RealGeometry();
      PushKey(SDLK_F11);
    }
    if (f == 38) {
      backW = engine_->screen().width;
      backH = engine_->screen().height;
      back = RealGeometry();
    }
  };
  // The frame drawn while fullscreen reaches the screen's far corner (a window left at its old
  // size has no pixels there).
  o.afterFrame = [&](const FrameProbe& p) {
    if (p.frame == 17) cornerFull = p.meanBrightness({float(p.width) - 100.0f, 0.0f, 100.0f, 100.0f});
  };
  ASSERT_EQ(RunWindow(*engine_, o), std::optional<int>(0));
  EXPECT_EQ(fullW, 1280);
  EXPECT_EQ(fullH, 1024);
  EXPECT_EQ(full, "0 0 1280 1024");
  EXPECT_GT(cornerFull, 0.01);
  EXPECT_EQ(backW, 500);
  EXPECT_EQ(backH, 800);
  EXPECT_EQ(back, before);
  EXPECT_NE(before.find(" 500 800"), std::string::npos) << before;
}

}  // namespace
}  // namespace quorbit::desktop::testing

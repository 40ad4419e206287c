// Pointer and keyboard routing: colliders under the pointer, UI above 3D, sliders, text fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine_fixture.h"

namespace rt {
namespace {

// Counts the pointer callbacks that reach its object, so a test can tell which object a press or
// release was routed to.
struct PressLog : Component {
  int downs = 0, ups = 0;
  void OnPointerDown() override { ++downs; }
  void OnPointerUp() override { ++ups; }
};

// The fixture member must stay declared ahead of the engine reference: members initialise in
// declaration order, and the reference is bound from the fixture.
struct InputTest : ::testing::Test {
  testing::EngineFixture f;
  Engine& e = f.engine();
  Camera* cam = nullptr;
  // Half of 720 by 1280, the size the covering image below uses. The camera looks straight at the
  // origin, so this point lies over a box placed there and over an element with zero offset.
  Vec2 center{360.0f, 640.0f};

  void SetUp() override {
    GameObject& c = e.CreateObject("camera");
    c.SetPosition(Vec3(0, 0, 10));  // looking down -z at the origin
    cam = &c.AddComponent<Camera>();
  }

  // The press log sits on the same object as the collider, which is where the tests look for the
  // callbacks.
  GameObject& Box(const char* name, Vec3 pos, Vec3 size, bool trigger = false) {
    GameObject& o = e.CreateObject(name);
    o.SetPosition(pos);
    auto& b = o.AddComponent<BoxCollider>();
    b.size = size;
    b.isTrigger = trigger;
    o.AddComponent<PressLog>();
    return o;
  }

  // A null parent makes the element a root, and a zero offset centres it on the point the tests
  // click.
  GameObject& Ui(const char* name, Vec2 offset, Vec2 size, GameObject* parent = nullptr) {
    GameObject& o = e.CreateObject(name, parent);
    auto& r = o.AddComponent<UIRect>();
    r.offset = offset;
    r.size = size;
    return o;
  }
};

TEST_F(InputTest, PressGoesToTheColliderAndReleaseToThePressedObject) {
  GameObject& item = Box("item", Vec3(0), Vec3(1));
  GameObject& other = Box("other", Vec3(3, 0, 0), Vec3(1));
  f.PressAt(center);
  EXPECT_TRUE(e.input().pointerHeld());
  auto* log = item.GetComponent<PressLog>();
  EXPECT_EQ(log->downs, 1);
  f.ReleaseAt(cam->WorldToScreenPoint(Vec3(3, 0, 0)));  // released over another object
  EXPECT_EQ(log->ups, 1);
  // Neither counter ever goes down, so a zero sum proves that both are zero.
  EXPECT_EQ(other.GetComponent<PressLog>()->downs + other.GetComponent<PressLog>()->ups, 0);
  f.ClickAt(Vec2(5, 5));  // nothing under the pointer
  EXPECT_EQ(log->downs, 1);
}

TEST_F(InputTest, TriggerInFrontNeverTakesThePress) {
  GameObject& item = Box("item", Vec3(0), Vec3(1));
  // The zone spans z 0 to 4 and the item's front face is at z 0.5, so a ray from the camera at z
  // 10 enters the zone first.
  GameObject& zone = Box("zone", Vec3(0, 0, 2), Vec3(4), true);  // between camera and item
  f.PressAt(center);
  EXPECT_EQ(item.GetComponent<PressLog>()->downs, 1);
  EXPECT_EQ(zone.GetComponent<PressLog>()->downs, 0);
  // A ray from the camera still reports the zone first.
  auto hit = e.physics().Raycast(cam->ScreenPointToRay(center));
  // The same ray does report the trigger, so passing over triggers belongs to pointer routing and
  // not to raycasts in general.
  ASSERT_TRUE(hit);
  EXPECT_EQ(&hit->collider->gameObject(), &zone);
}

TEST_F(InputTest, ReleaseAfterThePressedObjectIsGoneIsSafe) {
  GameObject& item = Box("item", Vec3(0), Vec3(1));
  f.PressAt(center);
  e.Destroy(item);
  // Destruction completes during this frame, so the release arrives with the pressed object gone.
  // The item reference must not be used from here on.
  f.Step();
  f.ReleaseAt(center);
  EXPECT_FALSE(e.input().pointerHeld());
}

TEST_F(InputTest, ButtonAboveA3DObjectTakesTheClick) {
  GameObject& item = Box("item", Vec3(0), Vec3(1));
  GameObject& b = Ui("button", Vec2(0), Vec2(200, 100));
  auto& button = b.AddComponent<Button>();
  int clicks = 0;
  button.AddListener([&] { ++clicks; });
  f.PressAt(center);
  EXPECT_TRUE(button.pressed);
  EXPECT_EQ(button.look(), Button::Look::Pressed);
  f.ReleaseAt(center);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(item.GetComponent<PressLog>()->downs, 0);
  EXPECT_TRUE(button.hovered);
  // Released off the button: no click.
  f.PressAt(center);
  f.ReleaseAt(Vec2(10, 10));
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(button.hovered);
  // Not interactable: still blocks, never clicks.
  button.interactable = false;
  f.ClickAt(center);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(item.GetComponent<PressLog>()->downs, 0);
  // Hidden: the press reaches the item.
  b.SetActive(false);
  f.ClickAt(center);
  // The count covers the whole test, so 1 also confirms that none of the earlier presses leaked
  // through the button.
  EXPECT_EQ(item.GetComponent<PressLog>()->downs, 1);
}

TEST_F(InputTest, TopMostElementWinsByOrderThenHierarchy) {
  GameObject& panel = Ui("panel", Vec2(0), Vec2(400, 400));
  auto& panelButton = panel.AddComponent<Button>();
  GameObject& childObj = Ui("child", Vec2(0), Vec2(100, 100), &panel);
  auto& child = childObj.AddComponent<Button>();
  int panelClicks = 0, childClicks = 0;
  panelButton.AddListener([&] { ++panelClicks; });
  child.AddListener([&] { ++childClicks; });
  f.ClickAt(center);
  EXPECT_EQ(childClicks, 1);  // children sit above their parents
  EXPECT_EQ(panelClicks, 0);
  GameObject& coverObj = Ui("cover", Vec2(0), Vec2(720, 1280));
  auto& cover = coverObj.AddComponent<Image>();
  cover.blocksPointer = true;
  f.ClickAt(center);  // a later root covers both
  // An unchanged count shows that the image took the click, although it has no button or listener
  // of its own.
  EXPECT_EQ(childClicks, 1);
  coverObj.GetComponent<UIRect>()->sortOrder = -1;  // now below
  f.ClickAt(center);
  EXPECT_EQ(childClicks, 2);
  cover.enabledImage = false;
  panel.GetComponent<UIRect>()->sortOrder = 5;  // the whole panel above: the child is its
  f.ClickAt(center);                            // own order 0, so the panel wins now
  EXPECT_EQ(panelClicks, 1);
}

TEST_F(InputTest, SliderFollowsThePointerWhileHeld) {
  GameObject& s = Ui("slider", Vec2(0), Vec2(400, 40));
  auto& slider = s.AddComponent<Slider>();
  std::vector<float> seen;
  slider.AddListener([&](float v) { seen.push_back(v); });
  // Points are taken as fractions of the real rectangle, so the expected value is (x - r.x) / r.w:
  // a quarter of the width along gives 0.25.
  const PixelRect r = s.GetComponent<UIRect>()->ScreenRect();
  f.PressAt(Vec2(r.x + r.w * 0.25f, r.y + r.h * 0.5f));
  EXPECT_NEAR(slider.value(), 0.25f, 1e-4f);
  f.MoveTo(Vec2(r.x + r.w * 0.75f, 0.0f));  // leaving the rect vertically keeps the drag
  EXPECT_NEAR(slider.value(), 0.75f, 1e-4f);
  // 50 pixels left of the edge would give a negative value, so the result is clamped to 0.
  f.MoveTo(Vec2(r.x - 50.0f, 0.0f));
  EXPECT_EQ(slider.value(), 0.0f);
  f.ReleaseAt(Vec2(r.x + r.w, 0.0f));  // the move before the release still counts
  EXPECT_EQ(slider.value(), 1.0f);
  f.MoveTo(Vec2(r.x + r.w * 0.5f, r.y));  // released: no longer follows
  EXPECT_EQ(slider.value(), 1.0f);
  // The press, two moves and the release each notify once; the move after the release adds
  // nothing.
  EXPECT_EQ(seen, (std::vector<float>{0.25f, 0.75f, 0.0f, 1.0f}));
  slider.SetValueWithoutNotify(0.5f);
  EXPECT_EQ(seen.size(), 4u);
}

TEST_F(InputTest, TextGoesToTheFocusedField) {
  GameObject& a = Ui("a", Vec2(0, 200), Vec2(300, 60));
  GameObject& b = Ui("b", Vec2(0, -200), Vec2(300, 60));
  auto& fa = a.AddComponent<InputField>();
  auto& fb = b.AddComponent<InputField>();
  std::string submitted;
  fa.AddSubmitListener([&](const std::string& s) { submitted = s; });
  // The frame that follows consumes this text without a focused field, so it must not turn up
  // later in the field that gains focus.
  e.input().TypeText("lost");  // nothing focused yet
  f.Step();
  f.ClickAt(a.GetComponent<UIRect>()->ScreenRect().center());
  EXPECT_TRUE(fa.focused);
  // The newline must not be stored. "Ana" loses its "a" to the backspace and gains the next text;
  // a stored newline would be what the backspace removed, leaving the "a" in place.
  e.input().TypeText("Ana\n");
  e.input().Backspace();
  // The two escaped bytes form one UTF-8 character, which has to reach the field whole.
  e.input().TypeText("n\xC3\xA9");
  e.input().Submit();
  f.Step();
  EXPECT_EQ(fa.text, "Ann\xC3\xA9");
  EXPECT_EQ(submitted, "Ann\xC3\xA9");
  f.ClickAt(b.GetComponent<UIRect>()->ScreenRect().center());
  EXPECT_FALSE(fa.focused);
  EXPECT_TRUE(fb.focused);
  e.input().TypeText("x");
  f.Step();
  EXPECT_EQ(fb.text, "x");
  EXPECT_EQ(fa.text, "Ann\xC3\xA9");
}

TEST_F(InputTest, KeyDownLastsOneFrame) {
  // Records what each callback sees per call, so the vectors show both the frame and the phase in
  // which the key counts as down.
  struct KeyWatch : Component {
    std::vector<bool> inUpdate, inFixed;
    void Update() override { inUpdate.push_back(engine().input().GetKeyDown(Key::Space)); }
    void FixedUpdate() override { inFixed.push_back(engine().input().GetKeyDown(Key::Space)); }
  };
  auto& w = e.CreateObject("w").AddComponent<KeyWatch>();
  e.input().PressKey(Key::Space);
  // With this frame length one physics step runs per frame, hence three entries in both vectors.
  // The key is not released in between, so the later false values come from the frame change
  // alone.
  f.Step(3, 0.02f);
  EXPECT_EQ(w.inUpdate, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(w.inFixed, (std::vector<bool>{false, false, false}));  // physics runs before input
  EXPECT_FALSE(e.input().GetKeyDown(Key::E));
}

}  // namespace
}  // namespace rt

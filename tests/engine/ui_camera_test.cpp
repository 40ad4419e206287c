// Camera conversions, canvas layout, UTF-16 lengths, the text limit, audio and particles.
#include <gtest/gtest.h>

#include <tuple>

#include "support/engine_fixture.h"

namespace rt {
namespace {

struct UiCameraTest : ::testing::Test {
  testing::EngineFixture f;
  Engine& e = f.engine();
};

TEST_F(UiCameraTest, CameraRoundTripsAndConventions) {
  GameObject& c = e.CreateObject("camera");
  c.SetPosition(Vec3(1, 8, 6));
  c.SetRotation(EulerDegrees(Vec3(-50, 20, 0)));
  auto& cam = c.AddComponent<Camera>();
  EXPECT_EQ(e.mainCamera(), &cam);
  for (const Vec3 w : {Vec3(0), Vec3(2, 1, -3), Vec3(-4, 0.5f, 1)}) {
    // The z of the result is the depth in front of the camera. ScreenToWorldPoint needs it to find
    // the point again; x and y alone give only the ray checked below.
    const Vec3 s = cam.WorldToScreenPoint(w);
    EXPECT_GT(s.z, 0.0f);
    const Vec3 back = cam.ScreenToWorldPoint(s);
    EXPECT_NEAR(glm::length(back - w), 0.0f, 1e-3f);
    const Ray ray = cam.ScreenPointToRay(Vec2(s));
    const Vec3 toPoint = glm::normalize(w - ray.origin);
    // With both vectors of unit length, a dot product of 1 means that the ray runs from its origin
    // straight through w.
    EXPECT_NEAR(glm::dot(toPoint, ray.direction), 1.0f, 1e-5f);
  }
  // A camera at the origin looks down -z; up on screen is +y; origin bottom-left.
  GameObject& plain = e.CreateObject("plain");
  auto& flat = plain.AddComponent<Camera>();
  EXPECT_EQ(e.mainCamera(), &flat);  // the last one made
  const Vec3 centre = flat.WorldToScreenPoint(Vec3(0, 0, -5));
  // The middle of the fixture's 720 by 1280 screen. Depth is positive in front of the camera, so a
  // world z of -5 comes out as 5.
  EXPECT_NEAR(centre.x, 360.0f, 1e-3f);
  EXPECT_NEAR(centre.y, 640.0f, 1e-3f);
  EXPECT_NEAR(centre.z, 5.0f, 1e-5f);
  EXPECT_GT(flat.WorldToScreenPoint(Vec3(0, 1, -5)).y, 640.0f);
  EXPECT_GT(flat.WorldToScreenPoint(Vec3(1, 0, -5)).x, 360.0f);
  // Disabling the newest camera hands the role of main camera back to the earlier one, which is
  // still enabled.
  flat.SetEnabled(false);
  EXPECT_EQ(e.mainCamera(), &cam);
}

// A character of up to three bytes counts one unit and a four-byte one counts two, so the mixed
// case gives 1 + 2 + 1 = 4. Bytes that form no character count one each.
TEST_F(UiCameraTest, Utf16LengthTable) {
  const std::tuple<const char*, int> cases[] = {
      {"", 0},
      {"abc", 3},
      {"\xC3\xA9", 1},          // e acute, 2 bytes
      {"\xE2\x82\xAC", 1},      // euro sign, 3 bytes
      {"\xF0\x9F\x98\x80", 2},  // emoji, 4 bytes: a surrogate pair
      {"a\xF0\x9F\x98\x80z", 4},
      {"\xFF", 1},      // invalid byte
      {"\xE2\x82", 2},  // truncated sequence: each byte counts
  };
  for (const auto& [text, units] : cases) EXPECT_EQ(Utf16Length(text), units) << text;
}

TEST_F(UiCameraTest, CharacterLimitCountsUtf16Units) {
  GameObject& o = e.CreateObject("field");
  auto& field = o.AddComponent<InputField>();
  field.characterLimit = 3;
  field.Type("a\xF0\x9F\x98\x80\xF0\x9F\x98\x80");  // 1 + 2 fit, the second emoji would not
  EXPECT_EQ(field.text, "a\xF0\x9F\x98\x80");
  // Takes away the whole emoji, four bytes and two units at once, so no broken sequence is left
  // behind.
  field.Backspace();
  EXPECT_EQ(field.text, "a");
  field.characterLimit = 0;  // unlimited
  field.Type(std::string(50, 'x'));
  // The "a" left by the backspace plus the fifty typed here.
  EXPECT_EQ(Utf16Length(field.text), 51);
}

TEST_F(UiCameraTest, ScreenRectFollowsTheCanvasRule) {
  e.screen() = Screen{1440, 1280};  // wider than the reference: scale 1, canvas centred
  GameObject& root = e.CreateObject("root");
  auto& r = root.AddComponent<UIRect>();
  r.anchor = Vec2(0, 0);
  r.pivot = Vec2(0, 0);
  r.offset = Vec2(10, 20);
  r.size = Vec2(100, 50);
  PixelRect px = r.ScreenRect();
  // The canvas is 720 wide at scale 1, so (1440 - 720) / 2 = 360 pixels lie to its left, and the
  // offset adds 10.
  EXPECT_FLOAT_EQ(px.x, 360.0f + 10.0f);
  EXPECT_FLOAT_EQ(px.y, 20.0f);
  EXPECT_FLOAT_EQ(px.w, 100.0f);
  GameObject& child = e.CreateObject("child", &root);
  auto& cr = child.AddComponent<UIRect>();
  // A stretched child takes its parent's rectangle, hence the left edge at 370 and the height of
  // 50 without a size of its own.
  cr.stretch = true;
  px = cr.ScreenRect();
  EXPECT_FLOAT_EQ(px.x, 370.0f);
  EXPECT_FLOAT_EQ(px.h, 50.0f);
  GameObject& full = e.CreateObject("full");
  auto& fr = full.AddComponent<UIRect>();
  fr.stretch = true;
  px = fr.ScreenRect();
  EXPECT_FLOAT_EQ(px.w, 1440.0f);  // a stretched root covers the whole screen
  e.screen() = Screen{360, 640};   // half the reference: everything scales by 0.5
  // 360 / 720 and 640 / 1280 both give 0.5. The layout is worked out when asked for, so the new
  // screen counts without a frame in between.
  EXPECT_FLOAT_EQ(r.CanvasScale(), 0.5f);
  EXPECT_FLOAT_EQ(r.ScreenRect().w, 50.0f);
}

TEST_F(UiCameraTest, AudioRecordsPlaysWithTheListenerVolume) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = "click";
  clip->samples.assign(4410, 0.0f);  // 0.1 s
  e.audio().RegisterClip(clip);
  EXPECT_EQ(e.audio().FindClip("click"), clip);
  e.audio().SetListenerVolume(0.5f);
  e.RegisterTemplate("sound", [clip](Engine& en) -> GameObject& {
    GameObject& o = en.CreateObject("sound");
    auto& s = o.AddComponent<AudioSource>();
    s.clip = clip;
    s.volume = 0.8f;
    s.playOnAwake = true;
    return o;
  });
  GameObject* o = e.Instantiate(Template{"sound"}, Vec3(0), Quat(1, 0, 0, 0));
  // The play is already recorded when Instantiate returns, with no frame stepped, and it uses the
  // clip and volume set in the template.
  ASSERT_EQ(e.audio().plays().size(), 1u);
  EXPECT_EQ(e.audio().plays()[0].clip, "click");
  // The source's own volume times the listener's: 0.8 * 0.5 = 0.4.
  EXPECT_FLOAT_EQ(e.audio().plays()[0].volume, 0.4f);
  auto* src = o->GetComponent<AudioSource>();
  EXPECT_TRUE(src->isPlaying());
  f.Step(10);
  EXPECT_FALSE(src->isPlaying());
  src->mute = true;
  src->Play();
  // A muted source adds no record, so the count still shows only the play from the start.
  EXPECT_EQ(e.audio().plays().size(), 1u);
}

TEST_F(UiCameraTest, ParticleBurstRemovesItselfAfterItsLifetime) {
  GameObject& o = e.CreateObject("burst");
  auto& p = o.AddComponent<ParticleBurst>();
  p.lifetime = 0.5f;
  Ref<GameObject> ref(&o);
  f.Step(24, 0.02f);
  EXPECT_TRUE(ref);
  // The first 24 frames reach 0.48 s, short of the lifetime; two more make 0.52 s. The reference
  // is to the object, so this shows that the whole object goes, not just the component.
  f.Step(2, 0.02f);
  EXPECT_FALSE(ref);
}

}  // namespace
}  // namespace rt

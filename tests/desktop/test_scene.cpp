/*
 * Supplies the window tests with scenes to draw and numbers to judge the result by. Two builders
 * are registered with the engine: a showcase of the shapes with some UI, and a drag scene whose
 * one item is steered by DragProbe through its rigid body. ApplyQuality changes the engine's
 * settings and the volumes that exist when it is called, so it belongs after the scene is built.
 * The picture helpers load a PNG into plain RGB bytes and reduce it to a spread or a difference.
 * The stb_image code is compiled in here as static functions, so it cannot clash with another copy
 * at link time.
 */
#include "desktop/test_scene.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <glm/gtc/quaternion.hpp>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace quorbit::desktop::testing {

rt::GameObject& Solid(rt::Engine& e, const char* name, rt::MeshShape shape, rt::Vec3 pos, rt::Vec3 size, rt::Color c,
                      bool outline, bool collider) {
  rt::GameObject& o = e.CreateObject(name);
  o.SetPosition(pos);
  auto& mr = o.AddComponent<rt::MeshRenderer>();
  mr.shape = shape;
  mr.size = size;
  mr.color = c;
  mr.outline = outline;
  mr.gloss = 0.6f;
  if (collider) o.AddComponent<rt::BoxCollider>().size = size;
  return o;
}

namespace {

// `at` and `target` must differ, and neither may lie straight above the other, or the look
// rotation has no defined sideways axis.
void AddCamera(rt::Engine& e, rt::Vec3 at, rt::Vec3 target) {
  rt::GameObject& cam = e.CreateObject("Main Camera");
  cam.SetPosition(at);
  cam.SetRotation(glm::quatLookAt(glm::normalize(target - at), rt::Vec3(0, 1, 0)));
  auto& c = cam.AddComponent<rt::Camera>();
  c.fieldOfView = 50.0f;
  c.background = {0.16f, 0.2f, 0.36f, 1.0f};
}

// Anchor y is 1 at the top edge and 0 at the bottom, so pieces hung from the top take a negative
// offset (the star's -230) and those standing on the bottom a positive one (the button's 110).
rt::UIRect& Ui(rt::GameObject& o, rt::Vec2 anchor, rt::Vec2 offset, rt::Vec2 size, int sortOrder = 0) {
  auto& r = o.AddComponent<rt::UIRect>();
  r.anchor = anchor;
  r.offset = offset;
  r.size = size;
  r.sortOrder = sortOrder;
  return r;
}

const rt::Color kPalette[8] = {{0.902f, 0.624f, 0.0f, 1},   {0.337f, 0.706f, 0.914f, 1}, {0.0f, 0.62f, 0.451f, 1},
                               {0.941f, 0.894f, 0.259f, 1}, {0.0f, 0.447f, 0.698f, 1},   {0.835f, 0.369f, 0.0f, 1},
                               {0.8f, 0.475f, 0.655f, 1},   {0.87f, 0.87f, 0.85f, 1}};

}  // namespace

void RegisterShowcaseScene(rt::Engine& engine) {
  engine.RegisterScene("Showcase", 7, [](rt::Engine& e) {
    AddCamera(e, {0.0f, 7.5f, 5.5f}, {0.0f, 0.0f, 0.3f});
    rt::GameObject& light = e.CreateObject("Light");
    light.AddComponent<rt::DirectionalLight>().direction = {-0.35f, -1.0f, -0.45f};
    e.CreateObject("Volume").AddComponent<rt::PostProcessVolume>();
    Solid(e, "Floor", rt::MeshShape::Box, {0, -0.25f, 0}, {9, 0.5f, 12}, {0.93f, 0.86f, 0.74f, 1}, false, true);
    Solid(e, "Table", rt::MeshShape::RoundedBox, {0, 0.1f, 2.4f}, {3.0f, 0.2f, 1.2f}, {0.55f, 0.35f, 0.25f, 1}, false,
          true);
    for (int i = 0; i < static_cast<int>(rt::MeshShape::Count); ++i) {
      // Six items to a row: shape 8 gets column 2, row 1 and so x = -0.5, z = -0.75. A fifth row,
      // from shape 24 on, would lie at z = 2.4, over the table, which spans z 1.8 to 3.0.
      const int col = i % 6, row = i / 6;
      const rt::Vec3 pos(-2.5f + float(col), 0.45f, -1.8f + float(row) * 1.05f);
      rt::GameObject& item = Solid(e, "Item", static_cast<rt::MeshShape>(i), pos, {0.75f, 0.75f, 0.75f},
                                   kPalette[i % 8], true, false);
      item.SetRotation(rt::EulerDegrees({-35.0f, float(i) * 17.0f, 0.0f}));
    }
    // A spark burst caught in mid-air and a glass block: the particle and blended passes.
    rt::GameObject& fx = e.CreateObject("Sparks");
    fx.SetPosition({1.6f, 1.0f, 2.4f});
    auto& burst = fx.AddComponent<rt::ParticleBurst>();
    // The lifetime is so long beside the age that the burst neither ends nor visibly fades while a
    // test runs.
    burst.lifetime = 1000.0f;
    burst.age = 0.35f;
    burst.count = 60;
    Solid(e, "Glass", rt::MeshShape::RoundedBox, {-1.6f, 0.6f, 2.4f}, {0.9f, 0.9f, 0.9f}, {0.6f, 0.85f, 1.0f, 0.45f},
          false, false);
    rt::GameObject& label = e.CreateObject("Label");
    Ui(label, {0.5f, 1.0f}, {0.0f, kLabelY}, {600.0f, 90.0f});
    auto& t = label.AddComponent<rt::Text>();
    t.text = kLabelText;
    t.fontSize = 60.0f;
    t.bold = true;
    t.color = {1, 1, 1, 1};
    rt::GameObject& star = e.CreateObject("Star");
    Ui(star, {0.0f, 1.0f}, {70.0f, -230.0f}, {100.0f, 100.0f});
    star.AddComponent<rt::Image>().picture = "star";
    rt::GameObject& button = e.CreateObject("Button");
    Ui(button, {0.5f, 0.0f}, {0.0f, 110.0f}, {420.0f, 110.0f});
    auto& img = button.AddComponent<rt::Image>();
    img.color = {0.95f, 0.35f, 0.45f, 1};
    img.cornerRadius = 40.0f;
    button.AddComponent<rt::Button>();
    // As a child of the button, the caption is centred on it by the 0.5 anchor and comes after it
    // in the drawing order.
    rt::GameObject& caption = e.CreateObject("Caption", &button);
    Ui(caption, {0.5f, 0.5f}, {0, 0}, {400.0f, 100.0f});
    auto& ct = caption.AddComponent<rt::Text>();
    ct.text = "PLAY";
    ct.fontSize = 48.0f;
    ct.bold = true;
    rt::GameObject& slider = e.CreateObject("Slider");
    Ui(slider, {0.5f, 0.0f}, {0.0f, 250.0f}, {460.0f, 50.0f});
    slider.AddComponent<rt::Slider>().SetValueWithoutNotify(0.6f);
  });
}

void DragProbe::OnPointerDown() {
  held = true;
  ++presses;
  // While held, the item moves by the velocity that Update sets; gravity would keep pulling it
  // below its target.
  if (auto* rb = GetComponent<rt::Rigidbody>()) rb->SetUseGravity(false);
}

void DragProbe::OnPointerUp() {
  held = false;
  ++releases;
  if (auto* rb = GetComponent<rt::Rigidbody>()) {
    rb->SetUseGravity(true);
    // Clears the velocity left from the last Update, so the item drops from where it was let go
    // instead of being thrown.
    rb->SetVelocity(rt::Vec3(0.0f));
  }
  // Over the table when the item hangs above the table's drop zone.
  if (rt::GameObject* zone = engine().FindObject("TableZone")) {
    const rt::Vec3 d = gameObject().position() - zone->position();
    // The limits are half the zone's 2.5 by 1.2 footprint, and height is ignored. With the zone at
    // x 0, z 2.5, a release at x 1.0, z 2.9 counts and one at x 1.0, z 3.2 does not. Without a
    // zone the flag keeps its earlier value.
    releasedOverTable = std::abs(d.x) < 1.25f && std::abs(d.z) < 0.6f;
  }
}

void DragProbe::Update() {
  if (!held) return;
  rt::Camera* cam = engine().mainCamera();
  auto* rb = GetComponent<rt::Rigidbody>();
  if (!cam || !rb) return;
  // Fly towards the pointer's point on the plane one unit above the floor.
  const rt::Ray ray = cam->ScreenPointToRay(engine().input().pointerPosition());
  // A ray almost level with the plane would divide by nearly zero and put the target extremely far
  // away.
  if (std::abs(ray.direction.y) < 1e-4f) return;
  // Solves origin.y + t * direction.y = 1. From a height of 9 with direction.y = -0.8, t is 10 and
  // the point lies at y = 1.
  const float t = (1.0f - ray.origin.y) / ray.direction.y;
  const rt::Vec3 target = ray.origin + ray.direction * t;
  // The speed grows with the distance: half a unit away gives 6 units a second. At 60 steps a
  // second each step closes about a fifth of the gap, so the item slows down as it arrives.
  rb->SetVelocity((target - gameObject().position()) * 12.0f);
}

void RegisterDragScene(rt::Engine& engine) {
  engine.RegisterScene("Drag", 8, [](rt::Engine& e) {
    AddCamera(e, {0.0f, 9.0f, 4.0f}, {0.0f, 0.0f, 0.0f});
    e.CreateObject("Light").AddComponent<rt::DirectionalLight>();
    Solid(e, "Floor", rt::MeshShape::Box, {0, -0.25f, 0}, {12, 0.5f, 12}, {0.9f, 0.85f, 0.75f, 1}, false, true);
    rt::GameObject& table = Solid(e, "Table", rt::MeshShape::Box, {0, 0.05f, 2.5f}, {2.5f, 0.1f, 1.2f},
                                  {0.5f, 0.3f, 0.2f, 1}, false, true);
    (void)table;
    rt::GameObject& zone = e.CreateObject("TableZone");
    // Centred at 0.6 and 1.0 high, the trigger reaches from the table's top at 0.1 up to 1.1,
    // which takes in the height of 1 at which a held item flies.
    zone.SetPosition({0, 0.6f, 2.5f});
    auto& trigger = zone.AddComponent<rt::BoxCollider>();
    trigger.size = {2.5f, 1.0f, 1.2f};
    trigger.isTrigger = true;
    rt::GameObject& item = e.CreateObject("Probe");
    // Half the item's height is 0.3 and the floor's top is at 0, so the item starts resting on the
    // floor and does not fall first.
    item.SetPosition({-1.5f, 0.3f, -1.5f});
    auto& mr = item.AddComponent<rt::MeshRenderer>();
    mr.shape = rt::MeshShape::Star;
    mr.size = {0.6f, 0.6f, 0.6f};
    mr.color = {0.95f, 0.35f, 0.45f, 1};
    mr.outline = true;
    item.AddComponent<rt::BoxCollider>().size = {0.6f, 0.6f, 0.6f};
    auto& rb = item.AddComponent<rt::Rigidbody>();
    rb.drag = 1.0f;
    item.AddComponent<DragProbe>();
  });
}

void ApplyQuality(rt::Engine& engine, int level) {
  static const int kSamples[4] = {0, 2, 2, 4};
  // `level` indexes the table directly, so it must be 0 to 3.
  engine.graphics().antiAliasing = kSamples[level];
  engine.graphics().shadows = level == 0 ? rt::ShadowQuality::Disable : rt::ShadowQuality::HardOnly;
  // Only volumes that exist now are changed; a scene built later needs another call. Level 2, for
  // example, turns on occlusion, vignette and depth of field but leaves bloom and chromatic
  // aberration off.
  for (rt::PostProcessVolume* v : engine.FindAll<rt::PostProcessVolume>()) {
    v->SetEnabled(level > 0);
    v->ambientOcclusion = level >= 2;
    v->vignette = level >= 1;
    v->depthOfField = level >= 2;
    v->bloom = level >= 3;
    v->chromaticAberration = level >= 3;
  }
}

Picture LoadPng(const std::string& path) {
  Picture p;
  int n = 0;
  // The last argument makes stb deliver three channels whatever the file holds, as Picture::at
  // steps by three bytes. `n` receives the file's own channel count and is not used.
  unsigned char* data = stbi_load(path.c_str(), &p.width, &p.height, &n, 3);
  if (!data) return {};
  // The pixels are copied before stb's buffer is released, so the Picture owns its data.
  p.rgb.assign(data, data + size_t(p.width) * size_t(p.height) * 3);
  stbi_image_free(data);
  return p;
}

double LumaSpread(const Picture& p, int x, int y, int w, int h) {
  double sum = 0.0, sq = 0.0;
  int n = 0;
  // The rectangle is clipped to the picture. If nothing is left, the result is 0, the same as for
  // an area of one flat colour.
  for (int j = std::max(0, y); j < std::min(p.height, y + h); ++j) {
    for (int i = std::max(0, x); i < std::min(p.width, x + w); ++i) {
      const unsigned char* c = p.at(i, j);
      const double l = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
      sum += l;
      sq += l * l;
      ++n;
    }
  }
  if (n == 0) return 0.0;
  const double mean = sum / n;
  // Mean of the squares minus square of the mean: half the pixels at 0 and half at 200 give 20000
  // - 10000, so a spread of 100. Rounding can push a flat area slightly below zero, and the max
  // keeps the root from returning NaN.
  return std::sqrt(std::max(0.0, sq / n - mean * mean));
}

double MeanDifference(const Picture& a, const Picture& b) {
  // A real mean is never negative, so -1 marks pictures that cannot be compared. Check for it
  // before testing for a small difference.
  if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) return -1.0;
  double d = 0.0;
  for (size_t i = 0; i < a.rgb.size(); ++i) d += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
  return d / double(a.rgb.size());
}

std::string TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "quorbit-desktop-XXXXXX").string();
  // mkdtemp replaces the X characters in the string itself, which is why the template is a
  // writable local. If it fails, the shared temporary directory is returned, so the result is not
  // new or empty in that case. Nothing here deletes the directory afterwards.
  if (!mkdtemp(tmpl.data())) return std::filesystem::temp_directory_path().string();
  return tmpl;
}

}  // namespace quorbit::desktop::testing

#include "autoplay_vision.h"

#include "match/object.h"
#include "platform/ui.h"

namespace quorbit::app {

namespace {

// Metres between an item's centre and what covers it beyond which no ray beside it can show it.
constexpr float kBuriedDepth = 1.0f;

bool OnScreen(rt::Engine& engine, rt::Vec2 p) {
  const rt::Screen& s = engine.screen();
  return p.x > 2.0f && p.y > 2.0f && p.x < static_cast<float>(s.width) - 2.0f &&
         p.y < static_cast<float>(s.height) - 2.0f;
}

bool Shown(const rt::Component& c) { return c.enabled() && c.gameObject().activeInHierarchy(); }

// Screen rectangles where the interface takes a press.
std::vector<rt::PixelRect> InterfaceRects(rt::Engine& engine) {
  std::vector<rt::PixelRect> rects;
  auto add = [&rects](const rt::Component& c) {
    if (!Shown(c)) return;
    if (const rt::UIRect* rect = c.gameObject().GetComponent<rt::UIRect>()) rects.push_back(rect->ScreenRect());
  };
  for (const rt::Button* b : engine.FindAll<rt::Button>()) add(*b);
  for (const rt::Slider* s : engine.FindAll<rt::Slider>()) add(*s);
  // Purely decorative or switched-off images let presses through, so they must not hide items from
  // the player.
  for (const rt::Image* i : engine.FindAll<rt::Image>())
    if (i->blocksPointer && i->enabledImage) add(*i);
  return rects;
}

bool Inside(const std::vector<rt::PixelRect>& rects, rt::Vec2 p) {
  for (const rt::PixelRect& r : rects)
    if (r.Contains(p)) return true;
  return false;
}

}  // namespace

bool InterfaceAt(rt::Engine& engine, rt::Vec2 point) { return Inside(InterfaceRects(engine), point); }

rt::Vec2 ScreenPoint(const rt::Camera& camera, const rt::Vec3& world) {
  const rt::Vec3 s = camera.WorldToScreenPoint(world);
  return {s.x, s.y};
}

rt::Vec2 CenterOf(const rt::GameObject& element) {
  const rt::UIRect* rect = element.GetComponent<rt::UIRect>();
  return rect ? rect->ScreenRect().center() : rt::Vec2(0.0f);
}

std::vector<Sighting> LookAtItems(rt::Engine& engine, const rt::Camera& camera, int onlyId) {
  std::vector<Sighting> out;
  const rt::GameObject& eye = camera.gameObject();
  const rt::Vec3 right = eye.rotation() * rt::Vec3(1, 0, 0);
  const rt::Vec3 up = eye.rotation() * rt::Vec3(0, 1, 0);
  // The centre first, then a little off it on each side: an item half under another one can
  // still be pressed where it shows.
  std::vector<rt::Vec3> probes = {rt::Vec3(0.0f)};
  for (const float r : {0.14f, 0.26f})
    for (const rt::Vec3& d : {right, -right, up, -up, right + up, right - up, -right + up, -right - up})
      probes.push_back(d * r);
  const std::vector<rt::PixelRect> interface = InterfaceRects(engine);
  rt::Physics& physics = engine.physics();
  physics.SyncTransforms();
  for (Object* item : engine.FindAll<Object>()) {
    const rt::GameObject& body = item->gameObject();
    if ((onlyId >= 0 && item->id != onlyId) || body.destroyPending() || !body.activeInHierarchy()) continue;
    const rt::Vec3 centre = camera.WorldToScreenPoint(body.position());
    if (centre.z <= 0.0f) continue;
    Sighting s;
    s.item = item;
    s.center = {centre.x, centre.y};
    s.depth = centre.z;
    if (!OnScreen(engine, s.center)) continue;
    for (const rt::Vec3& probe : probes) {
      const rt::Vec2 p = ScreenPoint(camera, body.position() + probe);
      if (!OnScreen(engine, p) || Inside(interface, p)) continue;
      const rt::Ray ray = camera.ScreenPointToRay(p);
      // The same ray as a press there (a shorter one can round a near tie the other way).
      const auto hit = physics.Raycast(ray, false);
      if (hit && hit->collider && &hit->collider->gameObject() == &body) {
        s.visible = true;
        s.pressAt = p;
        break;
      }
      // Covered far in front of its centre: the rays beside it meet the same cover. Most of a
      // big heap lies buried so, and looking past it is most of what a played level costs.
      if (probe == rt::Vec3(0.0f) && hit && glm::distance(ray.origin, body.position()) - hit->distance > kBuriedDepth)
        break;
    }
    out.push_back(s);
  }
  return out;
}

}  // namespace quorbit::app

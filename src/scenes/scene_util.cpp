/*
 * Turns placement data into engine objects, and works out the rotation and the box that follow a
 * line of sight. The builders create a named object, fill in its components and return a reference
 * for the caller to go on with; no state is kept here between calls. The UI builders stack: a
 * button starts from an image, and images and labels start from the same bare element, so a change
 * in how a place is copied reaches all three. The sight box takes its frame from the look rotation
 * and so measures depth along local -z.
 */
#include "scenes/scene_util.h"

#include <algorithm>
#include <utility>

#include "frontend/setting.h"

namespace quorbit::scenes::util {

// Cross products give three right-handed axes with local +z pointing backwards. `forward` may have
// any length except zero, since it is normalized first.
rt::Quat LookRotation(const rt::Vec3& forward, const rt::Vec3& up) {
  const rt::Vec3 back = -glm::normalize(forward);
  rt::Vec3 right = glm::cross(up, back);
  // Looking straight along `up` leaves no sideways direction, so world z stands in. With forward
  // (0, -1, 0) and the default up, right becomes (-1, 0, 0) and the local up (0, 0, 1).
  if (glm::length(right) < 1e-6f) right = glm::cross(rt::Vec3(0, 0, 1), back);
  right = glm::normalize(right);
  const rt::Vec3 trueUp = glm::cross(back, right);
  glm::mat3 basis(1.0f);
  basis[0] = right;
  basis[1] = trueUp;
  basis[2] = back;
  return glm::normalize(glm::quat_cast(basis));
}

// Needs at least one corner, as the average divides by their count, and corners in front of the
// camera, as each is divided by its depth.
SightBox SightLineBox(const std::vector<rt::Vec3>& tableCorners, const rt::Vec3& camera, const rt::Vec3& lookAt,
                      float dragDepthTowardCamera) {
  using rt::Vec3;
  Vec3 centre(0.0f);
  for (const Vec3& p : tableCorners) centre += p;
  centre /= static_cast<float>(tableCorners.size());
  const rt::Quat frame = LookRotation(glm::normalize(centre - camera));
  const rt::Quat toFrame = glm::inverse(frame);

  // The table's extent as slopes (lateral / depth) seen from the camera, and its depth range.
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f, farDepth = 0.0f;
  // A point 1 to the side at depth 5 has slope 0.2, and so has every other point on its sight
  // line. A slope times any depth therefore gives the table's outline at that depth.
  for (const Vec3& p : tableCorners) {
    const Vec3 local = toFrame * (p - camera);
    const float depth = -local.z;
    minX = std::min(minX, local.x / depth);
    maxX = std::max(maxX, local.x / depth);
    minY = std::min(minY, local.y / depth);
    maxY = std::max(maxY, local.y / depth);
    farDepth = std::max(farDepth, depth);
  }

  // Held items fly at this depth along the camera's own axis; start the box well in front of
  // that plane everywhere on its face.
  const Vec3 cameraForward = glm::normalize(lookAt - camera);
  const float dragDepth = glm::dot(lookAt - camera, cameraForward) - dragDepthTowardCamera;
  float nearDepth = dragDepth - 1.2f;
  // The box points at the table and not along the camera's axis, so its near face can lean toward
  // the drag plane and one corner lie deeper than the rest. Each pass pulls the face back by what
  // the deepest corner has beyond 1 unit before the plane. With a drag depth of 10 the face starts
  // at 8.8; a corner measured at 9.4 moves it to 8.4, where that corner measures about 8.97 and
  // the loop stops.
  for (int i = 0; i < 8; ++i) {
    float worst = 0.0f;
    for (const float sx : {minX, maxX})
      for (const float sy : {minY, maxY}) {
        const Vec3 corner = camera + frame * Vec3(sx * nearDepth, sy * nearDepth, -nearDepth);
        worst = std::max(worst, glm::dot(corner - camera, cameraForward));
      }
    if (worst <= dragDepth - 1.0f) break;
    nearDepth -= worst - (dragDepth - 1.0f);
  }
  const float far = farDepth + 0.6f;
  SightBox box;
  box.frame = frame;
  // The box keeps the near face's width and height over its whole length. Slopes from -0.2 to 0.3
  // at a near depth of 10 make it 5 wide, with its middle 0.5 to the side.
  box.centre = camera + frame * Vec3(0.5f * (minX + maxX) * nearDepth, 0.5f * (minY + maxY) * nearDepth,
                                     -0.5f * (nearDepth + far));
  box.size = Vec3((maxX - minX) * nearDepth, (maxY - minY) * nearDepth, far - nearDepth);
  return box;
}

// The light gets the direction as given; it is not normalized here.
void AddLightAndLook(rt::Engine& engine, const rt::Vec3& lightDirection) {
  rt::GameObject& light = engine.CreateObject("Directional Light");
  auto& l = light.AddComponent<rt::DirectionalLight>();
  l.direction = lightDirection;
  l.intensity = 1.0f;
  l.ambient = 0.38f;
  engine.CreateObject("Post Process Volume").AddComponent<rt::PostProcessVolume>();
  engine.CreateObject("SettingApplier").AddComponent<Setting>();
}

rt::GameObject& SolidBox(rt::Engine& engine, const std::string& name, const rt::Vec3& center, const rt::Vec3& size,
                         const rt::Color& color, const rt::Quat& rotation) {
  rt::GameObject& o = engine.CreateObject(name);
  o.SetPosition(center);
  o.SetRotation(rotation);
  o.AddComponent<rt::BoxCollider>().size = size;
  auto& mesh = o.AddComponent<rt::MeshRenderer>();
  mesh.shape = rt::MeshShape::Box;
  mesh.size = size;
  mesh.color = color;
  mesh.gloss = 0.2f;
  return o;
}

// The position is set after the parent: the table builder passes stage coordinates for its
// children, not offsets from the table.
rt::GameObject& Decor(rt::Engine& engine, rt::GameObject* parent, const std::string& name, rt::MeshShape shape,
                      const rt::Vec3& position, const rt::Vec3& size, const rt::Color& color, const rt::Quat& rotation) {
  rt::GameObject& o = engine.CreateObject(name, parent);
  o.SetPosition(position);
  o.SetRotation(rotation);
  auto& mesh = o.AddComponent<rt::MeshRenderer>();
  mesh.shape = shape;
  mesh.size = size;
  mesh.color = color;
  mesh.gloss = 0.3f;
  mesh.castShadows = false;
  return o;
}

rt::GameObject& Element(rt::Engine& engine, rt::GameObject* parent, const std::string& name, const Place& place,
                        int sortOrder) {
  rt::GameObject& o = engine.CreateObject(name, parent);
  auto& rect = o.AddComponent<rt::UIRect>();
  rect.anchor = place.anchor;
  rect.pivot = place.pivot;
  rect.offset = place.offset;
  rect.size = place.size;
  rect.sortOrder = sortOrder;
  return o;
}

// Only the stretch flag and the order are set; anchor, pivot, offset and size keep the component's
// defaults.
rt::GameObject& Stretch(rt::Engine& engine, rt::GameObject* parent, const std::string& name, int sortOrder) {
  rt::GameObject& o = engine.CreateObject(name, parent);
  auto& rect = o.AddComponent<rt::UIRect>();
  rect.stretch = true;
  rect.sortOrder = sortOrder;
  return o;
}

rt::Image& AddImage(rt::Engine& engine, rt::GameObject* parent, const std::string& name, const Place& place,
                    int sortOrder, const rt::Color& color, float cornerRadius) {
  rt::GameObject& o = Element(engine, parent, name, place, sortOrder);
  auto& image = o.AddComponent<rt::Image>();
  image.color = color;
  image.cornerRadius = cornerRadius;
  return image;
}

rt::Text& AddLabel(rt::Engine& engine, rt::GameObject* parent, const std::string& name, const Place& place, int sortOrder,
                   const std::string& text, float fontSize, const rt::Color& color, bool bold, rt::TextAlign align) {
  rt::GameObject& o = Element(engine, parent, name, place, sortOrder);
  auto& label = o.AddComponent<rt::Text>();
  label.text = text;
  label.fontSize = fontSize;
  label.color = color;
  label.bold = bold;
  label.align = align;
  return label;
}

rt::Button& AddButton(rt::Engine& engine, rt::GameObject* parent, const std::string& name, const Place& place,
                      int sortOrder, const std::string& caption, const rt::Color& color, const rt::Color& textColor,
                      std::function<void()> onClick, float fontSize) {
  rt::Image& image = AddImage(engine, parent, name, place, sortOrder, color, 18.0f);
  rt::GameObject& o = image.gameObject();
  auto& button = o.AddComponent<rt::Button>();
  button.AddListener(std::move(onClick));
  // Only the size is taken over: the default anchor, pivot and offset centre the caption in the
  // button, while the button's own offset would shift it a second time. The caption uses the next
  // sort order, so it draws over the image.
  Place inside;
  inside.size = place.size;
  AddLabel(engine, &o, name + "Caption", inside, sortOrder + 1, caption, fontSize, textColor, true);
  return button;
}

}  // namespace quorbit::scenes::util

#pragma once
// Small builders for the gameplay scenes: orientations, static scenery and UI elements on the
// 720 x 1280 portrait canvas.
#include <functional>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/graphics.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace quorbit::scenes::util {

/// The rotation whose local -z points along `forward` with local +y as close to `up` as it goes.
[[nodiscard]] rt::Quat LookRotation(const rt::Vec3& forward, const rt::Vec3& up = rt::Vec3(0, 1, 0));

/// The gameplay look: a directional light, the post-processing volume and a settings
/// applier that sets both from the stored quality when the scene starts.
void AddLightAndLook(rt::Engine& engine, const rt::Vec3& lightDirection);

/// A release volume: a box along the line of sight from `camera` through a table's corners,
/// starting in front of the plane held items fly in (`dragDepthTowardCamera` nearer than
/// `lookAt`), so the pointer ray over the table meets it before any held item and a ray past
/// the table misses it.
struct SightBox {
  rt::Vec3 centre{0.0f};
  rt::Quat frame{1, 0, 0, 0};
  rt::Vec3 size{0.0f};
};
[[nodiscard]] SightBox SightLineBox(const std::vector<rt::Vec3>& tableCorners, const rt::Vec3& camera,
                                    const rt::Vec3& lookAt, float dragDepthTowardCamera);

/// A drawn box with the same box as its static collider.
rt::GameObject& SolidBox(rt::Engine& engine, const std::string& name, const rt::Vec3& center, const rt::Vec3& size,
                         const rt::Color& color, const rt::Quat& rotation = rt::Quat(1, 0, 0, 0));
/// A drawn shape without a collider.
rt::GameObject& Decor(rt::Engine& engine, rt::GameObject* parent, const std::string& name, rt::MeshShape shape,
                      const rt::Vec3& position, const rt::Vec3& size, const rt::Color& color,
                      const rt::Quat& rotation = rt::Quat(1, 0, 0, 0));

/// Where a UI element sits: anchor point in its parent (0..1), pivot of the element, offset and
/// size in canvas units.
struct Place {
  rt::Vec2 anchor{0.5f, 0.5f};
  rt::Vec2 pivot{0.5f, 0.5f};
  rt::Vec2 offset{0.0f};
  rt::Vec2 size{100.0f, 40.0f};
};

/// An empty UI element.
rt::GameObject& Element(rt::Engine& engine, rt::GameObject* parent, const std::string& name, const Place& place,
                        int sortOrder);
/// A UI element that fills its parent (or the screen).
rt::GameObject& Stretch(rt::Engine& engine, rt::GameObject* parent, const std::string& name, int sortOrder);
/// An image element.
rt::Image& AddImage(rt::Engine& engine, rt::GameObject* parent, const std::string& name, const Place& place,
                    int sortOrder, const rt::Color& color, float cornerRadius = 0.0f);
/// A text label.
rt::Text& AddLabel(rt::Engine& engine, rt::GameObject* parent, const std::string& name, const Place& place,
                   int sortOrder, const std::string& text, float fontSize, const rt::Color& color, bool bold = false,
                   rt::TextAlign align = rt::TextAlign::Center);
/// A rounded button with a caption label as its first child.
rt::Button& AddButton(rt::Engine& engine, rt::GameObject* parent, const std::string& name, const Place& place,
                      int sortOrder, const std::string& caption, const rt::Color& color, const rt::Color& textColor,
                      std::function<void()> onClick, float fontSize = 34.0f);

/// A button callback that reaches component T through a weak handle (nothing once it is gone).
template <class T, class F>
std::function<void()> Call(T& target, F f) {
  rt::Ref<T> ref(&target);
  return [ref, f] {
    if (T* t = ref.get()) f(*t);
  };
}

}  // namespace quorbit::scenes::util

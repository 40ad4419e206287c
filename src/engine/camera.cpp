// Camera conversions between screen pixels (origin bottom-left) and the world.
#include <glm/gtc/matrix_transform.hpp>

#include "engine/engine_impl.h"
#include "platform/ui.h"

namespace rt {

// The camera shows the scene in the play column, so every window size sees the same picture.
namespace {
// A rectangle without height counts as square instead of dividing by zero; 1600 by 900 gives about
// 1.78.
float Aspect(const PixelRect& v) { return v.h > 0.0f ? v.w / v.h : 1.0f; }
}  // namespace

void Camera::Awake() {}
void Camera::OnDestroy() {}

Mat4 Camera::viewMatrix() const {
  const GameObject& o = gameObject();
  // Only position and rotation enter, so scaling the camera's object does not distort the picture.
  const Mat4 camToWorld = glm::translate(Mat4(1.0f), o.position()) * glm::mat4_cast(o.rotation());
  return glm::inverse(camToWorld);
}

Mat4 Camera::projectionMatrix() const {
  return glm::perspective(glm::radians(fieldOfView), Aspect(CanvasRect(engine().screen())), nearClip, farClip);
}

Vec3 Camera::WorldToScreenPoint(const Vec3& world) const {
  const PixelRect v = CanvasRect(engine().screen());
  const Vec4 view = viewMatrix() * Vec4(world, 1.0f);
  // The camera looks along its local negative z, so depth is positive in front of it and negative
  // behind.
  const float depth = -view.z;
  const Vec4 clip = projectionMatrix() * view;
  // A point in the camera's own plane has no projection, and the divide below would give
  // infinities or NaN.
  if (clip.w == 0.0f) return Vec3(0.0f, 0.0f, depth);
  const Vec3 ndc = Vec3(clip) / clip.w;
  return Vec3(v.x + (ndc.x + 1.0f) * 0.5f * v.w, v.y + (ndc.y + 1.0f) * 0.5f * v.h, depth);
}

Vec3 Camera::ScreenToWorldPoint(const Vec3& screen) const {
  const PixelRect v = CanvasRect(engine().screen());
  // Undoes the pixel mapping of WorldToScreenPoint: with v.x = 100 and v.w = 800, pixel 500 gives
  // 0, the middle.
  const float nx = (screen.x - v.x) / v.w * 2.0f - 1.0f;
  const float ny = (screen.y - v.y) / v.h * 2.0f - 1.0f;
  const float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
  // This is depth along the view axis, not distance along the slanted ray.
  const float d = screen.z;
  const Vec3 view(nx * d * tanHalf * Aspect(v), ny * d * tanHalf, -d);
  const GameObject& o = gameObject();
  return o.position() + o.rotation() * view;
}

Ray Camera::ScreenPointToRay(const Vec2& screen) const {
  const Vec3 nearPoint = ScreenToWorldPoint(Vec3(screen, nearClip));
  const Vec3 farPoint = ScreenToWorldPoint(Vec3(screen, nearClip + 1.0f));
  return Ray{nearPoint, NormalizedOrZero(farPoint - nearPoint)};
}

}  // namespace rt

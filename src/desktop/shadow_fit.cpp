#include "desktop/shadow_fit.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace quorbit::desktop {
namespace {

constexpr int kSideStep = 32;

// Texels to cover `half` either side of the centre, rounded up to whole steps.
int SideFor(float half, float texel, int maxSize) {
  const int texels = int(std::ceil(2.0f * half / texel)) + 2;  // a texel of slack for the snap
  return std::clamp((texels + kSideStep - 1) / kSideStep * kSideStep, kSideStep, maxSize);
}

}  // namespace

ShadowFit FitShadowMap(const rt::Vec3& lo, const rt::Vec3& hi, const rt::Vec3& direction, int maxSize) {
  const rt::Vec3 dir = glm::length(direction) > 0.0f ? glm::normalize(direction) : rt::Vec3(0, -1, 0);
  const float radius = std::ceil(std::max(0.5f * glm::length(hi - lo), 0.5f) * 4.0f) / 4.0f;
  const rt::Vec3 up = std::abs(dir.y) > 0.95f ? rt::Vec3(0, 0, 1) : rt::Vec3(0, 1, 0);
  const float texel = 2.0f * radius / float(maxSize);
  rt::Vec3 centre = 0.5f * (lo + hi);
  rt::Mat4 view = glm::lookAt(centre - dir * radius * 2.0f, centre, up);

  // The box is symmetric about its centre, so its light-space extent is too.
  const rt::Vec3 mid(view * rt::Vec4(centre, 1.0f));
  float halfX = 0.0f, halfY = 0.0f;
  for (int i = 0; i < 8; ++i) {
    const rt::Vec3 c((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
    const rt::Vec3 v(view * rt::Vec4(c, 1.0f));
    halfX = std::max(halfX, std::abs(v.x - mid.x));
    halfY = std::max(halfY, std::abs(v.y - mid.y));
  }
  ShadowFit fit;
  fit.width = SideFor(halfX, texel, maxSize);
  fit.height = SideFor(halfY, texel, maxSize);

  // Snap the centre to whole texels of a light view that does not move with it (one looking
  // at the origin), so the texel grid stays put in the world as items move and shadow edges do
  // not crawl.
  const rt::Mat4 fixedView = glm::lookAt(-dir, rt::Vec3(0.0f), up);
  const rt::Vec3 lc(fixedView * rt::Vec4(centre, 1.0f));
  const rt::Vec3 snapped(std::floor(lc.x / texel) * texel, std::floor(lc.y / texel) * texel, lc.z);
  centre += rt::Vec3(glm::inverse(fixedView) * rt::Vec4(snapped - lc, 0.0f));
  view = glm::lookAt(centre - dir * radius * 2.0f, centre, up);
  const float w = 0.5f * texel * float(fit.width), h = 0.5f * texel * float(fit.height);
  fit.lightViewProj = glm::ortho(-w, w, -h, h, 0.01f, radius * 4.0f) * view;
  return fit;
}

}  // namespace quorbit::desktop

// The shadow map fitted to the play area: every corner of the box inside, texels of the size
// a square map of the box's diagonal would have, and no more of them than the box needs.
#include <gtest/gtest.h>

#include <cmath>

#include "desktop/shadow_fit.h"

namespace quorbit::desktop {
namespace {

constexpr int kMaxSize = 1024;

struct Case {
  const char* name;
  rt::Vec3 lo, hi, light;
};

// The level-140 play area seen by the game's camera, a flat tray, a tall column, light from
// straight above (the other up vector) and light from the side.
const Case kCases[] = {
    {"PlayArea", {-4.35f, -0.40f, -4.65f}, {4.18f, 4.19f, 7.31f}, {0.06f, -1.0f, -0.22f}},
    {"FlatTray", {-6.0f, 0.0f, -2.0f}, {6.0f, 0.3f, 2.0f}, {0.06f, -1.0f, -0.22f}},
    {"TallColumn", {-0.5f, 0.0f, -0.5f}, {0.5f, 9.0f, 0.5f}, {0.3f, -0.8f, -0.2f}},
    {"FromAbove", {-3.0f, 0.0f, -5.0f}, {3.0f, 1.0f, 5.0f}, {0.0f, -1.0f, 0.0f}},
    {"FromTheSide", {-3.0f, 0.0f, -5.0f}, {3.0f, 1.0f, 5.0f}, {-1.0f, -0.1f, 0.0f}},
    {"Tiny", {0.0f, 0.0f, 0.0f}, {0.01f, 0.01f, 0.01f}, {0.06f, -1.0f, -0.22f}},
};

class FitShadowMapCase : public ::testing::TestWithParam<Case> {};

TEST_P(FitShadowMapCase, HoldsTheWholeBoxInWholeStepsAtTheSquareMapsTexelSize) {
  const Case& c = GetParam();
  const rt::Vec3 light = glm::normalize(c.light);
  const ShadowFit fit = FitShadowMap(c.lo, c.hi, light, kMaxSize);
  ASSERT_GT(fit.width, 0);
  ASSERT_GT(fit.height, 0);
  EXPECT_LE(fit.width, kMaxSize);
  EXPECT_LE(fit.height, kMaxSize);
  EXPECT_EQ(fit.width % 32, 0);
  EXPECT_EQ(fit.height % 32, 0);

  for (int i = 0; i < 8; ++i) {
    const rt::Vec3 corner((i & 1) ? c.hi.x : c.lo.x, (i & 2) ? c.hi.y : c.lo.y, (i & 4) ? c.hi.z : c.lo.z);
    const rt::Vec4 p = fit.lightViewProj * rt::Vec4(corner, 1.0f);
    EXPECT_LE(std::abs(p.x / p.w), 1.0f) << "corner " << i;
    EXPECT_LE(std::abs(p.y / p.w), 1.0f) << "corner " << i;
    EXPECT_LT(std::abs(p.z / p.w), 1.0f) << "corner " << i;
  }

  // A texel is as large as on a square map of the box's rounded-up diagonal.
  const float radius = std::ceil(std::max(0.5f * glm::length(c.hi - c.lo), 0.5f) * 4.0f) / 4.0f;
  const float texel = 2.0f * radius / float(kMaxSize);
  const rt::Vec4 a = fit.lightViewProj * rt::Vec4(0.5f * (c.lo + c.hi), 1.0f);
  // One texel across the light's view, in a direction square to the light.
  const rt::Vec3 across = glm::normalize(
      glm::cross(light, std::abs(light.y) > 0.95f ? rt::Vec3(0, 0, 1) : rt::Vec3(0, 1, 0)));
  const rt::Vec4 b = fit.lightViewProj * rt::Vec4(0.5f * (c.lo + c.hi) + across * texel, 1.0f);
  EXPECT_NEAR(std::abs(b.x - a.x) * 0.5f * float(fit.width), 1.0f, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Boxes, FitShadowMapCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(FitShadowMap, APlayAreaLongerThanWideTakesAboutHalfTheSquareMap) {
  const ShadowFit fit = FitShadowMap({-4.35f, -0.40f, -4.65f}, {4.18f, 4.19f, 7.31f},
                                     glm::normalize(rt::Vec3(0.06f, -1.0f, -0.22f)), kMaxSize);
  EXPECT_LT(fit.width, fit.height);
  EXPECT_LE(double(fit.width) * double(fit.height), 0.55 * kMaxSize * kMaxSize);
}

TEST(FitShadowMap, ItemsMovingALittleKeepTheMapAndItsTexelGrid) {
  const rt::Vec3 light = glm::normalize(rt::Vec3(0.06f, -1.0f, -0.22f));
  const ShadowFit before = FitShadowMap({-4.35f, -0.40f, -4.65f}, {4.18f, 4.19f, 7.31f}, light, kMaxSize);
  const ShadowFit after = FitShadowMap({-4.36f, -0.40f, -4.64f}, {4.18f, 4.20f, 7.31f}, light, kMaxSize);
  EXPECT_EQ(before.width, after.width);
  EXPECT_EQ(before.height, after.height);
  // A fixed world point falls on the same place within its texel: the grid did not move.
  const rt::Vec4 p0 = before.lightViewProj * rt::Vec4(1.0f, 0.5f, 2.0f, 1.0f);
  const rt::Vec4 p1 = after.lightViewProj * rt::Vec4(1.0f, 0.5f, 2.0f, 1.0f);
  const float tx0 = (p0.x * 0.5f + 0.5f) * float(before.width), tx1 = (p1.x * 0.5f + 0.5f) * float(after.width);
  const float ty0 = (p0.y * 0.5f + 0.5f) * float(before.height), ty1 = (p1.y * 0.5f + 0.5f) * float(after.height);
  EXPECT_NEAR(tx0 - std::round(tx0 - tx1), tx1, 2e-2f);
  EXPECT_NEAR(ty0 - std::round(ty0 - ty1), ty1, 2e-2f);
}

}  // namespace
}  // namespace quorbit::desktop

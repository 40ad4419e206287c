#include "scenes/glow_barrier.h"

#include <algorithm>

#include "scenes/scene_util.h"

namespace quorbit::scenes {

void GlowBarrier::Update() {
  const rt::Time& time = engine().time();
  // Updates run only while the wall is shown: a gap in frames means it was just shown again.
  if (time.frameCount != lastFrame_ + 1) shownFor_ = 0.0f;
  else shownFor_ += time.deltaTime;
  lastFrame_ = time.frameCount;
  const float fadeIn = std::clamp(shownFor_ / (seconds * 0.3f), 0.0f, 1.0f);
  const float fadeOut = std::clamp((seconds - shownFor_) / (seconds * 0.35f), 0.0f, 1.0f);
  const float glow = std::min(fadeIn, fadeOut);
  for (const Layer& layer : layers)
    if (rt::MeshRenderer* m = layer.mesh.get()) m->color.a = std::max(0.02f, layer.peakAlpha * glow);
}

rt::GameObject& BuildGlowBarrier(rt::Engine& engine, const std::string& name, const rt::Vec3& base, float width,
                                 float height, float depth, const rt::Quat& tilt) {
  rt::GameObject& root = engine.CreateObject(name);
  root.SetPosition(base);
  auto& glow = root.AddComponent<GlowBarrier>();
  // A cool light, apart from every item colour, bright enough for the bloom to catch.
  const rt::Color sheet{0.55f, 0.90f, 1.0f, 0.0f};
  const rt::Color edge{0.85f, 0.98f, 1.0f, 0.0f};
  auto part = [&](const char* what, rt::Vec3 along, rt::Vec3 size, rt::Color color, float peak) {
    rt::GameObject& o = util::Decor(engine, &root, name + what, rt::MeshShape::Box, base + tilt * along, size, color,
                                    tilt);
    auto* mesh = o.GetComponent<rt::MeshRenderer>();
    mesh->gloss = 1.0f;
    glow.layers.push_back({mesh, peak});
  };
  // Three panes, fainter toward the top, so the light fades upward like a glow; the camera
  // sees a pane on the wall's slope almost edge-on, so they stand turned toward it.
  const rt::Quat face = tilt * glm::angleAxis(glm::radians(-42.0f), rt::Vec3(1, 0, 0));
  auto pane = [&](const char* what, float from, float to, float peak) {
    rt::GameObject& o = util::Decor(engine, &root, name + what, rt::MeshShape::Box,
                                    base + face * rt::Vec3(0.0f, 0.5f * (from + to) * height, 0.0f),
                                    {width, (to - from) * height, 0.03f}, sheet, face);
    auto* mesh = o.GetComponent<rt::MeshRenderer>();
    mesh->gloss = 1.0f;
    glow.layers.push_back({mesh, peak});
  };
  pane("Low", 0.0f, 0.35f, 0.42f);
  pane("Mid", 0.35f, 0.7f, 0.26f);
  pane("High", 0.7f, 1.0f, 0.12f);
  part("Foot", {0.0f, 0.04f, 0.0f}, {width, 0.08f, depth}, edge, 0.55f);
  root.SetActive(false);
  return root;
}

}  // namespace quorbit::scenes

#pragma once
// Small scenes for the window tests: a lit table with one item of every shape, a label and a
// few UI pieces, and a draggable item; plus helpers shared by the tests.
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/graphics.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace quorbit::desktop::testing {

/// Where the showcase scene's label sits (canvas units, centred on the top edge).
inline constexpr float kLabelY = -110.0f;
inline const char* const kLabelText = "SHOWCASE 42";

/// Registers "Showcase": camera, light, volume, floor, table, 21 items, a label and UI pieces.
void RegisterShowcaseScene(rt::Engine& engine);
/// Registers "Drag": a table trigger and one item that follows the pointer while held.
void RegisterDragScene(rt::Engine& engine);

/// A lit object of `shape` at `pos` (gloss 0.6), with a box collider of its size when asked.
rt::GameObject& Solid(rt::Engine& e, const char* name, rt::MeshShape shape, rt::Vec3 pos, rt::Vec3 size, rt::Color c,
                      bool outline, bool collider);

/// Applies a quality level the way the settings do at start-up (0..3).
void ApplyQuality(rt::Engine& engine, int level);

/// An RGB image read back from a PNG.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
  /// Pixel at (x, y), y counted from the top.
  [[nodiscard]] const unsigned char* at(int x, int y) const {
    return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
  }
};
/// Loads a PNG; empty on failure.
[[nodiscard]] Picture LoadPng(const std::string& path);
/// Standard deviation of the luma of a rectangle (x, y from the top-left, pixels).
[[nodiscard]] double LumaSpread(const Picture& p, int x, int y, int w, int h);
/// Mean absolute difference per channel between two same-sized pictures (0..255).
[[nodiscard]] double MeanDifference(const Picture& a, const Picture& b);

/// The item the drag scene's pointer moves: remembers where it was released.
class DragProbe : public rt::Component {
 public:
  void OnPointerDown() override;
  void OnPointerUp() override;
  void Update() override;
  bool held = false;
  int presses = 0;
  int releases = 0;
  bool releasedOverTable = false;
};

/// A fresh temporary directory for a test's files.
[[nodiscard]] std::string TempDir();

}  // namespace quorbit::desktop::testing

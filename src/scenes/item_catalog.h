#pragma once
// What the item templates look like, so scenes, tests and tools can name them.
#include <string>

#include "platform/graphics.h"

namespace quorbit::scenes {

/// Item templates "Item000".."Item148"; the template at position i carries id i.
inline constexpr int kItemTemplateCount = 149;
/// Distinct silhouettes the ids cycle through.
inline constexpr int kSilhouetteCount = 22;
/// The destruction effect template.
inline constexpr const char* kVfxDestroyTemplate = "VfxDestroy";

/// The look of one id.
struct ItemLook {
  int silhouette = 0;  ///< 0..kSilhouetteCount-1
  rt::MeshShape shape = rt::MeshShape::Box;
  int paint = 0;  ///< index into the palette (0..13)
  rt::Color color;
};

/// The silhouette and colour of item `id`.
[[nodiscard]] ItemLook ItemLookOf(int id);
/// The family of silhouettes that read alike at the heap's size (ids of one family never share a
/// colour).
[[nodiscard]] int SilhouetteFamily(int silhouette);
/// "Item007" for id 7.
[[nodiscard]] std::string ItemTemplateName(int id);

}  // namespace quorbit::scenes

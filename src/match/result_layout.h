#pragma once
// Which children of the result panel an end shows: 1 marks a win, 2 a loss; 6 and 7 are the
// two groups of result elements (6 after an offline win and every online end, 7 after an
// offline loss). Other children keep the look the scene gave them.
#include "platform/engine.h"

namespace quorbit::result_layout {

/// Visibility of children 1, 2, 6 and 7.
struct Layout {
  bool child1, child2, child6, child7;
};

inline constexpr Layout kOfflineWin{true, false, true, false};
inline constexpr Layout kOfflineLoss{false, true, false, true};
inline constexpr Layout kOnlineWin{true, false, true, false};
inline constexpr Layout kOnlineLoss{false, true, true, false};
/// A match whose room connection was lost: neither a win nor a loss.
inline constexpr Layout kOnlineNoResult{false, false, true, false};

/// Applies a layout to the panel's children (missing children are skipped).
inline void Apply(rt::GameObject* panel, const Layout& layout) {
  if (!panel) return;
  const auto set = [panel](int index, bool shown) {
    if (rt::GameObject* child = panel->child(index)) child->SetActive(shown);
  };
  set(1, layout.child1);
  set(2, layout.child2);
  set(6, layout.child6);
  set(7, layout.child7);
}

}  // namespace quorbit::result_layout

#include "desktop/run_window.h"

namespace quorbit::desktop {

// Placeholder until the window exists: report that none can be opened.
std::optional<int> RunWindow(rt::Engine&, const WindowOptions&) { return std::nullopt; }

}  // namespace quorbit::desktop

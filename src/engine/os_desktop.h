#pragma once
// The OS service on a desktop: links open in the user's handler through xdg-open.
#include <string>
#include <vector>

#include "engine/services.h"
#include "platform/os.h"

namespace rt {

/// Records every link and starts `xdg-open URL` with an argument vector (no shell, so a link can
/// never run a command). Each child is reaped by a small waiter thread, so none is left a zombie.
class DesktopOs : public Os {
 public:
  /// Failures to start the opener go to `log` (stderr when empty).
  explicit DesktopOs(LogSink log, std::string opener = "xdg-open");
  /// Records the link and starts the opener on it; a failure to start is logged.
  void OpenURL(const std::string& url) override;
  /// Links asked for so far, oldest first.
  [[nodiscard]] const std::vector<std::string>& openedUrls() const override { return opened_; }

 private:
  LogSink log_;
  std::string opener_;
  std::vector<std::string> opened_;
};

}  // namespace rt

#pragma once
// The OS service on a desktop: links open in the user's handler (xdg-open, then gio, then
// sensible-browser). A store link ("market://details?id=...") has no handler on a desktop, so
// the store's web page for the same app id opens instead.
#include <memory>
#include <string>
#include <vector>

#include "engine/services.h"
#include "platform/os.h"

namespace rt {

/// The web page of a store link ("market://details?id=X" becomes the store's page for X);
/// any other link is returned as it is.
[[nodiscard]] std::string DesktopLinkFor(const std::string& url);

/// Records every link and opens it with the first opener that starts and succeeds, each run with
/// an argument vector (no shell, so a link can never run a command). Openers are waited for on
/// a small background thread, so none is left a zombie and the frame loop never waits; a link
/// that none of them opened is reported through TakeUnopenedLinks.
class DesktopOs : public Os {
 public:
  /// Failures go to `log` (stderr when empty); `openers` are tried in order.
  explicit DesktopOs(LogSink log, std::vector<std::vector<std::string>> openers = {
                                      {"xdg-open"}, {"gio", "open"}, {"sensible-browser"}});
  /// Records the link and starts opening it.
  void OpenURL(const std::string& url) override;
  /// Links asked for so far, oldest first.
  [[nodiscard]] const std::vector<std::string>& openedUrls() const override { return opened_; }
  /// Links no opener managed, oldest first; their log lines are written here, on the caller's
  /// thread.
  [[nodiscard]] std::vector<std::string> TakeUnopenedLinks() override;

  /// What the background openers share with the service (it may go before they finish).
  struct Failures;

 private:
  void Log(const std::string& line) const;

  LogSink log_;
  std::vector<std::vector<std::string>> openers_;
  std::vector<std::string> opened_;
  std::shared_ptr<Failures> failures_;
};

}  // namespace rt

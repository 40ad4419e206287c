#pragma once
// The OS service without a desktop: links are only recorded.
#include <string>
#include <vector>

#include "platform/os.h"

namespace rt {

/// Records every link it is asked to open (tests and headless runs read them).
class HeadlessOs : public Os {
 public:
  /// Records the link.
  void OpenURL(const std::string& url) override { opened_.push_back(url); }
  /// Links opened so far, oldest first.
  [[nodiscard]] const std::vector<std::string>& openedUrls() const override { return opened_; }

 private:
  std::vector<std::string> opened_;
};

}  // namespace rt

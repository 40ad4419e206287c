#pragma once
// A closable panel: hides its own object, clicks, and (unless told otherwise) puts the time
// scale back to 1.
#include "platform/engine.h"
#include "platform/ui.h"

namespace quorbit {

class UIPanel : public rt::ClosableDialog {
 public:
  bool isNormalTimeScale = true;  ///< closing the panel returns the time scale to 1

  /// Button target of the panel's close button.
  void ClosePanel();
  /// Escape on the shown panel: the same as its close button.
  void CloseDialog() override { ClosePanel(); }

 private:
  rt::Routine ReturnTimeScaleNormal();
};

}  // namespace quorbit

#pragma once
// A closable panel: hides its own object, clicks, and (unless told otherwise) puts the time
// scale back to 1.
#include "platform/engine.h"

namespace quorbit {

class UIPanel : public rt::Component {
 public:
  bool isNormalTimeScale = true;  ///< closing the panel returns the time scale to 1

  /// Button target of the panel's close button.
  void ClosePanel();

 private:
  rt::Routine ReturnTimeScaleNormal();
};

}  // namespace quorbit

#include "match/ui_panel.h"

#include "match/fades.h"
#include "match/sounds.h"

namespace quorbit {

void UIPanel::ClosePanel() {
  // The restore's first step runs at once, so the scale is 1 even though hiding the panel
  // stops the routine right after.
  if (isNormalTimeScale) StartRoutine(ReturnTimeScaleNormal());
  gameObject().SetActive(false);
  sounds::ClickRight();
}

rt::Routine UIPanel::ReturnTimeScaleNormal() { return fades::ReturnTimeScaleNormal(engine()); }

}  // namespace quorbit

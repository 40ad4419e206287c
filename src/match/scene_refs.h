#pragma once
// Small writes through the scene's weak references: a missing object is skipped.
#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

namespace quorbit {

/// Shows or hides the object, when it is still there.
inline void SetShown(const rt::Ref<rt::GameObject>& object, bool shown) {
  if (rt::GameObject* o = object.get()) o->SetActive(shown);
}

/// Sets the label's text, when it is still there.
inline void SetLabel(const rt::Ref<rt::Text>& label, const std::string& text) {
  if (rt::Text* t = label.get()) t->text = text;
}

}  // namespace quorbit

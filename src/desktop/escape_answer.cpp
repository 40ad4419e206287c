/*
 * Picks what Escape closes or runs by walking the last frame's UI items from last to first, with
 * the scene's own back key as fallback. The answer is posted to the main thread, not run on the
 * spot, so the return value only says that something was found.
 */
#include "desktop/escape_answer.h"

namespace quorbit::desktop {

TopDialog FindTopDialog(const FrameScene& frame) {
  for (auto it = frame.ui.rbegin(); it != frame.ui.rend(); ++it) {
    // The drawn item may be a mere label, so its ancestors are searched too and the nearest answer
    // wins.
    for (rt::GameObject* o = it->object; o; o = o->parent()) {
      if (!o->activeInHierarchy()) continue;
      rt::BackKey* b = o->GetComponent<rt::BackKey>();
      if (b && b->enabled() && b->onBack) return {nullptr, b};
      rt::ClosableDialog* p = o->GetComponent<rt::ClosableDialog>();
      if (p && p->enabled()) return {p, nullptr};
    }
  }
  return {};
}

rt::BackKey* SceneBackKey(rt::Engine& engine) {
  for (rt::BackKey* b : engine.FindAll<rt::BackKey>())
    if (b->enabled() && b->onBack && b->gameObject().activeInHierarchy() && !b->GetComponent<rt::UIRect>()) return b;
  return nullptr;
}

bool AnswerEscape(rt::Engine& engine, const FrameScene& frame) {
  const TopDialog top = FindTopDialog(frame);
  if (top.panel) {
    // The target may be gone when the task runs, so a Ref is captured and checked again there.
    engine.PostToMainThread([ref = rt::Ref<rt::ClosableDialog>(top.panel)] {
      if (rt::ClosableDialog* p = ref.get()) p->CloseDialog();
    });
    return true;
  }
  rt::BackKey* back = top.back ? top.back : SceneBackKey(engine);
  if (!back) return false;
  engine.PostToMainThread([ref = rt::Ref<rt::BackKey>(back)] {
    if (rt::BackKey* b = ref.get(); b && b->onBack) b->onBack();
  });
  return true;
}

}  // namespace quorbit::desktop

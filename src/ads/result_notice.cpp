/*
 * Shows the reward message on an object that stays hidden until AdManager activates it.
 */
#include "ads/result_notice.h"

namespace quorbit {

void ResultNotice::Awake() {
  Instance = this;
  gameObject().SetActive(false);
}

void ResultNotice::SetName(const std::string& name) {
  if (rt::Text* t = nameText.get()) t->text = "\"" + name + "\"";
}

}  // namespace quorbit

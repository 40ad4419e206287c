/*
 * Shows the game at the stored index, ties the button to it and then stores the index for the next
 * start. The button keeps its own copy of the index, so moving the stored one on does not change
 * which page it opens.
 */
#include "frontend/popup_ads.h"

#include "frontend/build_settings.h"
#include "platform/os.h"
#include "platform/pref_keys.h"
#include "platform/prefs.h"
#include "platform/saturating.h"

namespace quorbit {

void PopupAds::LinkToGooglePlay(int idGame) {
  if (idGame < 0 || idGame >= build::kOtherGameCount) return;
  engine().os().OpenURL(build::OtherGameLink(idGame));
}

void PopupAds::Start() {
  rt::Prefs& prefs = engine().prefs();
  if (prefs.IsClear(pref::kFirstIDGamePopupAds)) {
    prefs.Set(pref::kIDGamePopupAds, 19);
    prefs.Set(pref::kFirstIDGamePopupAds, true);
  }
  const int id = prefs.Get(pref::kIDGamePopupAds);

  // A damaged stored index must not read outside the lists.
  if (id >= 0 && static_cast<size_t>(id) < listCover.size())
    if (rt::Image* cover = coverImage.get()) cover->picture = listCover[static_cast<size_t>(id)];
  if (id >= 0 && static_cast<size_t>(id) < listNameGame.size())
    if (rt::Text* name = nameGameText.get()) name->text = listNameGame[static_cast<size_t>(id)];

  if (rt::Button* button = buttonLinkToGooglePlay.get()) {
    rt::Ref<PopupAds> self(this);
    button->AddListener([self, id] {
      if (PopupAds* popup = self.get()) popup->LinkToGooglePlay(id);
    });
  }

  int32_t next = prefs.Get(pref::kIDGamePopupAds);
  // From 18 the step is 2, giving 20, which wraps to 0. The first-run value 19 also wraps to 0, so
  // the steps run 0 to 18 and do not land on 19 again.
  next = rt::SaturatingAdd(next, next == 18 ? 2 : 1);
  if (next >= 20) next = 0;
  prefs.Set(pref::kIDGamePopupAds, next);
}

}  // namespace quorbit

/*
 * Drives the menu scene. Start puts engine state back to normal, settles stored progress and
 * penalties, and only then fills the labels from the prefs, so the order of its steps matters. The
 * heap and the fades run as routines beside it, while the button handlers change panels, prefs or
 * the scene. Panels, labels and the singletons for ads and sound are looked up at each use and may
 * be absent, in which case that step is skipped.
 */
#include "frontend/main_menu.h"

#include <string>
#include <utility>

#include "ads/ad_manager.h"
#include "frontend/build_settings.h"
#include "frontend/creator_playername.h"
#include "frontend/sound_manager.h"
#include "match/first_run.h"
#include "match/fades.h"
#include "match/level_rules.h"
#include "match/quit_penalty.h"
#include "platform/network.h"
#include "platform/os.h"
#include "platform/physics.h"
#include "platform/pref_keys.h"
#include "platform/prefs.h"

namespace quorbit {

void MainMenu::Awake() { Instance = this; }

void MainMenu::Start() {
  rt::Engine& e = engine();
  rt::Prefs& prefs = e.prefs();

  StartRoutine(HandleSpawnObject());
  e.SetTargetFrameRate(300);
  e.network().Disconnect();  // nothing happens when not connected
  e.SetTimeScale(1.0f);
  if (rt::GameObject* notice = panelResultNotice.get()) notice->SetActive(true);

  // The prompt needs a count of 6 or more and no earlier "rate" or "never" answer. Resetting the
  // count makes the next prompt wait until it has passed 5 again.
  if (prefs.Get(pref::kCountRateGame) > 5 && prefs.IsClear(pref::kRateGame)) {
    if (rt::GameObject* rate = panelRateGame.get()) rate->SetActive(true);
    prefs.Set(pref::kCountRateGame, 0);
  }

  // Runs before the name flag and the labels below are read, so that they see the first-run
  // values.
  WriteFirstRunProgress(prefs);

  if (rt::GameObject* name = panelNamePlayer.get()) name->SetActive(!prefs.IsSet(pref::kFirstPlayername));

  if (rt::Text* t = namePlayerText.get()) t->text = prefs.Get(pref::kNamePlayer);
  // A match that never came to its end on this device (the process killed) costs its penalty now.
  if (PayPendingQuitPenalty(prefs))
    engine().Log("an earlier online match never came to its end here; its quit penalty is paid now");
  if (rt::Text* t = eloText.get()) t->text = std::to_string(prefs.Get(pref::kElo));
  ShowOwnedBoosts();
  // The label counts from 1: a clamped level of 0 reads "LEVEL 1".
  if (rt::Text* t = levelText.get()) t->text = "LEVEL " + std::to_string(level::Clamp(prefs.Get(pref::kLevel)) + 1);

  StartRoutine(TranstationStartScene(kFadeSeconds));
  if (AdManager* ads = AdManager::Instance.get()) {
    // The callback holds a Ref instead of a bare this, so a grant that arrives after the menu is
    // gone finds null and does nothing.
    const rt::Ref<MainMenu> self(this);
    boostsGranted_ = ads->onBoostsGranted.Subscribe([self] {
      if (MainMenu* menu = self.get()) menu->ShowOwnedBoosts();
    });
    ads->RequestRewardAdNormal();
  }
}

void MainMenu::ShowOwnedBoosts() {
  const rt::Prefs& prefs = engine().prefs();
  if (rt::Text* t = hintText.get()) t->text = std::to_string(prefs.Get(pref::kHint));
  if (rt::Text* t = extraTimeText.get()) t->text = std::to_string(prefs.Get(pref::kExtraTime));
}

void MainMenu::ShowPanelSetting() {
  if (rt::GameObject* p = panelSetting.get()) p->SetActive(true);
  Click();
}

void MainMenu::ShowPanelMoreGame() {
  if (rt::GameObject* p = panelMoreGame.get()) p->SetActive(true);
  Click();
}

void MainMenu::ShowPanelNamePlayer() {
  if (rt::GameObject* p = panelNamePlayer.get()) {
    p->SetActive(true);
    if (CreatorPlayername* creator = p->GetComponent<CreatorPlayername>()) creator->Show();
  }
  Click();
}

// Any id other than 0 and 1 starts no fade and only clicks.
void MainMenu::ButtonPlay(int id) {
  if (id == 0) StartRoutine(TranstationEndScene(kFadeSeconds, "GameplayOffline"));
  else if (id == 1) StartRoutine(TranstationEndScene(kFadeSeconds, "GameplayOnline"));
  Click();
}

void MainMenu::LinkToGooglePlay(int idGame) {
  // The range check keeps OpenURL from being called with the empty link that OtherGameLink returns
  // for an index such as 20.
  if (idGame >= 0 && idGame < build::kOtherGameCount) engine().os().OpenURL(build::OtherGameLink(idGame));
  Click();
}

void MainMenu::NeverRateGame() {
  engine().prefs().Set(pref::kRateGame, true);
  if (rt::GameObject* p = panelRateGame.get()) p->SetActive(false);
  Click();
}

// Leaves kRateGame clear, unlike the other two answers, so the prompt can come back once the
// counter has passed 5 again.
void MainMenu::LaterRateGame() {
  if (rt::GameObject* p = panelRateGame.get()) p->SetActive(false);
  Click();
}

void MainMenu::RateGame() {
  // Stored before the store page opens, so the answer is already recorded when the player leaves
  // the game.
  engine().prefs().Set(pref::kRateGame, true);
  if (rt::GameObject* p = panelRateGame.get()) p->SetActive(false);
  engine().os().OpenURL(build::ThisGameLink());
  Click();
}

void MainMenu::WatchAdToGetHints() {
  // The kind of reward is stored before the video is requested, because ShowRewardAdNormal takes
  // no argument that would tell hints from extra time.
  engine().prefs().Set(pref::kVideoAdRewarded, RewardKind::Hints);
  if (AdManager* ads = AdManager::Instance.get()) ads->ShowRewardAdNormal();
}

void MainMenu::WatchAdToGetExtraTime() {
  engine().prefs().Set(pref::kVideoAdRewarded, RewardKind::ExtraTime);
  if (AdManager* ads = AdManager::Instance.get()) ads->ShowRewardAdNormal();
}

// Drops one item at the spawn point with a strong downward push and a random sideways one, so the
// items spread out instead of stacking in a column. An item without a Rigidbody is still created
// but gets no push.
void MainMenu::PourOne(const rt::Template& itemTemplate) {
  const rt::GameObject* spawn = spawnTransform.get();
  if (!spawn) return;
  rt::GameObject* item = engine().Instantiate(itemTemplate, spawn->position(), spawn->rotation());
  if (!item) return;
  rt::Os& os = engine().os();
  const float x = static_cast<float>(os.RandomRange(-50, 50));
  const float z = static_cast<float>(os.RandomRange(-50, 50));
  if (rt::Rigidbody* body = item->GetComponent<rt::Rigidbody>()) body->AddForce({x, -750.0f, z}, rt::ForceMode::Force);
}

rt::Routine MainMenu::HandleSpawnObject() {
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < kHeapTemplates; ++i) {
      // A list shorter than kHeapTemplates pours fewer items, but the wait still runs for the
      // missing ones. Both passes therefore take 2 x 40 waits of 0.01 s, at least 0.8 s in all.
      if (i < static_cast<int>(listObjects.size())) PourOne(listObjects[static_cast<size_t>(i)]);
      co_await rt::WaitSeconds{0.01f};
    }
  }
  co_await rt::NextFrame{};
}

rt::Routine MainMenu::TranstationStartScene(float time) { return fades::FadeIn(engine(), bgTranstation, time); }

// The name is taken by value because ButtonPlay passes a literal: the temporary string made from
// it ends with the call, while the fade goes on.
rt::Routine MainMenu::TranstationEndScene(float time, std::string nameScene) {
  return fades::FadeOut(engine(), bgTranstation, time, std::move(nameScene));
}

void MainMenu::Click() {
  if (SoundManager* sound = SoundManager::Instance.get()) sound->PlayClickRight();
}

}  // namespace quorbit

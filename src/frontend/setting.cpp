/*
 * Keeps sound, volume and graphics quality in the prefs and pushes them to the audio and graphics
 * engine. Start fills in missing defaults and applies what is stored; the click and slider
 * handlers store a new choice first and then apply it. Update only watches what the graphics
 * engine currently leaves out and words it for the label. The sound switch outranks the slider:
 * while it is off, the listener volume is 0 whatever the slider says.
 */
#include "frontend/setting.h"

#include <array>
#include <string>
#include <utility>

#include "frontend/sound_manager.h"
#include "platform/audio.h"
#include "platform/graphics.h"
#include "platform/pref_keys.h"
#include "platform/prefs.h"

namespace quorbit {
namespace {

// One row of kQuality, filled by position, so the field order must match the table. The two
// antialiasing columns hold sample counts, and ApplyQuality picks one by its column argument.
struct QualityRow {
  bool volume;
  int antiAliasingStartUp;
  int antiAliasingPanel;
  rt::ShadowQuality shadows;
  bool ambientOcclusion, vignette, depthOfField, bloom, chromaticAberration;
};

// Level 1 renders without antialiasing when picked in the panel, with 2 samples from the next
// scene start on.
constexpr std::array<QualityRow, 4> kQuality{{
    {false, 0, 0, rt::ShadowQuality::Disable, false, false, false, false, false},
    {true, 2, 0, rt::ShadowQuality::HardOnly, false, true, false, false, false},
    {true, 2, 2, rt::ShadowQuality::HardOnly, true, true, true, false, false},
    {true, 4, 4, rt::ShadowQuality::HardOnly, true, true, true, true, true},
}};

bool SoundOn(const rt::Prefs& prefs) { return prefs.IsSet(pref::kSound); }

}  // namespace

void Setting::Start() {
  rt::Prefs& prefs = engine().prefs();
  // Each default has its own flag, so a player's later choice, even quality 0 or sound off, is not
  // mistaken for a missing value and overwritten at the next start.
  if (prefs.IsClear(pref::kFirstQuality)) {
    prefs.Set(pref::kQuality, 1);
    prefs.Set(pref::kFirstQuality, true);
  }
  if (prefs.IsClear(pref::kFirstSound)) {
    prefs.Set(pref::kSound, true);
    prefs.Set(pref::kFirstSound, true);
  }
  if (switchOffSound && switchOnSound) ShowSoundSwitch(SoundOn(prefs));
  if (!listButtonQuality.empty()) ShowQualityMarks(prefs.Get(pref::kQuality));
  if (prefs.IsClear(pref::kFirstSoundSlider)) {
    prefs.Set(pref::kSoundSlider, 1.0f);
    prefs.Set(pref::kFirstSoundSlider, true);
  }
  // Stands outside the slider block so that an instance without a slider mutes the game too.
  if (!SoundOn(prefs)) SetMasterVolume(0.0f);
  if (rt::Slider* slider = volumeSlider.get()) {
    slider->SetValue(prefs.Get(pref::kSoundSlider));
    // Set directly because the slider's event can't be relied on here: SetValue raises none for an
    // unchanged value, and OnValueChangedVolume ignores or swallows it.
    SetMasterVolume(SoundOn(prefs) ? rt::Clamp01(prefs.Get(pref::kSoundSlider)) : 0.0f);
  }
  ApplyQuality(prefs.Get(pref::kQuality), AntiAliasingColumn::StartUp);
}

void Setting::Update() {
  rt::Text* label = qualityInUseText.get();
  if (!label) return;
  const int level = engine().prefs().Get(pref::kQuality);
  // Guards the index into kQualityNames and keeps the level within the two lowest bits of the
  // packed value below.
  if (level < 0 || level >= 4) return;
  const rt::Graphics& g = engine().graphics();
  // Level in bits 0 and 1, then one bit each for antialiasing, effects and shadows. Level 2
  // without antialiasing and shadows gives 2 + 4 + 16 = 22 and reads "IN USE: HIGH WITHOUT AA,
  // SHADOWS".
  const int shown = level | int(g.antiAliasingLeftOut) << 2 | int(g.effectsLeftOut) << 3 | int(g.shadowsLeftOut) << 4;
  // The text is rebuilt only when the packed value changes. The initial -1 matches no real value,
  // so the first valid frame writes the label.
  if (shown == shownInUse_) return;
  shownInUse_ = shown;
  std::string text = std::string("IN USE: ") + kQualityNames[level];
  // The first item left out is introduced by " WITHOUT ", later ones by a comma; with nothing left
  // out, neither appears.
  const char* separator = " WITHOUT ";
  for (const auto& [leftOut, what] : {std::pair{g.antiAliasingLeftOut, "AA"}, std::pair{g.effectsLeftOut, "EFFECTS"},
                                      std::pair{g.shadowsLeftOut, "SHADOWS"}}) {
    if (!leftOut) continue;
    text += separator;
    text += what;
    separator = ", ";
  }
  label->text = text;
}

void Setting::OnClickSound(int type) {
  rt::Prefs& prefs = engine().prefs();
  prefs.Set(pref::kSound, type != 0);
  if (SoundOn(prefs)) {
    ShowSoundSwitch(true);
    const rt::Slider* slider = volumeSlider.get();
    // Switching off never touches the stored slider value, so switching on again returns to the
    // earlier loudness.
    SetMasterVolume(rt::Clamp01(slider ? slider->value() : prefs.Get(pref::kSoundSlider)));
  } else {
    ShowSoundSwitch(false);
    SetMasterVolume(0.0f);
  }
  Click();
}

void Setting::OnClickQuality(int type) {
  rt::Prefs& prefs = engine().prefs();
  prefs.Set(pref::kQuality, type);
  ShowQualityMarks(prefs.Get(pref::kQuality));
  Click();
  // Uses the panel column: picking level 1 here gives 0 samples, while the same stored level gives
  // 2 when a scene starts.
  ApplyQuality(type, AntiAliasingColumn::Panel);
}

void Setting::OnValueChangedVolume() {
  if (!isForSettingPanel) return;
  rt::Prefs& prefs = engine().prefs();
  rt::Slider* slider = volumeSlider.get();
  // The first event is not taken as the player's choice: the slider goes back to the stored value
  // and nothing is saved.
  if (isReady1) {
    // The event this move raises comes back here while the flag is still set and is swallowed too.
    if (slider) slider->SetValue(prefs.Get(pref::kSoundSlider));
    isReady1 = false;
    return;
  }
  if (!slider) return;
  // The position is saved even while sound is off; it is then heard only after the switch is
  // turned on.
  prefs.Set(pref::kSoundSlider, slider->value());
  engine().Log("SoundSlider " + std::to_string(prefs.Get(pref::kSoundSlider)));
  SetMasterVolume(SoundOn(prefs) ? rt::Clamp01(slider->value()) : 0.0f);
}

void Setting::ApplyQuality(int level, AntiAliasingColumn column) {
  if (level < 0 || level >= static_cast<int>(kQuality.size())) return;
  const QualityRow& row = kQuality[static_cast<size_t>(level)];

  rt::PostProcessVolume* volume = nullptr;
  for (rt::PostProcessVolume* v : engine().FindAll<rt::PostProcessVolume>()) {
    // Takes the first volume that isn't about to be destroyed, since settings written to a dying
    // one would be lost with it.
    if (!v->gameObject().destroyPending()) {
      volume = v;
      break;
    }
  }
  if (volume) volume->SetEnabled(row.volume);

  rt::Graphics& graphics = engine().graphics();
  const int samples = column == AntiAliasingColumn::StartUp ? row.antiAliasingStartUp : row.antiAliasingPanel;
  if (graphics.antiAliasing != samples) graphics.antiAliasing = samples;
  graphics.shadows = row.shadows;

  // Without a volume in the scene, antialiasing and shadows still apply and only the effects are
  // skipped.
  if (volume) {
    volume->ambientOcclusion = row.ambientOcclusion;
    volume->vignette = row.vignette;
    volume->depthOfField = row.depthOfField;
    volume->bloom = row.bloom;
    volume->chromaticAberration = row.chromaticAberration;
  }
}

// Shows one of the two images and hides the other, so the switch never appears in both positions.
void Setting::ShowSoundSwitch(bool on) {
  if (rt::GameObject* off = switchOffSound.get()) off->SetActive(!on);
  if (rt::GameObject* onImage = switchOnSound.get()) onImage->SetActive(on);
}

void Setting::ShowQualityMarks(int quality) {
  for (int i = 0; i < 4 && i < static_cast<int>(listButtonQuality.size()); ++i) {
    rt::Button* button = listButtonQuality[static_cast<size_t>(i)].get();
    if (!button) continue;
    // The mark is the button's first child, so the order of the children matters. A quality
    // outside 0..3 clears all the marks.
    if (rt::GameObject* mark = button->gameObject().child(0)) mark->SetActive(quality == i);
  }
}

void Setting::SetMasterVolume(float v) { engine().audio().SetListenerVolume(v); }

void Setting::Click() {
  if (SoundManager* sound = SoundManager::Instance.get()) sound->PlayClickRight();
}

}  // namespace quorbit

#pragma once
// Every key the game keeps in the preferences store, with its type: the schema of the stored
// file. The names are the file's keys letter for letter; a build must read what the last one
// wrote, so a name never changes. String flags hold "OK" or ""; keys beginning with "First" mark
// a first-run default as written.
#include <cstdint>

#include "platform/prefs.h"

namespace quorbit {

/// The reward owed for the rewarded video about to be shown, stored as this int.
enum class RewardKind : int32_t {
  Hints = 0,      ///< 2 hints
  ExtraTime = 1,  ///< 2 extra-time boosts
  Continue = 2,   ///< the offline level just lost goes on
};

namespace pref {

// Progress and rating.
inline constexpr rt::IntKey kLevel{"Level"};          ///< offline level reached, 0..139
inline constexpr rt::IntKey kHint{"Hint"};            ///< hints owned
inline constexpr rt::IntKey kExtraTime{"ExtraTime"};  ///< extra-time boosts owned
inline constexpr rt::IntKey kElo{"Elo"};              ///< online rating
/// The quit penalty held while an online match runs: paid at the next start unless the match
/// ended by its rules (so a killed process pays it as a quitting one does).
inline constexpr rt::IntKey kEloQuitPending{"EloQuitPending"};

// Online match set-up.
inline constexpr rt::IntKey kSizeRoom{"SizeRoom"};      ///< players a room holds (2)
inline constexpr rt::StringKey kModeGame{"ModeGame2"};  ///< the matchmaking room property

// Prompts, name and the progress keys' first-run marker.
inline constexpr rt::IntKey kCountRateGame{"CountRateGame"};       ///< matches since the rate prompt
inline constexpr rt::FlagKey kRateGame{"RateGame"};                ///< set: never ask to rate again
inline constexpr rt::FlagKey kFirstElo{"FirstElo"};                ///< the progress defaults are written
inline constexpr rt::StringKey kNamePlayer{"NamePlayer"};          ///< the player's display name
inline constexpr rt::FlagKey kFirstPlayername{"FirstPlayername"};  ///< a name is stored

// Rewarded videos.
inline constexpr rt::EnumKey<RewardKind> kVideoAdRewarded{"VideoAdRewarded"};  ///< the reward owed
inline constexpr rt::FlagKey kRequestRewardAds{"RequestRewardAds"};            ///< set: a video is loaded
inline constexpr rt::FlagKey kSuccessLoadAds{"SuccessLoadAds"};                ///< set: rewarded, not yet closed

// Settings.
inline constexpr rt::FlagKey kSound{"Sound"};               ///< set: sound on
inline constexpr rt::FloatKey kSoundSlider{"SoundSlider"};  ///< master volume, 0..1
inline constexpr rt::IntKey kQuality{"Quality"};            ///< graphics quality, 0..3
inline constexpr rt::FlagKey kFirstSound{"FirstSound"};
inline constexpr rt::FlagKey kFirstSoundSlider{"FirstSoundSlider"};
inline constexpr rt::FlagKey kFirstQuality{"FirstQuality"};

// Cross-promotion popup.
inline constexpr rt::IntKey kIDGamePopupAds{"IDGamePopupAds"};  ///< other game shown next, 0..19
inline constexpr rt::FlagKey kFirstIDGamePopupAds{"FirstIDGamePopupAds"};

}  // namespace pref
}  // namespace quorbit

// The typed key table is the stored file's schema: every key keeps its name letter for letter
// and its value type, and a typed write lands in the file exactly where the game's earlier
// builds wrote and read it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/prefs_file.h"
#include "engine/prefs_format.h"
#include "engine/services.h"
#include "platform/pref_keys.h"
#include "temp_dir.h"

namespace quorbit {
namespace {

using Type = rt::Prefs::Entry::Type;

// One expected entry of the store. The literal name and the table's own name are kept apart so
// that renaming a key in the table shows up as a mismatch.
struct SchemaRow {
  std::string_view name;  // the stored key, as every earlier build wrote it
  Type type;
  std::string_view tableName;  // the table's key for it
};

// Writes a distinct value through the typed key, so the row shows which entry it produced.
void WriteThroughTable(rt::Prefs& prefs, int32_t i) {
  // Each numbered write takes 100 + i and then advances i. Starting from 0, Level gets 100, Hint
  // 101, ExtraTime 102 and so on up to CountRateGame with 106. The file test below relies on these
  // numbers, so a new numbered write belongs after the existing ones.
  prefs.Set(pref::kLevel, 100 + i++);
  prefs.Set(pref::kHint, 100 + i++);
  prefs.Set(pref::kExtraTime, 100 + i++);
  prefs.Set(pref::kElo, 100 + i++);
  prefs.Set(pref::kEloQuitPending, 100 + i++);
  prefs.Set(pref::kSizeRoom, 100 + i++);
  // The key's stored name is "ModeGame2", which differs from the name of its constant.
  prefs.Set(pref::kModeGame, "QuorbitTypeGamePVPSizeRoom2");
  prefs.Set(pref::kCountRateGame, 100 + i++);
  // A flag is written as a bool but stored as a string, "OK" when set, which is why the schema
  // lists flags as String.
  prefs.Set(pref::kRateGame, true);
  prefs.Set(pref::kFirstElo, true);
  prefs.Set(pref::kNamePlayer, "Ada");
  prefs.Set(pref::kFirstPlayername, true);
  // The enum value is stored as its integer, here 2.
  prefs.Set(pref::kVideoAdRewarded, RewardKind::Continue);
  prefs.Set(pref::kRequestRewardAds, true);
  prefs.Set(pref::kSuccessLoadAds, true);
  prefs.Set(pref::kSound, true);
  prefs.Set(pref::kSoundSlider, 0.5f);
  prefs.Set(pref::kQuality, 3);
  prefs.Set(pref::kFirstSound, true);
  prefs.Set(pref::kFirstSoundSlider, true);
  prefs.Set(pref::kFirstQuality, true);
  prefs.Set(pref::kIDGamePopupAds, 7);
  prefs.Set(pref::kFirstIDGamePopupAds, true);
}

// Writes through each typed key once, then compares the raw entries with names and types spelled
// out by hand. A new key needs both a write in WriteThroughTable and a row here, since adding just
// one of them makes the counts differ.
TEST(PrefKeys, EveryKeyIsStoredUnderItsOldNameWithItsType) {
  const std::vector<SchemaRow> schema = {
      {"Level", Type::Int, pref::kLevel.name},
      {"Hint", Type::Int, pref::kHint.name},
      {"ExtraTime", Type::Int, pref::kExtraTime.name},
      {"Elo", Type::Int, pref::kElo.name},
      {"EloQuitPending", Type::Int, pref::kEloQuitPending.name},
      {"SizeRoom", Type::Int, pref::kSizeRoom.name},
      {"ModeGame2", Type::String, pref::kModeGame.name},
      {"CountRateGame", Type::Int, pref::kCountRateGame.name},
      {"RateGame", Type::String, pref::kRateGame.name},
      {"FirstElo", Type::String, pref::kFirstElo.name},
      {"NamePlayer", Type::String, pref::kNamePlayer.name},
      {"FirstPlayername", Type::String, pref::kFirstPlayername.name},
      {"VideoAdRewarded", Type::Int, pref::kVideoAdRewarded.name},
      {"RequestRewardAds", Type::String, pref::kRequestRewardAds.name},
      {"SuccessLoadAds", Type::String, pref::kSuccessLoadAds.name},
      {"Sound", Type::String, pref::kSound.name},
      {"SoundSlider", Type::Float, pref::kSoundSlider.name},
      {"Quality", Type::Int, pref::kQuality.name},
      {"FirstSound", Type::String, pref::kFirstSound.name},
      {"FirstSoundSlider", Type::String, pref::kFirstSoundSlider.name},
      {"FirstQuality", Type::String, pref::kFirstQuality.name},
      {"IDGamePopupAds", Type::Int, pref::kIDGamePopupAds.name},
      {"FirstIDGamePopupAds", Type::String, pref::kFirstIDGamePopupAds.name},
  };
  auto prefs = rt::MakeMemoryPrefs();
  WriteThroughTable(*prefs, 0);
  const std::vector<rt::Prefs::Entry> entries = prefs->Entries();
  // Two typed keys with the same stored name would overwrite each other and leave fewer entries
  // than rows.
  ASSERT_EQ(entries.size(), schema.size()) << "each key of the table is its own entry";
  std::set<std::string_view> names;
  for (const SchemaRow& row : schema) {
    EXPECT_EQ(row.tableName, row.name);
    names.insert(row.name);
    bool found = false;
    for (const rt::Prefs::Entry& e : entries) {
      if (e.key != row.name) continue;
      found = true;
      EXPECT_EQ(e.type, row.type) << row.name;
      // The player's name and the game mode are real text. The other string entries are flags and
      // must hold exactly "OK".
      if (e.type == Type::String && row.name != "NamePlayer" && row.name != "ModeGame2") {
        EXPECT_EQ(e.s, "OK") << row.name << " is a flag: set is stored as \"OK\"";
      }
    }
    EXPECT_TRUE(found) << row.name;
  }
  // A set drops duplicates, so equal sizes prove that no name is listed twice in the schema
  // itself.
  EXPECT_EQ(names.size(), schema.size());
}

// Values written by plain name are read by typed key, and Elo goes the other way with a negative
// number. 0.25 has an exact binary form, so comparing floats for equality is sound.
TEST(PrefKeys, TypedAndStringAccessMeetInTheSameEntry) {
  auto prefs = rt::MakeMemoryPrefs();
  prefs->SetInt("Hint", 7);
  prefs->SetFloat("SoundSlider", 0.25f);
  prefs->SetString("NamePlayer", "PLAYER#42");
  EXPECT_EQ(prefs->Get(pref::kHint), 7);
  EXPECT_EQ(prefs->Get(pref::kSoundSlider), 0.25f);
  EXPECT_EQ(prefs->Get(pref::kNamePlayer), "PLAYER#42");
  prefs->Set(pref::kElo, -8);
  EXPECT_EQ(prefs->GetInt("Elo"), -8);
}

TEST(PrefKeys, TheRewardKindIsStoredAsTheOldInts) {
  auto prefs = rt::MakeMemoryPrefs();
  EXPECT_EQ(prefs->Get(pref::kVideoAdRewarded), RewardKind::Hints) << "never written reads as the hints reward";
  // These integers are part of the stored format. Reordering or renumbering the enum would give
  // existing files another meaning, and this table would catch it.
  const std::vector<std::pair<RewardKind, int32_t>> kinds = {
      {RewardKind::Hints, 0}, {RewardKind::ExtraTime, 1}, {RewardKind::Continue, 2}};
  for (const auto& [kind, stored] : kinds) {
    prefs->Set(pref::kVideoAdRewarded, kind);
    EXPECT_EQ(prefs->GetInt("VideoAdRewarded"), stored);
    // Writes the raw integer by name, so the typed read below is checked against a value that did
    // not come from the typed write.
    prefs->SetInt("VideoAdRewarded", stored);
    EXPECT_EQ(prefs->Get(pref::kVideoAdRewarded), kind);
  }
}

// Set and clear are not opposites: a foreign value such as "yes" makes both IsSet and IsClear
// false, so code must not take "not set" to mean "clear". The comparison is also case-sensitive,
// as "ok" shows.
TEST(PrefKeys, AFlagIsSetByOKClearByEmptyAndAForeignValueIsNeither) {
  struct Case {
    const char* stored;  // nullptr: never written
    bool set, clear;
  };
  const std::vector<Case> cases = {
      {nullptr, false, true}, {"", false, true}, {"OK", true, false}, {"ok", false, false}, {"yes", false, false}};
  for (const Case& c : cases) {
    // A fresh store for each case, so that the nullptr case really has no entry.
    auto prefs = rt::MakeMemoryPrefs();
    if (c.stored) prefs->SetString("RequestRewardAds", c.stored);
    EXPECT_EQ(prefs->IsSet(pref::kRequestRewardAds), c.set) << (c.stored ? c.stored : "(missing)");
    EXPECT_EQ(prefs->IsClear(pref::kRequestRewardAds), c.clear) << (c.stored ? c.stored : "(missing)");
  }
  auto prefs = rt::MakeMemoryPrefs();
  prefs->SetInt("RequestRewardAds", 1);  // another type reads as the empty string
  EXPECT_TRUE(prefs->IsClear(pref::kRequestRewardAds));
  // The typed write replaces the integer entry left by the line above, including its type. The
  // count of one entry at the end confirms that no second entry of the same name appeared.
  prefs->Set(pref::kRequestRewardAds, true);
  EXPECT_EQ(prefs->GetString("RequestRewardAds"), "OK");
  // Clearing writes an empty string and does not remove the key.
  prefs->Set(pref::kRequestRewardAds, false);
  EXPECT_EQ(prefs->GetString("RequestRewardAds"), "");
  EXPECT_EQ(prefs->Entries().size(), 1u) << "a cleared flag is still a stored key, as before";
}

TEST(PrefKeys, AFileWrittenThroughTheTableReadsBackThroughTheOldNames) {
  rt::test::TempDir dir;
  const std::string path = dir / "prefs";
  {
    // The writer is flushed and destroyed before the second object opens the path, so the values
    // checked at the end come from the file and not from memory.
    rt::FilePrefs prefs(path, {});
    WriteThroughTable(prefs, 0);
    ASSERT_TRUE(prefs.Flush());
  }
  const std::string text = rt::test::ReadFile(path);
  // A line holds a type letter, the key and the value, separated by tabs. Hint is the second
  // numbered write, hence 100 + 1 = 101.
  EXPECT_NE(text.find("i\tHint\t101\n"), std::string::npos) << text;
  EXPECT_NE(text.find("i\tVideoAdRewarded\t2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("s\tRequestRewardAds\tOK\n"), std::string::npos) << text;
  // A float is stored as the hexadecimal form of its 32 bits, which keeps it exact: 0.5 is
  // 3f000000.
  EXPECT_NE(text.find("f\tSoundSlider\t3f000000\n"), std::string::npos) << text;
  rt::FilePrefs again(path, {});
  // Plain names and typed keys are mixed on purpose, since both must find the reloaded entries.
  EXPECT_EQ(again.GetInt("Level"), 100);
  EXPECT_EQ(again.GetString("NamePlayer"), "Ada");
  EXPECT_EQ(again.Get(pref::kQuality), 3);
  EXPECT_TRUE(again.IsSet(pref::kFirstIDGamePopupAds));
}

}  // namespace
}  // namespace quorbit

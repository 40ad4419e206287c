/*
 * Checks the in-memory store, which follows the same rules for types, defaults and dirty state as
 * a store with a file but needs no disk. Values are set and read by key, Flush marks them as
 * saved, and Entries gives a sorted view of what is held. Each test makes its own store, so no
 * state passes between them.
 */
#include <gtest/gtest.h>

#include "engine/services.h"

namespace rt {
namespace {

TEST(MemoryPrefs, MissingKeysReadAsDefaults) {
  auto prefs = MakeMemoryPrefs();
  EXPECT_EQ(prefs->GetInt("Level"), 0);
  EXPECT_EQ(prefs->GetFloat("SoundSlider"), 0.0f);
  EXPECT_EQ(prefs->GetString("NamePlayer"), "");
  EXPECT_FALSE(prefs->dirty());
  EXPECT_TRUE(prefs->Entries().empty());
}

TEST(MemoryPrefs, ValuesAreTypedAndAKeyReadWithAnotherTypeReadsDefault) {
  auto prefs = MakeMemoryPrefs();
  prefs->SetInt("Hint", 10);
  prefs->SetFloat("SoundSlider", 0.5f);
  prefs->SetString("Sound", "OK");
  EXPECT_EQ(prefs->GetInt("Hint"), 10);
  EXPECT_EQ(prefs->GetFloat("SoundSlider"), 0.5f);
  EXPECT_EQ(prefs->GetString("Sound"), "OK");
  // A read with the wrong type is not converted: the int 10 does not become "10" but reads as the
  // empty string.
  EXPECT_EQ(prefs->GetString("Hint"), "");
  EXPECT_EQ(prefs->GetInt("Sound"), 0);
  prefs->SetString("Hint", "now a string");  // the last write decides the type
  EXPECT_EQ(prefs->GetInt("Hint"), 0);
  EXPECT_EQ(prefs->GetString("Hint"), "now a string");
}

TEST(MemoryPrefs, DirtyOnlyWhenAValueChanges) {
  auto prefs = MakeMemoryPrefs();
  prefs->SetInt("Elo", 1000);
  EXPECT_TRUE(prefs->dirty());
  // There is no file to write, but Flush still succeeds and resets the dirty mark, so callers can
  // treat both kinds of store alike.
  EXPECT_TRUE(prefs->Flush());
  EXPECT_FALSE(prefs->dirty());
  prefs->SetInt("Elo", 1000);
  EXPECT_FALSE(prefs->dirty()) << "rewriting the same value needs no save";
  prefs->SetFloat("f", 0.0f);
  ASSERT_TRUE(prefs->Flush());
  // An ordinary comparison would call the two zeros equal and miss this change.
  prefs->SetFloat("f", -0.0f);
  EXPECT_TRUE(prefs->dirty()) << "-0.0 is a different value, bit for bit";
}

TEST(MemoryPrefs, EntriesAreSortedByKeyWithTheirTypes) {
  auto prefs = MakeMemoryPrefs();
  prefs->SetString("b", "x");
  prefs->SetInt("c", 3);
  prefs->SetFloat("a", 1.5f);
  const auto entries = prefs->Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].key, "a");
  EXPECT_EQ(entries[0].type, Prefs::Entry::Type::Float);
  EXPECT_EQ(entries[0].f, 1.5f);
  EXPECT_EQ(entries[1].key, "b");
  EXPECT_EQ(entries[1].type, Prefs::Entry::Type::String);
  EXPECT_EQ(entries[1].s, "x");
  EXPECT_EQ(entries[2].key, "c");
  EXPECT_EQ(entries[2].type, Prefs::Entry::Type::Int);
  EXPECT_EQ(entries[2].i, 3);
}

}  // namespace
}  // namespace rt

// The page's preferences: the desktop's file text in a storage that saves later, merged with
// what other tabs stored, never losing a value when a save fails.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/prefs_format.h"
#include "platform/pref_keys.h"
#include "web/page_prefs.h"

namespace quorbit::web {
namespace {

// A storage holding one text, as IndexedDB holds it, that runs a save when told to.
class FakeStorage : public PrefsStorage {
 public:
  void BeginSave() override { ++begun; }
  // Runs the pending transaction against `stored` for `prefs`; false = the transaction fails.
  void Run(PagePrefs& prefs, bool ok = true) {
    bool aside = false;
    const std::string text = prefs.ComposeSave(stored, aside);
    if (aside) asides.push_back(*stored);
    if (ok) stored = text;
    prefs.SaveDone(ok, ok ? "" : "quota exceeded");
  }
  int begun = 0;
  std::optional<std::string> stored;
  std::vector<std::string> asides;
};

std::vector<std::string> g_log;
void Log(std::string_view line) { g_log.emplace_back(line); }

TEST(PagePrefs, StartsFromWhatWasStoredInTheDesktopsFormat) {
  PagePrefs first(std::nullopt, Log);
  FakeStorage storage;
  first.SetStorage(&storage);
  first.Set(pref::kLevel, 7);
  EXPECT_TRUE(first.Flush());
  storage.Run(first);
  ASSERT_TRUE(storage.stored);
  EXPECT_TRUE(rt::prefs_format::Parse(*storage.stored).values);
  PagePrefs again(storage.stored, Log);
  EXPECT_EQ(again.Get(pref::kLevel), 7);
}

TEST(PagePrefs, TwoTabsKeepEachOthersProgress) {
  FakeStorage storage;
  PagePrefs a(std::nullopt, Log), b(std::nullopt, Log);
  a.SetStorage(&storage);
  b.SetStorage(&storage);
  a.Set(pref::kLevel, 5);
  (void)a.Flush();
  storage.Run(a);
  b.Set(pref::kHint, 3);  // b never saw a's level
  (void)b.Flush();
  storage.Run(b);
  PagePrefs reader(storage.stored, Log);
  EXPECT_EQ(reader.Get(pref::kLevel), 5);
  EXPECT_EQ(reader.Get(pref::kHint), 3);
  EXPECT_EQ(b.Get(pref::kLevel), 5);  // and b took on a's progress
}

TEST(PagePrefs, OneSaveAtATimeAndTheNextFollows) {
  FakeStorage storage;
  PagePrefs p(std::nullopt, Log);
  p.SetStorage(&storage);
  p.Set(pref::kLevel, 1);
  (void)p.Flush();
  p.Set(pref::kLevel, 2);
  (void)p.Flush();  // while the first runs: no second transaction beside it
  EXPECT_EQ(storage.begun, 1);
  // The transaction composes the latest values; a change between its compose and its end
  // starts the next save when it ends.
  bool aside = false;
  const std::string text = p.ComposeSave(storage.stored, aside);
  p.Set(pref::kLevel, 3);
  storage.stored = text;
  p.SaveDone(true, "");
  EXPECT_EQ(PagePrefs(storage.stored, Log).Get(pref::kLevel), 2);
  EXPECT_EQ(storage.begun, 2);
  storage.Run(p);
  EXPECT_FALSE(p.dirty());
  EXPECT_EQ(PagePrefs(storage.stored, Log).Get(pref::kLevel), 3);
}

TEST(PagePrefs, AFailedSaveKeepsTheValuesAndRetries) {
  g_log.clear();
  FakeStorage storage;
  PagePrefs p(std::nullopt, Log);
  p.SetStorage(&storage);
  p.Set(pref::kLevel, 9);
  (void)p.Flush();
  storage.Run(p, false);
  EXPECT_TRUE(p.dirty());
  EXPECT_EQ(p.Get(pref::kLevel), 9);
  EXPECT_FALSE(p.Flush());  // says it is failing, and starts the retry
  EXPECT_EQ(storage.begun, 2);
  storage.Run(p);
  EXPECT_TRUE(p.Flush());
  EXPECT_EQ(PagePrefs(storage.stored, Log).Get(pref::kLevel), 9);
  ASSERT_EQ(g_log.size(), 2u);  // the failure once, then that it saved again
}

TEST(PagePrefs, ADamagedStoreIsKeptAsideNeverOverwritten) {
  g_log.clear();
  const std::string damaged = "not a preferences file";
  PagePrefs p(damaged, Log);
  EXPECT_FALSE(g_log.empty());  // said so at start
  FakeStorage storage;
  storage.stored = damaged;
  p.SetStorage(&storage);
  p.Set(pref::kLevel, 3);
  (void)p.Flush();
  storage.Run(p);
  ASSERT_EQ(storage.asides.size(), 1u);
  EXPECT_EQ(storage.asides[0], damaged);
  EXPECT_EQ(PagePrefs(storage.stored, Log).Get(pref::kLevel), 3);
}

TEST(PagePrefs, WithoutStorageValuesStayInMemory) {
  PagePrefs p(std::nullopt, Log);
  p.Set(pref::kLevel, 4);
  EXPECT_FALSE(p.Flush());
  EXPECT_EQ(p.Get(pref::kLevel), 4);
}

}  // namespace
}  // namespace quorbit::web

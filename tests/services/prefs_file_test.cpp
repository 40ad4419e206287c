/*
 * Drives FilePrefs against real files in a TempDir. A typical test fills a store, flushes it and
 * opens another store on the same path, so that the checks see what reached the disk and not what
 * the first store held in memory. Damage cases rewrite a good file's bytes before a store loads
 * it, and a LogLines sink shows how many lines the store reported and what they said. Tests that
 * depend on file permissions or a file-size limit run their body in a forked child, which can
 * answer only through its exit code, so each check there returns its own number.
 */
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <cfloat>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "engine/prefs_file.h"
#include "engine/prefs_format.h"
#include "temp_dir.h"

namespace rt {
namespace {

using test::LogLines;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Copies the float's bytes out so that two floats can be compared as representations. With == the
// value -0.0f (0x80000000) would equal 0.0f (0x00000000), and a NaN would not even equal itself.
uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// Gives 0 when stat fails, so a test has to rule out 0 before it compares two results. An
// unchanged number means the same file still has the name; a new one means another file took its
// place.
ino_t Inode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(FilePrefs, SurvivesARestartWithEveryType) {
  TempDir dir;
  const std::string path = dir / "prefs";
  {
    // The block destroys this store before the next one opens, so `again` can have its values only
    // from the file.
    FilePrefs prefs(path, {});
    prefs.SetInt("Level", 12);
    prefs.SetInt("Elo", -8);
    // The lower limit is the harder one: 2147483648 does not fit in an int32_t, so reading the
    // digits first and negating afterwards would overflow.
    prefs.SetInt("min", std::numeric_limits<int32_t>::min());
    prefs.SetInt("max", std::numeric_limits<int32_t>::max());
    prefs.SetFloat("SoundSlider", 0.25f);
    prefs.SetString("Sound", "OK");
    prefs.SetString("RequestRewardAds", "");
    ASSERT_TRUE(prefs.Flush());
    EXPECT_FALSE(prefs.dirty());
  }
  LogLines log;
  FilePrefs again(path, log.sink());
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(again.GetInt("Level"), 12);
  EXPECT_EQ(again.GetInt("Elo"), -8);
  EXPECT_EQ(again.GetInt("min"), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(again.GetInt("max"), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(again.GetFloat("SoundSlider"), 0.25f);
  EXPECT_EQ(again.GetString("Sound"), "OK");
  ASSERT_EQ(again.Entries().size(), 7u) << "an empty string is still a stored key";
  // Level was set before Elo, yet Elo comes first, so entries do not come back in the order they
  // were set.
  EXPECT_EQ(again.Entries()[0].key, "Elo");
  EXPECT_FALSE(again.dirty());
}

TEST(FilePrefs, OddStringsAndKeysRoundTripExactly) {
  // Several of these strings imitate the file's own syntax: its header, an entry line, the
  // trailer, an escape, and the tabs and newlines that separate fields and lines. Stored without
  // escaping they would be read back as structure. The last one checks that a very long line
  // survives.
  const std::vector<std::string> cases = {
      "",
      "plain",
      "\"quoted\" and 'single'",
      "line\nbreak",
      "windows\r\nline",
      "back\\slash\\n not a newline",
      "tab\there",
      "\t\n\\",
      "  spaces around  ",
      "Ünïcödé Ελληνικά 日本語",
      "emoji 🙂👍🏽 and 𝄞",
      "\x01\x02\x1f\x7f control bytes",
      "\xff\xfe not UTF-8 at all",
      "end\t0\t00000000",
      "quorbit-prefs 1",
      "i\tLevel\t12",
      "\\x41 looks like an escape",
      std::string(100000, 'y'),
  };
  TempDir dir;
  const std::string path = dir / "prefs";
  {
    FilePrefs prefs(path, {});
    for (size_t i = 0; i < cases.size(); ++i) {
      prefs.SetString("value" + std::to_string(i), cases[i]);
      // The index doubles as the value, so two keys that were mixed up on reading would give the
      // wrong number and name the case.
      prefs.SetInt("key:" + cases[i], static_cast<int32_t>(i));  // the same strings as keys
    }
    ASSERT_TRUE(prefs.Flush());
  }
  LogLines log;
  FilePrefs again(path, log.sink());
  EXPECT_TRUE(log.lines.empty());
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(again.GetString("value" + std::to_string(i)), cases[i]) << "case " << i;
    EXPECT_EQ(again.GetInt("key:" + cases[i]), static_cast<int32_t>(i)) << "case " << i;
  }
}

TEST(FilePrefs, FloatsRoundTripBitExactly) {
  float payloadNan;
  // The exponent bits are all ones and the fraction is 0x412345, not zero, which makes this a NaN
  // with a payload. Writing it as plain text such as "nan" would lose those fraction bits.
  const uint32_t nanBits = 0x7fc12345u;
  std::memcpy(&payloadNan, &nanBits, sizeof payloadNan);
  const std::vector<float> cases = {0.0f,
                                    -0.0f,
                                    1.0f,
                                    1.0f / 3.0f,
                                    0.1f,
                                    FLT_MIN,
                                    FLT_MAX,
                                    std::numeric_limits<float>::denorm_min(),
                                    std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(),
                                    payloadNan};
  // Appending, not "f" + to_string(i): GCC 12 warns falsely on that form in release builds.
  auto key = [](size_t i) { return std::string("f").append(std::to_string(i)); };
  TempDir dir;
  const std::string path = dir / "prefs";
  {
    FilePrefs prefs(path, {});
    for (size_t i = 0; i < cases.size(); ++i) prefs.SetFloat(key(i), cases[i]);
    ASSERT_TRUE(prefs.Flush());
  }
  FilePrefs again(path, {});
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(Bits(again.GetFloat(key(i))), Bits(cases[i])) << "case " << i;
}

TEST(FilePrefs, FlushWritesOnlyWhenDirty) {
  TempDir dir;
  const std::string path = dir / "prefs";
  FilePrefs prefs(path, {});
  // A store with no changes reports success without creating a file, so true means that nothing is
  // left to save, not that something was written.
  EXPECT_TRUE(prefs.Flush());
  EXPECT_FALSE(std::filesystem::exists(path)) << "nothing changed, nothing written";
  prefs.SetInt("Hint", 10);
  ASSERT_TRUE(prefs.Flush());
  const ino_t first = Inode(path);
  ASSERT_NE(first, 0u);
  EXPECT_TRUE(prefs.Flush());
  // Setting the value already stored must not cause a write: Hint goes from 10 to 10, and the
  // inode checked below has to stay the same.
  prefs.SetInt("Hint", 10);
  EXPECT_TRUE(prefs.Flush());
  EXPECT_EQ(Inode(path), first) << "a clean flush must not replace the file";
  // Here the value really changes, and the new inode shows that a save puts a new file under the
  // name instead of rewriting the old one in place.
  prefs.SetInt("Hint", 9);
  ASSERT_TRUE(prefs.Flush());
  EXPECT_NE(Inode(path), first);
  EXPECT_EQ(dir.List().size(), 1u) << "no temp file is left behind";
}

TEST(FilePrefs, CreatesMissingDirectoriesAndAPrivateFile) {
  TempDir dir;
  // Neither data nor quorbit exists yet, so the store has to create two levels of folders before
  // it can save.
  const std::string path = dir / "data/quorbit/prefs";
  FilePrefs prefs(path, {});
  prefs.SetString("NamePlayer", "Ana");
  ASSERT_TRUE(prefs.Flush());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // st_mode also carries the file type, so the mask keeps just the permission bits for the
  // comparison.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(FilePrefs, RemovesOnlyStaleTempFilesOfAKilledRun) {
  TempDir dir;
  const std::string stale = dir / "prefs.tmp-AAAAAA";
  const std::string fresh = dir / "prefs.tmp-BBBBBB";
  const std::string other = dir / "notes.tmp-CCCCCC";
  for (const auto& p : {stale, fresh, other}) WriteFile(p, "partial");
  // Two files are dated an hour back while `fresh` keeps its current time. `stale` differs from
  // `fresh` only in age, and `other` differs from `stale` only in its name prefix, so each
  // survivor tests one condition of the cleanup.
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  std::filesystem::last_write_time(stale, old);
  std::filesystem::last_write_time(other, old);
  // Constructing the store is enough to trigger the cleanup; nothing is set or flushed here.
  FilePrefs prefs(dir / "prefs", {});
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(fresh)) << "may belong to a save in progress";
  EXPECT_TRUE(std::filesystem::exists(other));
}

// --- damaged files ----------------------------------------------------------------------------

struct DamageCase {
  const char* name;
  // Gets the full bytes of a file that was just saved and returns the bytes to put in its place. A
  // case may ignore its input and build the content from nothing.
  std::function<std::string(const std::string& good)> damage;
  const char* reason;  // part of the log line
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

std::string WithFixedChecksum(std::string text) {
  // Recomputes the trailer so only the damage under test remains.
  const size_t trailer = text.rfind("end\t");
  const std::string body = text.substr(0, trailer);
  // The trailer is "end", a tab, the count, a tab and the checksum. If it starts at 60 with the
  // count 3, the search begins at 64 and finds the tab at 65, so 6 characters, "end\t3\t", are
  // kept and the new checksum follows. The count itself is not recomputed, so the damage must not
  // add or remove entries.
  const size_t countEnd = text.find('\t', trailer + 4);
  // Eight hex digits and the terminating NUL.
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", prefs_format::Crc32(body));
  return body + text.substr(trailer, countEnd + 1 - trailer) + crc + "\n";
}

class DamagedFile : public ::testing::TestWithParam<DamageCase> {};

// Three stores follow each other on one path: the first writes a good file, the second meets the
// damaged one and saves again, and the third proves that the new file loads cleanly.
TEST_P(DamagedFile, IsMovedAsideWithOneLogLineAndTheStoreStartsFromDefaults) {
  TempDir dir;
  const std::string path = dir / "prefs";
  {
    FilePrefs prefs(path, {});
    prefs.SetInt("Level", 42);
    prefs.SetString("NamePlayer", "Ana");
    prefs.SetFloat("SoundSlider", 0.5f);
    ASSERT_TRUE(prefs.Flush());
  }
  const std::string damaged = GetParam().damage(ReadFile(path));
  WriteFile(path, damaged);

  LogLines log;
  {
    FilePrefs prefs(path, log.sink());
    EXPECT_EQ(prefs.GetInt("Level"), 0);
    EXPECT_TRUE(prefs.Entries().empty());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("damaged"), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[0].find(GetParam().reason), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[0].find("prefs.damaged-"), std::string::npos) << log.lines[0];

    // The damaged bytes are kept, untouched, beside the store.
    std::string aside;
    // rfind with position 0 can match only at the start, so this is a prefix test. The rest of the
    // name is chosen by the store and cannot be spelled out here.
    for (const auto& name : dir.List())
      if (name.rfind("prefs.damaged-", 0) == 0) aside = dir / name;
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(ReadFile(aside), damaged);
    // The damaged file was moved, not copied, so the path stays free until the Flush below creates
    // a new file there.
    EXPECT_FALSE(std::filesystem::exists(path));

    prefs.SetInt("Level", 1);
    ASSERT_TRUE(prefs.Flush());
  }
  FilePrefs fresh(path, log.sink());
  EXPECT_EQ(fresh.GetInt("Level"), 1);
  // The sink is shared with the store before, so a count that is still 1 means the reload added no
  // complaint.
  EXPECT_EQ(log.lines.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedFile,
    ::testing::Values(
        DamageCase{"TruncatedMidLine", [](const std::string& g) { return g.substr(0, g.size() / 2); }, "cut short"},
        DamageCase{"TruncatedAtLineEnd", [](const std::string& g) { return g.substr(0, g.rfind("end\t")); },
                   "cut short"},
        DamageCase{"NulFilled", [](const std::string& g) { return std::string(g.size(), '\0'); }, "cut short"},
        DamageCase{"Empty", [](const std::string&) { return std::string(); }, "empty"},
        DamageCase{"Garbage", [](const std::string&) { return std::string("PK\x03\x04 not ours\nat all\n"); },
                   "cut short"},
        DamageCase{"WrongChecksum",
                   [](const std::string& g) {
                     std::string d = g;
                     d[d.find("42")] = '7';  // Level 42 -> 72, trailer unchanged
                     return d;
                   },
                   "checksum"},
        DamageCase{"GarbledLineWithValidChecksum",
                   [](const std::string& g) {
                     std::string d = g;
                     // Both strings are 10 characters long: one for the type, two tabs, five for
                     // Level and two for the value. The checksum is then made to match again,
                     // since otherwise the case would end at the checksum and never reach the
                     // unreadable number.
                     d.replace(d.find("i\tLevel\t42"), 10, "i\tLevel\tx2");
                     return WithFixedChecksum(d);
                   },
                   "garbled"},
        // An intact file far larger than the game writes is refused at once, not parsed on
        // every save.
        DamageCase{"FarLargerThanTheGameWrites",
                   [](const std::string&) {
                     // Serialize produces a well-formed file with a matching checksum, so size is
                     // the one thing left to object to.
                     prefs_format::Values many;
                     for (int i = 0; i < 40000; ++i) many["Key" + std::to_string(i)] = MemoryPrefs::Value{};
                     return prefs_format::Serialize(many);
                   },
                   "far more than the game writes"},
        DamageCase{"NewerFormatVersion",
                   [](const std::string& g) {
                     std::string d = g;
                     // The header lies before the trailer and so counts towards the checksum,
                     // which has to be recomputed for the version to be what the store rejects.
                     d.replace(0, std::strlen("quorbit-prefs 1"), "quorbit-prefs 9");
                     return WithFixedChecksum(d);
                   },
                   "version"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FilePrefs, TwoDamagedFilesInTheSameSecondKeepBothCopies) {
  TempDir dir;
  const std::string path = dir / "prefs";
  LogLines log;
  WriteFile(path, "first garbage");
  { FilePrefs prefs(path, log.sink()); }
  // The first garbage has been moved aside, so the path is free again. Both stores open back to
  // back, and a name built from the time alone could repeat and replace the first copy.
  WriteFile(path, "second garbage");
  { FilePrefs prefs(path, log.sink()); }
  EXPECT_EQ(log.lines.size(), 2u);
  int copies = 0;
  for (const auto& name : dir.List()) copies += name.rfind("prefs.damaged-", 0) == 0 ? 1 : 0;
  EXPECT_EQ(copies, 2);
}

// --- failed writes ----------------------------------------------------------------------------

// Runs `body` in a forked child that cannot bypass file permissions (as root it becomes
// nobody and owns `dir`), so a read-only directory really is read-only. Returns the exit code.
int RunInUnprivilegedChild(const TempDir& dir, const std::function<int()>& body) {
  constexpr uid_t kNobody = 65534;
  if (::geteuid() == 0) {
    // Ownership has to change while the process is still root, before the fork. The folder's
    // contents come first and the folder itself afterwards.
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
      if (::chown(e.path().c_str(), kNobody, kNobody) != 0) return 100;
    if (::chown(dir.path().c_str(), kNobody, kNobody) != 0) return 100;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(60);  // never hang the suite
    // The order matters: setuid comes last because giving up root also gives up the right to
    // change groups. The exit code 101 marks a failure here, apart from the small numbers the body
    // returns.
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
      ::_exit(101);
    ::_exit(body());
  }
  // The child works on a copy of the memory, so nothing it changes in captured variables reaches
  // the parent; the status is all that comes back. A body that returns 7 gives 7, and one ended by
  // SIGALRM, signal 14, gives 214.
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

struct WriteFailureCase {
  const char* name;
  // Called inside the child with the folder's path, after the store has loaded, so that loading
  // succeeds and only saving fails. repairWrites has to undo it in the same process.
  std::function<void(const std::string& dir)> breakWrites;
  std::function<void(const std::string& dir)> repairWrites;
};
// GoogleTest finds this overload through the argument's type, so it has to stay in the same
// namespace as WriteFailureCase.
void PrintTo(const WriteFailureCase& c, std::ostream* os) { *os << c.name; }

class FailedWrite : public ::testing::TestWithParam<WriteFailureCase> {};

// Child exit codes name the check that failed.
TEST_P(FailedWrite, KeepsTheLastGoodFileAndTheValuesLogsOnceAndRetries) {
  TempDir dir;
  const std::string path = dir / "prefs";
  {
    FilePrefs prefs(path, {});
    prefs.SetInt("Level", 1);
    ASSERT_TRUE(prefs.Flush());
  }
  // Taken before anything is broken, as the reference for the byte-for-byte comparison after the
  // failed saves.
  const std::string goodFile = ReadFile(path);
  const WriteFailureCase param = GetParam();
  const int code = RunInUnprivilegedChild(dir, [&]() -> int {
    LogLines log;
    FilePrefs prefs(path, log.sink());
    if (prefs.GetInt("Level") != 1) return 1;
    param.breakWrites(dir.path());
    prefs.SetInt("Level", 2);
    prefs.SetString("NamePlayer", std::string(4096, 'n'));  // bigger than any write limit under test
    // Five attempts stand for a game that calls Flush on every frame: each must fail, but together
    // they may log one line.
    for (int frame = 0; frame < 5; ++frame)
      if (prefs.Flush()) return 2;
    if (log.lines.size() != 1) return 3;
    if (log.lines[0].find("cannot save to " + path) == std::string::npos) return 4;
    // A failed save must not drop the change. The store stays dirty with Level 2, and that is what
    // lets the later Flush succeed without setting anything again.
    if (!prefs.dirty() || prefs.GetInt("Level") != 2) return 5;
    if (ReadFile(path) != goodFile) return 6;
    for (const auto& name : dir.List())
      if (name != "prefs") return 7;  // no half-written temp file left
    param.repairWrites(dir.path());
    // Nothing has been set since the failures, so this Flush writes the kept values. The success
    // is worth a second log line, which tells the player that saving works again.
    if (!prefs.Flush() || prefs.dirty()) return 8;
    if (log.lines.size() != 2 || log.lines[1].find("again") == std::string::npos) return 9;
    FilePrefs reread(path, {});
    if (reread.GetInt("Level") != 2) return 10;
    return 0;
  });
  EXPECT_EQ(code, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedWrite,
                         ::testing::Values(WriteFailureCase{"ReadOnlyDirectory",
                                                            [](const std::string& d) { ::chmod(d.c_str(), 0555); },
                                                            [](const std::string& d) { ::chmod(d.c_str(), 0755); }},
                                           // A file-size limit fails the write part-way, as a full disk does.
                                           WriteFailureCase{"DiskFull",
                                                            [](const std::string&) {
                                                              // Going over the limit raises SIGXFSZ, which kills
                                                              // the process by default. Once it is ignored, write
                                                              // returns an error that the store can handle.
                                                              std::signal(SIGXFSZ, SIG_IGN);
                                                              rlimit limit{};
                                                              ::getrlimit(RLIMIT_FSIZE, &limit);
                                                              // Just the soft limit drops. The hard limit stays as
                                                              // it was, because a process without privileges could
                                                              // not raise it again in the repair step. The
                                                              // 4096-character name is larger than these 1024
                                                              // bytes, so the save cannot fit.
                                                              limit.rlim_cur = 1024;
                                                              ::setrlimit(RLIMIT_FSIZE, &limit);
                                                            },
                                                            [](const std::string&) {
                                                              rlimit limit{};
                                                              ::getrlimit(RLIMIT_FSIZE, &limit);
                                                              limit.rlim_cur = limit.rlim_max;
                                                              ::setrlimit(RLIMIT_FSIZE, &limit);
                                                            }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FilePrefs, ADamagedFileThatCannotBeMovedAsideIsNeverOverwritten) {
  TempDir dir;
  const std::string path = dir / "prefs";
  WriteFile(path, "garbage that may still matter to someone\n");
  // Renaming or creating a file needs write permission on the folder, not on the file. The child
  // owns the folder, so it can take that permission away and later give it back.
  const int code = RunInUnprivilegedChild(dir, [&]() -> int {
    ::chmod(dir.path().c_str(), 0555);
    LogLines log;
    FilePrefs prefs(path, log.sink());
    if (log.lines.size() != 1 || log.lines[0].find("could not be moved aside") == std::string::npos) return 1;
    prefs.SetInt("Level", 3);
    // Refusing to save is deliberate here: a Flush that went through would destroy the only copy
    // of the damaged bytes.
    for (int frame = 0; frame < 3; ++frame)
      if (prefs.Flush()) return 2;
    if (log.lines.size() != 1) return 3;  // reported once, at load
    if (ReadFile(path) != "garbage that may still matter to someone\n") return 4;
    ::chmod(dir.path().c_str(), 0755);
    if (!prefs.Flush()) return 5;  // now it moves aside and saves
    // A second store reads the file back, which shows that Level 3 reached the disk and was not
    // merely held by `prefs`.
    if (FilePrefs(path, {}).GetInt("Level") != 3) return 6;
    return 0;
  });
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace rt

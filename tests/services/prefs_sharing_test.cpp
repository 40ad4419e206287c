// Several copies of the game on one preferences file, and files that are not what they seem:
// nobody's progress is lost, nothing hangs, and an intact file is never set aside.
#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/prefs_file.h"
#include "temp_dir.h"

namespace rt {
namespace {

using test::LogLines;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Opens a store, applies one change, flushes and closes it, like a short run of another copy of
// the game. The sink drops its log lines, so they never mix with those a test counts. ASSERT_TRUE
// needs a function that returns void, and on failure it leaves only Save, not the calling test.
void Save(const std::string& path, const std::function<void(Prefs&)>& change) {
  FilePrefs prefs(path, [](std::string_view) {});
  change(prefs);
  ASSERT_TRUE(prefs.Flush());
}

// Runs `body` in a forked child with a time bound and (as root) the rights of nobody, so file
// permissions hold. Returns its exit code; 200 + signal when it was killed (a hang ends by alarm).
int RunInChild(const TempDir& dir, const std::function<int()>& body) {
  constexpr uid_t kNobody = 65534;
  if (::geteuid() == 0) {
    // lchown changes a symlink itself and does not follow it, so the owner of whatever the link
    // points to is left alone.
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
      if (::lchown(e.path().c_str(), kNobody, kNobody) != 0) return 100;
    if (::chown(dir.path().c_str(), kNobody, kNobody) != 0) return 100;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(20);
    // Groups are dropped before the user, since after setuid the process no longer has the right
    // to change them.
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
      ::_exit(101);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Keeps a signal apart from an exit code: a body stuck until the alarm ends with SIGALRM, signal
  // 14, and gives 214.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// --- two copies -------------------------------------------------------------------------------

TEST(SharedPrefs, ASaveWritesOnlyTheKeysThisCopyChanged) {
  TempDir dir;
  const std::string path = dir / "prefs";
  Save(path, [](Prefs& p) {
    p.SetInt("Level", 5);
    p.SetInt("Elo", 1000);
    p.SetInt("Hint", 10);
  });
  // Both copies load Level 5, Elo 1000 and Hint 10 before either one saves. When `online` flushes,
  // it still remembers Level 5 and Hint 10, so writing out everything it holds would undo the 6
  // and 9 that `offline` has just saved.
  FilePrefs offline(path, {});
  FilePrefs online(path, {});
  offline.SetInt("Level", 6);
  offline.SetInt("Hint", 9);
  ASSERT_TRUE(offline.Flush());
  online.SetInt("Elo", 1015);
  ASSERT_TRUE(online.Flush());
  EXPECT_EQ(online.GetInt("Level"), 6) << "a save takes on what the other copy saved";

  // The exchange has to work the other way too: this save changes Level and picks up Elo 1015 from
  // the file.
  offline.SetInt("Level", 7);
  ASSERT_TRUE(offline.Flush());
  EXPECT_EQ(offline.GetInt("Elo"), 1015);

  FilePrefs reread(path, {});
  EXPECT_EQ(reread.GetInt("Level"), 7);
  EXPECT_EQ(reread.GetInt("Hint"), 9);
  EXPECT_EQ(reread.GetInt("Elo"), 1015);
}

// The rules the game gives its profile: the level keeps the highest, the boosts add up.
PrefsMergeRules GameRules() { return {{"Level"}, {"Hint", "Elo"}}; }

TEST(SharedPrefs, ACopyWithAStaleLevelNeverPutsTheLevelBack) {
  TempDir dir;
  const std::string path = dir / "prefs";
  Save(path, [](Prefs& p) { p.SetInt("Level", 21); });
  FilePrefs stale(path, {}, FileLock{}, GameRules());  // read Level 21 and never again
  FilePrefs ahead(path, {}, FileLock{}, GameRules());
  ahead.SetInt("Level", 23);
  ASSERT_TRUE(ahead.Flush());
  // This copy goes from 21 to 22 while the file already says 23. Under the rule for Level the
  // larger of 22 and 23 wins, so the file keeps 23 although this save came last.
  stale.SetInt("Level", 22);  // won a level from its stale 21
  ASSERT_TRUE(stale.Flush());
  EXPECT_EQ(FilePrefs(path, {}).GetInt("Level"), 23);
  EXPECT_EQ(stale.GetInt("Level"), 23) << "the stale copy takes on the larger progress";
}

TEST(SharedPrefs, CountersAddUpWhatEachCopySpentAndNeverGoBelowZero) {
  TempDir dir;
  const std::string path = dir / "prefs";
  Save(path, [](Prefs& p) {
    p.SetInt("Hint", 1);
    p.SetInt("Elo", 1000);
  });
  FilePrefs a(path, {}, FileLock{}, GameRules());
  FilePrefs b(path, {}, FileLock{}, GameRules());
  // Counters are merged by the change since loading. For Hint, both copies went from 1 to 0, a
  // change of -1 each: the first save leaves 0, and the second would give -1 but stops at 0. For
  // Elo the changes are +15 and -8, so 1000 becomes 1015 and then 1007.
  a.SetInt("Hint", 0);  // both spend the one hint they saw
  b.SetInt("Hint", 0);
  a.SetInt("Elo", 1015);
  b.SetInt("Elo", 992);
  ASSERT_TRUE(a.Flush());
  ASSERT_TRUE(b.Flush());
  FilePrefs reread(path, {});
  EXPECT_EQ(reread.GetInt("Hint"), 0) << "not -1";
  EXPECT_EQ(reread.GetInt("Elo"), 1007) << "both rating changes count";
}

TEST(ProfileLock, AProfileWhoseFolderCannotBeMadeSaysSoOnceAndSavesNothing) {
  TempDir dir;
  // A regular file stands where a folder is needed, so no folder can be created below it, whatever
  // the permissions are.
  WriteFile(dir / "blocker", "a file where the folder should be\n");
  LogLines log;
  std::unique_ptr<FilePrefs> prefs = OpenProfile(dir / "blocker/quorbit/prefs", log.sink());
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("nothing is saved this run"), std::string::npos) << log.lines[0];
  // OpenProfile still hands back a usable store, so the game can run on values in memory. Flush
  // reports false each time, but the one line logged on opening is not repeated.
  EXPECT_TRUE(prefs->savesNothing());
  prefs->SetInt("Level", 4);
  EXPECT_FALSE(prefs->Flush());
  EXPECT_EQ(log.lines.size(), 1u);
}

TEST(ProfileLock, ALockThatIsAFolderStillMergesWithOneLine) {
  TempDir dir;
  const std::string path = dir / "prefs";
  // With a folder at this name, no lock file can be opened there for writing.
  std::filesystem::create_directories(path + ".lock");
  Save(path, [](Prefs& p) { p.SetInt("Level", 9); });
  LogLines log;
  std::unique_ptr<FilePrefs> prefs = OpenProfile(path, log.sink(), GameRules());
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("unlocked"), std::string::npos) << log.lines[0];
  // `prefs` has loaded Level 9 and does not see this save. Its own 10 then meets 12 in the file,
  // and the merge keeps 12, so the rules hold even without the lock.
  Save(path, [](Prefs& p) { p.SetInt("Level", 12); });  // another copy got ahead
  prefs->SetInt("Level", 10);
  ASSERT_TRUE(prefs->Flush());
  EXPECT_EQ(FilePrefs(path, {}).GetInt("Level"), 12);
}

TEST(SharedPrefs, CopiesSavingAtOnceWithoutALockLoseNothing) {
  TempDir dir;
  const std::string path = dir / "prefs";
  constexpr int kCopies = 4;
  constexpr int kSaves = 60;
  std::vector<pid_t> children;
  for (int c = 0; c < kCopies; ++c) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child leaves through _exit on every path, so it neither returns into the test runner nor
    // runs the destructors of objects it shares with the parent by copy, `dir` among them.
    if (pid == 0) {
      ::alarm(60);
      FilePrefs prefs(path, [](std::string_view) {});
      const std::string key = "copy" + std::to_string(c);
      // Each copy writes only its own key and ends on 60. If another copy later put back an older
      // value of that key, or left the key out, the final count would fall short.
      for (int n = 1; n <= kSaves; ++n) {
        prefs.SetInt(key, n);
        if (!prefs.Flush()) ::_exit(1);
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  // All children are waited for before the file is read, since a save still under way could change
  // the result.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  LogLines log;
  FilePrefs reread(path, log.sink());
  EXPECT_TRUE(log.lines.empty());
  for (int c = 0; c < kCopies; ++c) EXPECT_EQ(reread.GetInt("copy" + std::to_string(c)), kSaves) << "copy " << c;
}

TEST(ProfileLock, ASecondCopyUsesItsOwnProfileBesideTheFirstFromDefaults) {
  TempDir dir;
  const std::string path = dir / "prefs";
  Save(path, [](Prefs& p) { p.SetInt("Level", 7); });
  LogLines log;
  std::unique_ptr<FilePrefs> first = OpenProfile(path, log.sink());
  EXPECT_EQ(first->path(), path);
  // The streamed message is evaluated only when the check fails. By then the list is not empty, so
  // front() has a line to return.
  EXPECT_TRUE(log.lines.empty()) << log.lines.front();
  std::unique_ptr<FilePrefs> second = OpenProfile(path, log.sink());
  EXPECT_EQ(second->path(), path + ".2");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find(path + ".2"), std::string::npos) << log.lines[0];
  // The first profile has Level 7 on disk, but the side profile does not inherit it.
  EXPECT_EQ(second->GetInt("Level"), 0) << "a side profile is a player of its own";
  std::unique_ptr<FilePrefs> third = OpenProfile(path, log.sink());
  EXPECT_EQ(third->path(), path + ".3");

  first->SetInt("Level", 8);
  second->SetInt("Elo", 1015);
  ASSERT_TRUE(first->Flush());
  ASSERT_TRUE(second->Flush());
  // Destroying the store releases its profile. The second and third are still held, so the next
  // OpenProfile can get the plain path only because of this release.
  first.reset();
  std::unique_ptr<FilePrefs> again = OpenProfile(path, log.sink());
  EXPECT_EQ(again->path(), path) << "a profile is free again once its copy is gone";
  EXPECT_EQ(again->GetInt("Level"), 8);
  // A FilePrefs constructed directly can read the side profile although `second` still holds it.
  EXPECT_EQ(FilePrefs(path + ".2", {}).GetInt("Elo"), 1015);
}

TEST(ProfileLock, IsHeldAgainstAnotherProcessAndFreedWhenItDies) {
  TempDir dir;
  const std::string path = dir / "prefs";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    ::close(ready[0]);
    // The profile stays taken as long as this object lives, so it must not be a temporary. The
    // child reports which path it got and then pauses until it is killed.
    auto held = OpenProfile(path, [](std::string_view) {});
    (void)!::write(ready[1], held->path() == path ? "y" : "n", 1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  // The parent has closed its own write end, so if the child dies before reporting, read returns 0
  // and the check below fails instead of waiting forever.
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(byte, 'y');
  // The returned store is a temporary and is destroyed at the end of the statement, so this copy
  // does not keep the .2 profile.
  EXPECT_EQ(OpenProfile(path, [](std::string_view) {})->path(), path + ".2");
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  // The parent waits for the child first, because kill returns before the process is gone and its
  // lock might still be held.
  EXPECT_EQ(OpenProfile(path, [](std::string_view) {})->path(), path);
}

// --- files that cannot be read ----------------------------------------------------------------

struct UnreadableCase {
  const char* name;
  std::function<void(const std::string& path)> make;  // puts the obstacle at the path
  // Text that must appear in the log line beside "cannot be read", so that a player can tell the
  // obstacles apart.
  const char* reason;
};
void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

class UnreadableFile : public ::testing::TestWithParam<UnreadableCase> {};

// Child exit codes name the check that failed.
TEST_P(UnreadableFile, IsLeftWhereItIsTheRunUsesDefaultsAndSaysSoOnce) {
  TempDir dir;
  const std::string path = dir / "prefs";
  GetParam().make(path);
  struct stat before {};
  // lstat looks at the entry itself. Its inode number is compared again at the end to show that
  // the obstacle was neither replaced nor recreated.
  ASSERT_EQ(::lstat(path.c_str(), &before), 0);
  const std::string reason = GetParam().reason;
  // Two of the obstacles need the child: root could read a file with mode 0000, and opening a fifo
  // that has no writer can block for good, which the alarm turns into a failed exit code.
  const int code = RunInChild(dir, [&]() -> int {
    LogLines log;
    FilePrefs prefs(path, log.sink());
    if (log.lines.size() != 1) return 1;
    if (log.lines[0].find("cannot be read") == std::string::npos) return 2;
    if (log.lines[0].find(reason) == std::string::npos) return 3;
    if (prefs.GetInt("Level") != 0) return 4;
    prefs.SetInt("Level", 1);
    prefs.SetString("FirstElo", "OK");
    // The result is ignored on purpose. What counts is that repeated attempts add no log line,
    // leave no extra file and do not touch the obstacle.
    for (int frame = 0; frame < 3; ++frame) (void)prefs.Flush();
    if (log.lines.size() != 1) return 5;
    for (const auto& name : dir.List())
      if (name != "prefs") return 6;  // nothing set aside, no temp file
    struct stat after {};
    if (::lstat(path.c_str(), &after) != 0 || after.st_ino != before.st_ino) return 7;
    return 0;
  });
  EXPECT_EQ(code, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableFile,
    ::testing::Values(UnreadableCase{"NoPermission",
                                     [](const std::string& p) {
                                       // The file is intact and holds real progress; only its
                                       // permissions are in the way, so treating it as damaged
                                       // would be wrong.
                                       Save(p, [](Prefs& prefs) { prefs.SetInt("Level", 33); });
                                       ::chmod(p.c_str(), 0000);
                                     },
                                     "Permission denied"},
                      UnreadableCase{"Fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
                                     "not a regular file"},
                      UnreadableCase{"Directory", [](const std::string& p) { std::filesystem::create_directory(p); },
                                     "not a regular file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UnreadableFile, ItsProgressIsThereOnceItCanBeReadAgain) {
  TempDir dir;
  const std::string path = dir / "prefs";
  Save(path, [](Prefs& p) { p.SetInt("Level", 33); });
  const int code = RunInChild(dir, [&]() -> int {
    ::chmod(path.c_str(), 0000);
    {
      // This store could not see Level 33 and has a change of its own to save. Writing a new file
      // from what it knows would leave Hint 10 and lose the level. The block closes it before the
      // permissions come back.
      FilePrefs blind(path, {});
      blind.SetInt("Hint", 10);
      (void)blind.Flush();
    }
    ::chmod(path.c_str(), 0600);
    // The file is readable again, and the level must be there without any recovery step. The
    // lambda turns that into exit code 0 or 1.
    return FilePrefs(path, {}).GetInt("Level") == 33 ? 0 : 1;
  });
  EXPECT_EQ(code, 0);
}

// --- links and modes --------------------------------------------------------------------------

TEST(FilePrefs, ASymlinkIsWrittenThroughAndTheTargetKeepsItsMode) {
  TempDir dir;
  std::filesystem::create_directory(dir / "real");
  const std::string target = dir / "real/prefs-data";
  Save(target, [](Prefs& p) { p.SetInt("Level", 3); });
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  const std::string link = dir / "prefs";
  // The target is relative and is resolved from the folder that holds the link, not from the
  // working directory of the test.
  std::filesystem::create_symlink("real/prefs-data", link);

  FilePrefs prefs(link, {});
  EXPECT_EQ(prefs.GetInt("Level"), 3);
  prefs.SetInt("Level", 4);
  ASSERT_TRUE(prefs.Flush());

  // Renaming a new file onto the link's own name would replace the link with a regular file and
  // leave the target at Level 3.
  EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link stays a link";
  EXPECT_EQ(FilePrefs(target, {}).GetInt("Level"), 4);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Only the link and the folder may be listed, so no temp file and no set-aside copy stays beside
  // the link.
  for (const auto& name : dir.List()) EXPECT_TRUE(name == "prefs" || name == "real") << name;
}

TEST(FilePrefs, AReplacedFileKeepsItsMode) {
  TempDir dir;
  const std::string path = dir / "prefs";
  Save(path, [](Prefs& p) { p.SetInt("Level", 1); });
  // A file the store creates starts with mode 0600, so 0644 must have been set by someone else.
  // The second save replaces the file, and the new one has to take over that mode instead of
  // falling back to 0600.
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  Save(path, [](Prefs& p) { p.SetInt("Level", 2); });
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

}  // namespace
}  // namespace rt

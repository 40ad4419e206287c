/*
 * Checks random ranges, regex replacement and link opening in the engine's OS layer, first on the
 * headless object and then on the desktop one. The desktop tests write small scripts into a
 * scratch directory, bring that directory onto PATH and let the opener start them as real child
 * processes. A script that records something writes to a temporary name and renames it when done,
 * so a test that polls for the final name reads a complete file. PATH and the signal mask outlive
 * a single call, so the tests that change them put the old value back.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/os_desktop.h"
#include "engine/services.h"
#include "temp_dir.h"

namespace rt {
namespace {

using namespace std::chrono_literals;

TEST(OsRandomRange, StaysInsideTheRangeAndReachesBothEnds) {
  auto os = MakeHeadlessOs();
  std::set<int> seen;
  // The upper bound is exclusive: [-2, 3) holds five values. With 2000 draws, the chance that an
  // even generator misses one of them is negligible, so the exact set can be compared below.
  for (int i = 0; i < 2000; ++i) {
    const int v = os->RandomRange(-2, 3);
    ASSERT_GE(v, -2);
    ASSERT_LT(v, 3);
    seen.insert(v);
  }
  EXPECT_EQ(seen, (std::set<int>{-2, -1, 0, 1, 2}));
}

TEST(OsRandomRange, EmptyRangesGiveTheLowerBoundAndHugeRangesDoNotOverflow) {
  auto os = MakeHeadlessOs();
  EXPECT_EQ(os->RandomRange(5, 5), 5);
  EXPECT_EQ(os->RandomRange(5, 2), 5);
  // A range one wide, [7, 8), leaves a single possible result.
  EXPECT_EQ(os->RandomRange(7, 8), 7);
  for (int i = 0; i < 100; ++i) {
    // The width of this range is 2^32 - 1, which does not fit in an int, so a plain int
    // subtraction of the bounds would overflow. Only the upper bound is checked, because no int
    // lies below INT_MIN.
    const int v = os->RandomRange(INT_MIN, INT_MAX);
    EXPECT_LT(v, INT_MAX);
  }
}

TEST(OsRandomRange, ASeedReproducesItsSequence) {
  auto a = MakeHeadlessOs();
  auto b = MakeHeadlessOs();
  a->SetSeed(42);
  b->SetSeed(42);
  std::vector<int> first, second, other;
  // One object makes its 50 draws before the other starts. If the two shared one generator, the
  // second would continue the sequence instead of repeating it.
  for (int i = 0; i < 50; ++i) first.push_back(a->RandomRange(0, 100000));
  for (int i = 0; i < 50; ++i) second.push_back(b->RandomRange(0, 100000));
  b->SetSeed(43);
  for (int i = 0; i < 50; ++i) other.push_back(b->RandomRange(0, 100000));
  EXPECT_EQ(first, second);
  EXPECT_NE(first, other);
}

TEST(RegexReplace, EcmaScriptReplacementTable) {
  struct Case {
    const char *input, *pattern, *replacement, *expected;
  };
  // The replacement applies to every match and follows ECMAScript rules: $1 is a group, $& the
  // whole match and $$ a literal dollar sign, so "$$5 ($&)" on "cost" gives "$5 (cost)". A match
  // at the very start counts too, which is why "Joined" gains a leading space. An invalid pattern
  // must give the input back and not throw.
  const Case cases[] = {
      {"PeerCreated", "([A-Z])", " $1", " Peer Created"},
      {"ConnectingToNameServer", "([A-Z])", " $1", " Connecting To Name Server"},
      {"Joined", "([A-Z])", " $1", " Joined"},
      {"", "([A-Z])", " $1", ""},
      {"lowercase", "([A-Z])", " $1", "lowercase"},
      {"a-b-c", "-", "", "abc"},
      {"2024-06-01", "(\\d+)-(\\d+)-(\\d+)", "$3/$2/$1", "01/06/2024"},
      {"cost", "cost", "$$5 ($&)", "$5 (cost)"},
      {"aaa", "a", "b", "bbb"},
      {"unchanged", "([", "x", "unchanged"},  // invalid pattern
      {"unchanged", "*", "x", "unchanged"},   // invalid pattern
  };
  for (const auto& c : cases)
    EXPECT_EQ(RegexReplace(c.input, c.pattern, c.replacement), c.expected) << c.input << " / " << c.pattern;
}

TEST(HeadlessOs, RecordsEveryLinkInOrder) {
  auto os = MakeHeadlessOs();
  os->OpenURL("market://details?id=com.quorbit.pairs3d");
  os->OpenURL("market://details?id=com.quorbit.gemrush");
  ASSERT_EQ(os->openedUrls().size(), 2u);
  EXPECT_EQ(os->openedUrls()[0], "market://details?id=com.quorbit.pairs3d");
  EXPECT_EQ(os->openedUrls()[1], "market://details?id=com.quorbit.gemrush");
}

// --- the desktop opener -------------------------------------------------------------------------

// Puts a directory first on PATH for one test.
class ScopedPath {
 public:
  // With `only` the previous directories are dropped, so programs installed on the machine cannot
  // be found either.
  explicit ScopedPath(const std::string& dir, bool only = false) {
    const char* old = std::getenv("PATH");
    // Copied into a string at once, because the setenv below may invalidate the pointer that
    // getenv returned.
    old_ = old ? old : "";
    const std::string value = only ? dir : dir + ":" + old_;
    ::setenv("PATH", value.c_str(), 1);
  }
  ~ScopedPath() { ::setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

// Child processes of this process that have exited but were not reaped.
int ZombieChildren() {
  int zombies = 0;
  const std::string self = std::to_string(::getpid());
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(e.path() / "stat");
    std::string line;
    // A /proc entry that is not a process has no such file, and a process may vanish between the
    // listing and the read. Both are skipped.
    if (!std::getline(stat, line)) continue;
    // The line reads like "123 (sh) Z 77 ...". The name in parentheses may itself hold spaces or
    // ')', so the fields are counted from the last ')'. Skipping two characters from there lands
    // on the state, "Z", followed by the parent's id, "77".
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string state, ppid;
    rest >> state >> ppid;
    if (ppid == self && state == "Z") ++zombies;
  }
  return zombies;
}

// Polls every 5 ms. The condition is tested before the clock, so one that already holds succeeds
// whatever the limit is.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(DesktopOs, OpensEachLinkAsOneArgumentWithoutAShellAndReapsTheChild) {
  test::TempDir dir;
  const std::string out = dir / "out";
  std::filesystem::create_directory(out);
  // A stand-in xdg-open that records its arguments, NUL-separated, one file per run.
  const std::string script = dir / "xdg-open";
  // $$ is the script's own process id, which gives each run a separate file. printf ends each
  // argument with a NUL, so the number of NULs is the number of arguments.
  test::WriteFile(script, "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"" + out + "/run.$$.tmp\"\nmv \"" + out +
                              "/run.$$.tmp\" \"" + out + "/run.$$\"\n");
  ::chmod(script.c_str(), 0755);
  // The old PATH stays behind the new directory because the script needs mv from it.
  ScopedPath path(dir.path());

  const std::string pwned = dir / "pwned";
  // Three of the links carry shell syntax that would create the `pwned` file if a shell ever
  // interpreted them.
  const std::set<std::string> urls = {
      "market://details?id=com.quorbit.pairs3d",
      "https://example.org/a?b=1&c=2; touch " + pwned,
      "$(touch " + pwned + ")",
      "`touch " + pwned + "` 'quoted' \"double\" *",
  };
  test::LogLines log;
  auto os = MakeDesktopOs(log.sink());
  for (const auto& url : urls) os->OpenURL(url);
  EXPECT_EQ(os->openedUrls().size(), urls.size());

  ASSERT_TRUE(WaitFor(
      [&] {
        int runs = 0;
        // Unfinished runs end in ".tmp" and are not counted. A finished "run.123" has the
        // extension ".123" and adds one.
        for (const auto& e : std::filesystem::directory_iterator(out)) runs += e.path().extension() != ".tmp";
        return runs == static_cast<int>(urls.size());
      },
      10s));
  std::set<std::string> received;
  for (const auto& e : std::filesystem::directory_iterator(out)) {
    const std::string args = test::ReadFile(e.path());
    ASSERT_FALSE(args.empty());
    // The first NUL must also be the last byte. A link split at its spaces would put a NUL
    // earlier.
    EXPECT_EQ(args.find('\0'), args.size() - 1) << "exactly one argument per run";
    received.insert(args.substr(0, args.size() - 1));
  }
  // A store link has no handler on a desktop: its web page is what the opener gets.
  std::set<std::string> expected = urls;
  expected.erase("market://details?id=com.quorbit.pairs3d");
  expected.insert("https://play.google.com/store/apps/details?id=com.quorbit.pairs3d");
  EXPECT_EQ(received, expected);
  EXPECT_FALSE(std::filesystem::exists(pwned)) << "a link ran a command";
  EXPECT_TRUE(log.lines.empty());
  // The script renames its file before it exits, so the reaping can come later than the results
  // and has to be waited for.
  EXPECT_TRUE(WaitFor([] { return ZombieChildren() == 0; }, 10s)) << "an opener was left a zombie";
}

TEST(DesktopOs, TheOpenerDoesNotInheritTheGamesBlockedQuitSignals) {
  test::TempDir dir;
  const std::string result = dir / "sigblk";
  // The stand-in records the signal mask it was started with (perl, since a shell resets it).
  const std::string script = dir / "xdg-open";
  // The mask is read from the script's own /proc entry, and only the SigBlk line is kept.
  test::WriteFile(script,
                  "#!/usr/bin/perl\nopen(my $in, '<', '/proc/self/status');\n"
                  "open(my $out, '>', '" +
                      result +
                      ".tmp');\n"
                      "while (<$in>) { print $out $_ if /^SigBlk/ }\nclose($out);\n"
                      "rename('" +
                      result + ".tmp', '" + result + "');\n");
  ::chmod(script.c_str(), 0755);
  ScopedPath path(dir.path());

  sigset_t quit, previous;
  sigemptyset(&quit);
  sigaddset(&quit, SIGINT);
  sigaddset(&quit, SIGTERM);
  // A signal mask survives both fork and exec. An opener started from this thread would keep
  // SIGINT and SIGTERM blocked unless the mask is cleared for it, so the link has to be opened
  // before the old mask returns.
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &quit, &previous), 0);
  test::LogLines log;
  auto os = MakeDesktopOs(log.sink());
  os->OpenURL("market://details?id=com.quorbit.pairs3d");
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);

  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(result); }, 10s));
  // Signal n is bit n - 1, so an inherited mask with SIGINT (2) and SIGTERM (15) would end in 4002
  // here.
  EXPECT_EQ(test::ReadFile(result), "SigBlk:\t0000000000000000\n");
}

TEST(DesktopOs, AMissingOpenerIsLoggedAndTheLinkStillRecorded) {
  test::TempDir dir;
  // The directory is empty and is the whole PATH, so no opener can be found, not even a real one
  // on the test machine.
  ScopedPath path(dir.path(), /*only=*/true);
  test::LogLines log;
  auto os = MakeDesktopOs(log.sink());
  os->OpenURL("market://details?id=com.quorbit.pairs3d");
  ASSERT_EQ(os->openedUrls().size(), 1u);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("cannot start an opener"), std::string::npos) << log.lines[0];
  EXPECT_NE(log.lines[0].find("xdg-open"), std::string::npos) << log.lines[0];
  // The log keeps the link as the game passed it, while the list for the player holds the
  // converted web address.
  EXPECT_NE(log.lines[0].find("market://details?id=com.quorbit.pairs3d"), std::string::npos);
  // The player is shown the page to open by hand.
  EXPECT_EQ(os->TakeUnopenedLinks(),
            std::vector<std::string>{"https://play.google.com/store/apps/details?id=com.quorbit.pairs3d"});
  // Taking the links empties the list, so a caller that asks every frame shows each link once.
  EXPECT_TRUE(os->TakeUnopenedLinks().empty());
}

TEST(DesktopLink, AStoreLinkBecomesTheStoresWebPageForTheSameApp) {
  // Only a details link with a non-empty id is rewritten. An empty id, a store search and an
  // ordinary web address come back unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"market://details?id=com.quorbit.pairs3d", "https://play.google.com/store/apps/details?id=com.quorbit.pairs3d"},
      {"market://details?id=a.b", "https://play.google.com/store/apps/details?id=a.b"},
      {"market://details?id=", "market://details?id="},
      {"https://example.org/x", "https://example.org/x"},
      {"market://search?q=x", "market://search?q=x"},
  };
  for (const auto& [from, to] : cases) EXPECT_EQ(DesktopLinkFor(from), to) << from;
}

// Openers that start but fail (no browser behind xdg-open) hand over to the next; when every
// one fails, the link is reported for the player, with one log line on the frame loop's side.
TEST(DesktopOs, AFailingOpenerHandsOverToTheNextThenReportsTheLink) {
  test::TempDir dir;
  const std::string out = dir / "second";
  test::WriteFile(dir / "fails", "#!/bin/sh\nexit 3\n");
  test::WriteFile(dir / "records",
                  "#!/bin/sh\nprintf '%s' \"$1\" > \"" + out + ".tmp\"\nmv \"" + out + ".tmp\" \"" + out + "\"\n");
  ::chmod((dir / "fails").c_str(), 0755);
  ::chmod((dir / "records").c_str(), 0755);
  ScopedPath path(dir.path());
  test::LogLines log;
  {
    // Each inner list is one opener command, and they are tried in order. "fails" exits with 3, so
    // "records" gets the same converted link.
    DesktopOs os(log.sink(), {{"fails"}, {"records"}});
    os.OpenURL("market://details?id=a.b");
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(out); }, 10s));
    EXPECT_EQ(test::ReadFile(out), "https://play.google.com/store/apps/details?id=a.b");
  }
  DesktopOs os(log.sink(), {{"fails"}, {"fails"}});
  os.OpenURL("https://example.org/page");
  std::vector<std::string> unopened;
  ASSERT_TRUE(WaitFor(
      [&] {
        // The failure is found out after OpenURL has returned, so the list is polled. Each call
        // empties it, hence the links are gathered outside the lambda.
        for (std::string& l : os.TakeUnopenedLinks()) unopened.push_back(l);
        return !unopened.empty();
      },
      10s));
  EXPECT_EQ(unopened, std::vector<std::string>{"https://example.org/page"});
  // Both objects write to this log, so a single line also shows that the earlier hand-over, which
  // succeeded, logged nothing.
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("no program opened https://example.org/page"), std::string::npos) << log.lines[0];
  EXPECT_TRUE(WaitFor([] { return ZombieChildren() == 0; }, 10s));
}

}  // namespace
}  // namespace rt

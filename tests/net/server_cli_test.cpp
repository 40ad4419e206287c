// quorbit-server as a program: its command line, a room through the real binary, a clean exit
// on SIGTERM, and clients left Disconnected when it is killed.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "net/protocol.h"
#include "net/server_config.h"
#include "quorbit_version.h"
#include "net_fixture.h"

namespace nettest {
namespace {

// Checks the server's command line in two ways: by calling the parser directly, and by running the
// built binary and reading its output and exit status. For tests that need a live server,
// ServerProcess forks the binary, learns the port from the first line it prints, and later
// delivers a signal and collects the exit status. Tests must check that the port is not 0 before
// connecting, since a failed start is reported that way and not by an exception.
TEST(ServerArgs, ReadsTheFlagsAndRefusesBadOnes) {
  const auto ok = net::ParseServerArgs(
      {"--bind", "0.0.0.0", "--port", "5000", "--max-clients", "8", "--log-level", "debug"});
  EXPECT_TRUE(ok.error.empty());
  EXPECT_EQ(ok.config.bindAddress, "0.0.0.0");
  EXPECT_EQ(ok.config.port, 5000);
  EXPECT_EQ(ok.config.maxClients, 8u);
  EXPECT_EQ(ok.config.logLevel, net::LogLevel::Debug);
  const auto defaults = net::ParseServerArgs({});
  EXPECT_EQ(defaults.config.bindAddress, "127.0.0.1");
  EXPECT_EQ(defaults.config.port, net::kDefaultPort);
  EXPECT_EQ(defaults.config.limits.maxConnectionsPerAddress, 8u);
  EXPECT_EQ(net::ParseServerArgs({"--max-per-address", "3"}).config.limits.maxConnectionsPerAddress, 3u);
  EXPECT_TRUE(net::ParseServerArgs({"--help"}).help);
  // A valid flag comes before --version, so the version request must be recognised after other
  // options and without an error.
  const auto version = net::ParseServerArgs({"--port", "5000", "--version"});
  EXPECT_TRUE(version.version);
  EXPECT_TRUE(version.error.empty());
  EXPECT_FALSE(defaults.version);
  // One fault per row: a missing value, a port above 65535, trailing text after a number, a zero
  // count, an unknown level, an empty address, an unknown flag. Parsing must report an error for
  // each.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{{"--port"},
                                                                                   {"--port", "70000"},
                                                                                   {"--port", "12x"},
                                                                                   {"--max-clients", "0"},
                                                                                   {"--log-level", "loud"},
                                                                                   {"--bind", ""},
                                                                                   {"--max-per-address", "0"},
                                                                                   {"--frobnicate"}})
    EXPECT_FALSE(net::ParseServerArgs(bad).error.empty()) << bad[0];
}

TEST(ServerArgs, AnErrorQuotesTheBadValueAndSaysWhatIsWanted) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--port", "abc"}, "--port needs a port from 0 to 65535, not \"abc\""},
      {{"--port", "99999"}, "--port needs a port from 0 to 65535, not \"99999\""},
      {{"--bind", "::1"}, "IPv4 only), not \"::1\""},
      {{"--frobnicate"}, "unknown option \"--frobnicate\""},
      {{"--threads", "0"}, "--threads needs a count from 1 to 64, not \"0\""},
      {{"--role", "boss"}, "not \"boss\""},
      {{"--directory", "http://x"}, "not \"http://x\""},
      {{"--metrics-bind", "::"}, "not \"::\""},
  };
  // Searches for a fragment, so rows may give just the telling part of a message and the rest of
  // the wording stays free to change.
  for (const auto& c : cases)
    EXPECT_NE(net::ParseServerArgs(c.args).error.find(c.says), std::string::npos) << net::ParseServerArgs(c.args).error;
  EXPECT_EQ(net::ParseServerArgs({}).role.metricsBind, "127.0.0.1") << "metrics stay on the loopback unless told";
  EXPECT_NE(net::ServerUsage().find("--help"), std::string::npos);
}

// Runs `command` through the shell; its exit status and what it printed on both streams.
std::pair<int, std::string> RunCommand(const std::string& command) {
  // Sends stderr into the same pipe, since popen reads only stdout.
  FILE* out = popen((command + " 2>&1").c_str(), "r");
  if (!out) return {-1, {}};
  std::string text;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, out)) text += buffer;
  // pclose returns a wait status and not the exit code itself: on Linux an exit with 2 comes back
  // as 512, and WEXITSTATUS turns it into 2.
  return {WEXITSTATUS(pclose(out)), text};
}

TEST(ServerProcess, ABadFlagSaysWhatIsWrongInTwoLinesAndExitsWithTwo) {
  const auto [code, text] = RunCommand(std::string(QUORBIT_BUILD_DIR) + "/quorbit-server --port abc");
  EXPECT_EQ(code, 2);
  // Compares the whole text, so an extra log line on either stream fails the test too.
  EXPECT_EQ(text, "quorbit-server: --port needs a port from 0 to 65535, not \"abc\"\nTry `quorbit-server --help`.\n");
}

/// The real server binary in a child process on a free port.
class ServerProcess {
 public:
  // On any failure, be it the pipe, the fork, the exec or an unexpected first line, port_ stays 0
  // and the object can still be destroyed.
  ServerProcess() {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // The child's stdout becomes the pipe; the two original descriptors are then surplus and are
      // closed before the exec.
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      const std::string bin = std::string(QUORBIT_BUILD_DIR) + "/quorbit-server";
      // Port 0 lets the system pick a free port, so tests do not collide. The list must end in a
      // null of pointer type, because a variadic call does not convert a plain 0.
      execl(bin.c_str(), bin.c_str(), "--port", "0", "--log-level", "warn", static_cast<char*>(nullptr));
      // Reached only if the exec failed. _exit skips the exit handlers and stdio buffers copied
      // from the test process, which would otherwise run or be written twice.
      _exit(127);
    }
    // The parent must drop its write end, or fgets would not see the end of the pipe and would
    // hang if the child died silently.
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[128] = {};
    if (f && std::fgets(line, sizeof line, f)) {
      unsigned p = 0;
      // %*s reads the word after "listening" and drops it, so sscanf returns 1 for the port alone.
      if (std::sscanf(line, "listening %*s %u", &p) == 1) port_ = static_cast<uint16_t>(p);
    }
    if (f) std::fclose(f);
  }
  ~ServerProcess() {
    // A collected pid may already belong to another process, so it must not be signalled again.
    // Otherwise the child is killed and waited for, which leaves no zombie.
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  [[nodiscard]] uint16_t port() const { return port_; }
  /// Sends `sig` and waits (bounded) for the exit; the exit status, or -1.
  int Signal(int sig) {
    kill(pid_, sig);
    // 500 rounds of 10 ms bound the wait to about 5 seconds. On -1 the child is not reaped and the
    // destructor still ends it.
    for (int i = 0; i < 500; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        // Death by a signal is reported the way shells do: SIGKILL, number 9, gives 137, which
        // cannot be taken for a clean 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  uint16_t port_ = 0;
  bool reaped_ = false;
};

TEST(ServerProcess, HostsARoomAndExitsCleanlyOnSigterm) {
  ServerProcess server;
  ASSERT_NE(server.port(), 0);
  Device a(server.port()), b(server.port());
  MakeSceneView(a, 1, {"Mark"});
  MakeSceneView(b, 1, {"Mark"});
  MeetInRoom(a, b);
  a.net().FindView(1)->Rpc("Mark", rt::RpcTarget::All, {1});
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Got("call Mark from 1: 1"); }));
  // The clients are not pumped while Signal waits, so they find out about the shutdown in the loop
  // below.
  EXPECT_EQ(server.Signal(SIGTERM), 0);
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return a.GotPrefix("disconnected") && b.GotPrefix("disconnected"); }));
  EXPECT_TRUE(a.Got("disconnected DisconnectByServerLogic"));
}

TEST(ServerProcess, VersionPrintsTheReleaseNumberAndExits) {
  const std::string command = std::string(QUORBIT_BUILD_DIR) + "/quorbit-server --version";
  // Unlike RunCommand this leaves stderr alone, so the text compared below is stdout only.
  FILE* out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string text;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, out)) text += buffer;
  EXPECT_EQ(WEXITSTATUS(pclose(out)), 0);
  EXPECT_EQ(text, std::string("quorbit-server ") + quorbit::kReleaseVersion + " (room protocol " +
                      std::to_string(net::kProtocolVersion) + ")\n");
}

TEST(ServerProcess, ExitsCleanlyOnSigint) {
  ServerProcess server;
  ASSERT_NE(server.port(), 0);
  // Without a handler SIGINT would end the process and give 130; 0 proves that the server shut
  // itself down.
  EXPECT_EQ(server.Signal(SIGINT), 0);
}

TEST(ServerProcess, KilledMidRoomLeavesEachClientDisconnected) {
  ServerProcess server;
  ASSERT_NE(server.port(), 0);
  Device a(server.port()), b(server.port());
  MeetInRoom(a, b);
  server.Signal(SIGKILL);
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return a.GotPrefix("disconnected") && b.GotPrefix("disconnected"); }));
  for (Device* d : {&a, &b}) {
    // SIGKILL leaves no time for a goodbye, so the clients must notice the silence themselves and
    // give a different reason than on SIGTERM.
    EXPECT_TRUE(d->Got("disconnected ServerTimeout"));
    EXPECT_EQ(d->net().connectionStateName(), "Disconnected");
  }
}

}  // namespace
}  // namespace nettest

// quorbit-server: the room relay for online matches.
//   quorbit-server --bind ADDR --port N --max-clients N --log-level L
// Listens on 127.0.0.1 and the default port unless told otherwise; SIGINT/SIGTERM/SIGHUP stop it
// cleanly (exit 0).
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "net/room_server.h"
#include "quorbit_version.h"

namespace {

volatile std::sig_atomic_t gStop = 0;

void OnSignal(int) { gStop = 1; }

void LogLine(net::LogLevel level, std::string_view line) {
  static const char* names[] = {"error", "warn", "info", "debug"};
  char stamp[32];
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  std::fprintf(stderr, "%s %s %.*s\n", stamp, names[static_cast<int>(level)], static_cast<int>(line.size()),
               line.data());
  std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
  const net::ServerArgs args = net::ParseServerArgs(std::vector<std::string>(argv + 1, argv + argc));
  if (args.help) {
    std::fputs(net::ServerUsage().c_str(), stdout);
    return 0;
  }
  if (args.version) {
    std::printf("quorbit-server %s\n", quorbit::kReleaseVersion);
    return 0;
  }
  if (!args.error.empty()) {
    std::fprintf(stderr, "quorbit-server: %s\n%s", args.error.c_str(), net::ServerUsage().c_str());
    return 2;
  }

  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  net::RoomServer server(args.config, LogLine);
  if (!server.Start()) return 1;
  // The bound port on stdout, so a script (or a test that asked for port 0) can find it.
  std::printf("listening %s %u\n", args.config.bindAddress.c_str(), static_cast<unsigned>(server.port()));
  std::fflush(stdout);
  using Clock = std::chrono::steady_clock;
  const auto idleLimit = std::chrono::seconds(args.exitWhenIdleSeconds);
  Clock::time_point busyAt = Clock::now();
  while (!gStop) {
    server.Poll(100);
    if (args.exitWhenIdleSeconds == 0) continue;
    if (server.stats().clients > 0) busyAt = Clock::now();
    else if (Clock::now() - busyAt >= idleLimit) {
      LogLine(net::LogLevel::Info, "no client for " + std::to_string(args.exitWhenIdleSeconds) + " s; stopping");
      break;
    }
  }
  server.Shutdown();
  return 0;
}

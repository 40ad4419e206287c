// quorbit-server: the room service for online matches, in one of three roles.
//   quorbit-server [--role all]  matchmaking and rooms in one process (the default)
//   quorbit-server --role master --directory URL                       matchmaking only
//   quorbit-server --role game --directory URL --public-address H:P --threads N   rooms only
// Listens on 127.0.0.1 and the default port unless told otherwise and prints the bound
// port(s) on stdout. SIGINT/SIGTERM stop it cleanly (exit 0); with a drain time the first one
// stops new rooms and waits for the rooms in play, a second one stops at once. SIGHUP keeps it
// serving (it has nothing to reload).
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/directory_redis.h"
#include "net/game_server.h"
#include "net/master_server.h"
#include "net/metrics_server.h"
#include "net/protocol.h"
#include "net/room_server.h"
#include "quorbit_version.h"

namespace {

volatile std::sig_atomic_t gSignals = 0;
volatile std::sig_atomic_t gHangups = 0;

void OnSignal(int) { gSignals = gSignals + 1; }
void OnHangup(int) { gHangups = gHangups + 1; }

// True when the standard error goes to the journal (systemd says so in JOURNAL_STREAM, as
// "device:inode" of the stream it connected): the journal stamps each line itself and reads
// the level from a "<N>" prefix, so the line carries no time of its own.
bool StderrIsTheJournal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (!stream) return false;
  unsigned long long device = 0, inode = 0;
  if (std::sscanf(stream, "%llu:%llu", &device, &inode) != 2) return false;
  struct stat st {};
  return ::fstat(STDERR_FILENO, &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

void LogLine(net::LogLevel level, std::string_view line) {
  static const char* names[] = {"error", "warn", "info", "debug"};
  static const int priorities[] = {3, 4, 6, 7};  // syslog's err, warning, info, debug
  static const bool journal = StderrIsTheJournal();
  static std::mutex mutex;  // game servers log from several threads
  const int l = static_cast<int>(level);
  std::lock_guard<std::mutex> lock(mutex);
  if (journal) {
    std::fprintf(stderr, "<%d>%s %.*s\n", priorities[l], names[l], static_cast<int>(line.size()), line.data());
  } else {
    char stamp[32];
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    std::fprintf(stderr, "%s %s %.*s\n", stamp, names[l], static_cast<int>(line.size()), line.data());
  }
  std::fflush(stderr);
}

// SIGHUP asks a daemon to reload: this server has no file to reopen or re-read (its options are
// its command line, its log is the standard error), so it says so and keeps serving.
void AnswerHangups() {
  static std::sig_atomic_t answered = 0;
  if (gHangups == answered) return;
  answered = gHangups;
  LogLine(net::LogLevel::Info,
          "SIGHUP: nothing to reload (the options are the command line; restart to change them); still serving");
}

// Counters the metrics thread may read while the server thread runs.
class Snapshot {
 public:
  void Set(const net::RoomServer::Stats& s) {
    std::lock_guard<std::mutex> lock(mutex_);
    stats_ = s;
  }
  // Returns a copy, so the lock is released before the page is formatted and the serving loop is
  // held up only briefly.
  net::RoomServer::Stats Get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stats_;
  }

 private:
  mutable std::mutex mutex_;
  net::RoomServer::Stats stats_;
};

bool StartMetrics(net::MetricsServer& metrics, const net::ServerArgs& args, net::MetricsServer::PageFn page) {
  if (args.role.metricsPort < 0) return true;
  if (!metrics.Start(args.role.metricsBind, static_cast<uint16_t>(args.role.metricsPort), std::move(page))) {
    LogLine(net::LogLevel::Error,
            "cannot serve metrics on " + args.role.metricsBind + ":" + std::to_string(args.role.metricsPort));
    return false;
  }
  std::printf("metrics %s %u\n", args.role.metricsBind.c_str(), static_cast<unsigned>(metrics.port()));
  std::fflush(stdout);
  return true;
}

// Serves a single-host server (all or master) until the signals say stop.
int RunSingle(const net::ServerArgs& args, net::DirectoryMatchmaker* matchmaker) {
  net::RoomServer server(args.config, LogLine);
  if (matchmaker) server.SetMatchmaker(matchmaker);
  if (!server.Start()) return 1;
  Snapshot snapshot;
  net::MetricsServer metrics;
  if (!StartMetrics(metrics, args, [&] {
        net::MetricsPage page;
        net::AddServerMetrics(page, snapshot.Get());
        if (matchmaker) {
          const auto& c = matchmaker->counters();
          page.Add("quorbit_reservations_issued_total", "counter", "Seats reserved on game servers.",
                   static_cast<double>(c.reservationsIssued.load()));
          page.Add("quorbit_reservations_refused_total", "counter", "Joins and creates answered with a failure.",
                   static_cast<double>(c.reservationsRefused.load()));
          page.Add("quorbit_random_join_no_match_total", "counter", "Random joins that found no room.",
                   static_cast<double>(c.noMatch.load()));
          page.Add("quorbit_directory_rtt_seconds", "gauge", "Round trip of the last directory operation.",
                   static_cast<double>(c.directoryRttUs.load()) / 1e6);
        }
        return page.text();
      }))
    return 1;
  // The bound ports on stdout, so a script (or a test that asked for port 0) can find them; the
  // WebSocket door's line comes first, so it is there once the other one is.
  if (server.wsPort() != 0)
    std::printf("listening-ws %s %u\n", args.config.bindAddress.c_str(), static_cast<unsigned>(server.wsPort()));
  std::printf("listening %s %u\n", args.config.bindAddress.c_str(), static_cast<unsigned>(server.port()));
  std::fflush(stdout);
  const double drainSeconds = args.role.drainSeconds < 0 ? 0 : args.role.drainSeconds;
  std::chrono::steady_clock::time_point drainUntil{};
  bool draining = false;
  using Clock = std::chrono::steady_clock;
  const auto idleLimit = std::chrono::seconds(args.exitWhenIdleSeconds);
  Clock::time_point busyAt = Clock::now();
  for (;;) {
    server.Poll(100);
    snapshot.Set(server.stats());
    AnswerHangups();
    if (args.exitWhenIdleSeconds > 0) {
      if (server.stats().clients > 0) {
        busyAt = Clock::now();
      } else if (Clock::now() - busyAt >= idleLimit) {
        LogLine(net::LogLevel::Info, "no client for " + std::to_string(args.exitWhenIdleSeconds) + " s; stopping");
        break;
      }
    }
    if (gSignals == 0) continue;
    if (gSignals > 1 || drainSeconds <= 0 || matchmaker) break;
    if (!draining) {
      draining = true;
      server.SetDraining(true);
      drainUntil = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(static_cast<int64_t>(drainSeconds * 1000));
      LogLine(net::LogLevel::Info, "draining for up to " + std::to_string(static_cast<int>(drainSeconds)) + " s");
    }
    if (server.stats().rooms == 0 || std::chrono::steady_clock::now() >= drainUntil) break;
  }
  server.Shutdown();
  return 0;
}

// The directory's credentials when the command line names their file; false (logged) when the
// file cannot be used.
bool DirectoryCredentials(const net::ServerArgs& args, std::optional<net::RedisCredentials>& out) {
  if (args.role.directoryAuthFile.empty()) return true;
  std::string error;
  out = net::ReadRedisCredentials(args.role.directoryAuthFile, error);
  if (!out) LogLine(net::LogLevel::Error, error);
  return out.has_value();
}

int RunMaster(const net::ServerArgs& args) {
  std::string error;
  const auto address = net::ParseRedisAddress(args.role.directory, error);
  std::optional<net::RedisCredentials> credentials;
  if (!DirectoryCredentials(args, credentials)) return 1;
  net::RedisDirectory directory(
      *address, [](std::string_view line) { LogLine(net::LogLevel::Warn, line); }, "quorbit:", credentials);
  net::DirectoryMatchmaker matchmaker(directory, LogLine, args.config.logLevel);
  return RunSingle(args, &matchmaker);
}

int RunGame(const net::ServerArgs& args) {
  std::string error;
  const auto address = net::ParseRedisAddress(args.role.directory, error);
  std::optional<net::RedisCredentials> credentials;
  if (!DirectoryCredentials(args, credentials)) return 1;
  net::GameServerConfig config;
  config.server = args.config;
  config.threads = args.role.threads;
  config.publicHost = args.role.publicHost;
  config.publicPort = args.role.publicPort;
  const net::ServerLogSink sink = [level = args.config.logLevel](net::LogLevel l, std::string_view line) {
    if (l <= level) LogLine(l, line);
  };
  net::GameServer server(
      config,
      std::make_shared<net::RedisDirectory>(
          *address, [](std::string_view line) { LogLine(net::LogLevel::Warn, line); }, "quorbit:", credentials),
      sink);
  if (!server.Start()) return 1;
  net::MetricsServer metrics;
  if (!StartMetrics(metrics, args, [&] {
        net::MetricsPage page;
        net::AddServerMetrics(page, server.stats());
        const auto hosts = server.hostStats();
        const auto endpoints = server.endpoints();
        for (size_t i = 0; i < hosts.size(); ++i)
          page.Add("quorbit_host_rooms", "gauge", "Rooms open now on each host (thread).",
                   static_cast<double>(hosts[i].rooms), "host=\"" + endpoints[i] + "\"");
        page.Add("quorbit_directory_rtt_seconds", "gauge", "Round trip of the last directory operation.",
                 static_cast<double>(server.directoryRttUs()) / 1e6);
        page.Add("quorbit_directory_up", "gauge", "1 while the directory answers.", server.directoryReachable() ? 1 : 0);
        page.Add("quorbit_draining", "gauge", "1 while draining (no new rooms).", server.draining() ? 1 : 0);
        return page.text();
      }))
    return 1;
  if (args.config.ws.enabled) {
    std::string ws = "listening-ws " + args.config.bindAddress;
    for (uint16_t p : server.wsPorts()) ws += " " + std::to_string(p);
    std::printf("%s\n", ws.c_str());
  }
  std::string line = "listening ";
  line += args.config.bindAddress;
  for (uint16_t p : server.ports()) {
    line += ' ';
    line += std::to_string(p);
  }
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  const double drainSeconds = args.role.drainSeconds < 0 ? 120 : args.role.drainSeconds;
  std::chrono::steady_clock::time_point drainUntil{};
  bool draining = false;
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    AnswerHangups();
    if (gSignals == 0) continue;
    if (gSignals > 1 || drainSeconds <= 0) break;
    if (!draining) {
      draining = true;
      server.BeginDrain();
      drainUntil = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(static_cast<int64_t>(drainSeconds * 1000));
      LogLine(net::LogLevel::Info, "draining for up to " + std::to_string(static_cast<int>(drainSeconds)) + " s");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the hosts publish their rooms
    }
    if (server.rooms() == 0) {
      LogLine(net::LogLevel::Info, "drained: no rooms left");
      break;
    }
    if (std::chrono::steady_clock::now() >= drainUntil) {
      LogLine(net::LogLevel::Info, "drain time over with " + std::to_string(server.rooms()) + " rooms in play");
      break;
    }
  }
  server.Stop();
  LogLine(net::LogLevel::Info, "server stopped");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const net::ServerArgs args = net::ParseServerArgs(std::vector<std::string>(argv + 1, argv + argc));
  if (args.help) {
    std::fputs(net::ServerUsage().c_str(), stdout);
    return 0;
  }
  if (args.version) {
    std::printf("quorbit-server %s (room protocol %u)\n", quorbit::kReleaseVersion,
                static_cast<unsigned>(net::kProtocolVersion));
    return 0;
  }
  if (!args.error.empty()) {
    std::fprintf(stderr, "quorbit-server: %s\nTry `quorbit-server --help`.\n", args.error.c_str());
    return 2;
  }

  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  struct sigaction hup = sa;
  hup.sa_handler = OnHangup;
  sigaction(SIGHUP, &hup, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  switch (args.role.role) {
    case net::ServerRole::Master: return RunMaster(args);
    case net::ServerRole::Game: return RunGame(args);
    case net::ServerRole::All: break;
  }
  return RunSingle(args, nullptr);
}

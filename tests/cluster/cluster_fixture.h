#pragma once
// The room service spread over processes, for tests: a real redis-server on a temporary unix
// socket, quorbit-server children in any role, and light clients (the client library alone, no
// engine) that matchmake as the game does. Everything started here is stopped here.
#include <hiredis/hiredis.h>
#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/client_session.h"
#include "net/directory_memory.h"
#include "net/directory_redis.h"
#include "support/processes.h"

namespace clustertest {

/// A scratch directory and a child process, as the other process tests use them.
using Scratch = quorbit::testing::ScratchDir;
using Child = quorbit::testing::Process;
using quorbit::testing::ReadWholeFile;

/// The whole answer (head and body) to GET `path` on 127.0.0.1:port ("" on failure).
[[nodiscard]] std::string HttpGet(uint16_t port, const std::string& path);
/// Polls `done` every few milliseconds until it holds or `seconds` passed.
bool WaitUntil(const std::function<bool()>& done, double seconds);

/// The steady clock plus what a test skipped: an in-memory directory measures its expiries on it,
/// so a test passes the time a beat or a seat takes to run out instead of sleeping through it.
class SkippableClock {
 public:
  [[nodiscard]] net::MemoryDirectory::Clock::time_point now() const {
    return net::MemoryDirectory::Clock::now() + std::chrono::milliseconds(skippedMs_.load());
  }
  void Skip(std::chrono::milliseconds by) { skippedMs_ += by.count(); }
  /// For MemoryDirectory's constructor; this clock must outlive the directory.
  [[nodiscard]] net::MemoryDirectory::Now source() const {
    return [this] { return now(); };
  }

 private:
  std::atomic<int64_t> skippedMs_{0};
};

/// redis-server on a unix socket in `dir`, without persistence.
class RedisServer {
 public:
  explicit RedisServer(const Scratch& dir);
  ~RedisServer() { Stop(); }
  /// Starts it and waits until it answers PING.
  bool Start();
  /// Stops it (SIGTERM, bounded wait).
  void Stop();
  [[nodiscard]] std::string url() const { return "unix:" + socket_; }
  [[nodiscard]] net::RedisAddress address() const {
    net::RedisAddress a;
    a.socketPath = socket_;
    return a;
  }
  /// Runs a command and returns its integer or string reply as text ("" on failure).
  std::string Command(const std::vector<std::string>& args) const;
  /// The server's own clock (what its key expiries follow), in milliseconds; -1 on failure.
  [[nodiscard]] int64_t NowMs() const;
  /// Waits (bounded) until the server's clock has passed `ms`, as it reads it.
  [[nodiscard]] bool WaitPast(int64_t ms) const;
  /// Before Start: only `user` with `password` may do anything (the default user is off).
  /// Command then authenticates as that user.
  void RequireAuth(std::string user, std::string password) {
    user_ = std::move(user);
    password_ = std::move(password);
  }
  /// A command from someone who reached the socket with no credentials: the reply, errors too.
  std::string CommandWithoutAuth(const std::vector<std::string>& args) const;

 private:
  const Scratch& dir_;
  std::string socket_;
  std::unique_ptr<Child> child_;
  int runs_ = 0;
  std::string user_, password_;
};

/// A quorbit-server child in some role; waits for its "listening" line.
class ServerProcess {
 public:
  ServerProcess(const Scratch& dir, const std::string& name, const std::vector<std::string>& args);
  /// True once it printed its ports (bounded).
  bool WaitListening(double seconds = 10);
  [[nodiscard]] const std::vector<uint16_t>& ports() const { return ports_; }
  [[nodiscard]] uint16_t port() const { return ports_.empty() ? 0 : ports_[0]; }
  /// The WebSocket door's ports (empty without the door).
  [[nodiscard]] const std::vector<uint16_t>& wsPorts() const { return wsPorts_; }
  [[nodiscard]] std::string log() const { return ReadWholeFile(err_); }
  [[nodiscard]] std::string out() const { return ReadWholeFile(out_); }
  /// True once its log holds `text` (bounded).
  bool WaitLog(const std::string& text, double seconds);
  Child& child() { return *child_; }

 private:
  std::string out_, err_;
  std::unique_ptr<Child> child_;
  std::vector<uint16_t> ports_;
  std::vector<uint16_t> wsPorts_;
};

/// The command line of a game server on the directory with `threads` hosts.
std::vector<std::string> GameArgs(const std::string& directory, int threads, const std::vector<std::string>& more = {});
/// The command line of a master on the directory.
std::vector<std::string> MasterArgs(const std::string& directory, const std::vector<std::string>& more = {});

/// A client without an engine that matchmakes as the game does: join a random room of the mode
/// key and size, create one when none is free. A client left alone in its room longer than its
/// patience leaves it and looks again (two creators that missed each other meet that way).
class LightClient : public net::SessionListener {
 public:
  LightClient(std::string host, uint16_t port, uint8_t maxPlayers = 2, std::string version = "1.2");
  /// Connects and starts matchmaking.
  void Start(bool autoJoinLobby = false);
  /// Services the session and keeps the counters.
  void Step();
  /// Leave and look again after this long alone in a room (0: wait for ever).
  void SetPatience(double seconds) { patience_ = seconds; }
  /// Off: connect only, no joins (the test drives the session).
  bool matchmake = true;

  net::ClientSession& session() { return session_; }
  [[nodiscard]] bool inRoom() const { return session_.inRoom(); }
  [[nodiscard]] bool full() const { return inRoom() && session_.room().playerCount() == maxPlayers_; }
  [[nodiscard]] std::string room() const { return inRoom() ? session_.room().name : std::string(); }
  [[nodiscard]] bool Saw(rt::ClientState s) const;

  std::vector<rt::ClientState> states;
  std::vector<std::string> events;  ///< "failed X", "disconnected X", "joined", "left room", ...
  int mostPlayersSeen = 0;
  int rejoins = 0;
  std::string lastGameServer;  ///< where the latest room lived

  // SessionListener
  void OnConnectedToMaster() override;
  void OnJoinedLobby() override;
  void OnFailedToConnect(rt::DisconnectCause c) override;
  void OnDisconnected(rt::DisconnectCause c) override;
  void OnJoinRandomFailed(rt::NetError, const std::string&) override;
  void OnCreateRoomFailed(rt::NetError, const std::string&) override;
  void OnJoinedRoom() override;
  void OnStateChanged(rt::ClientState s) override { states.push_back(s); }
  void OnLeftRoom() override { events.push_back("left room"); }
  void OnRpc(const net::RpcEvent& e) override { events.push_back("rpc " + e.method); }

 private:
  void JoinRandom();
  std::string host_;
  uint16_t port_;
  uint8_t maxPlayers_;
  std::string version_;
  net::ClientSession session_;
  double patience_ = 0;
  std::chrono::steady_clock::time_point aloneSince_{};
};

/// Steps every client until `done` holds or `seconds` passed.
bool Pump(const std::vector<LightClient*>& clients, const std::function<bool()>& done, double seconds);

/// The mode key the game uses for rooms of two.
inline const std::string kModeKey = "QuorbitTypeGamePVPSizeRoom2";

}  // namespace clustertest

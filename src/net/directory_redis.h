#pragma once
// The room directory in Redis, shared by every master and game server: each seat decision is
// one Lua script (atomic in Redis), game hosts' heartbeats are keys with a time to live, and
// time comes from the Redis server's clock so machines need not agree on theirs. One
// connection per object; use an object from one thread at a time.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/directory.h"

struct redisContext;
struct redisReply;

namespace net {

/// Where Redis listens: "redis://HOST:PORT" or "unix:PATH".
struct RedisAddress {
  std::string host;  ///< empty for a unix socket
  uint16_t port = 6379;
  std::string socketPath;
  [[nodiscard]] std::string text() const;
};
/// Parses a --directory value; nullopt (with `error` set) when it is not one of the two forms.
[[nodiscard]] std::optional<RedisAddress> ParseRedisAddress(const std::string& url, std::string& error);

/// Who the servers are to Redis (AUTH). Never printed: only the file's path is ever shown.
struct RedisCredentials {
  std::string user;  ///< empty: Redis's default user
  std::string password;
};
/// Reads `user=NAME` and `password=SECRET` lines (blank lines and # comments allowed) from
/// `path`; nullopt with `error` set when it cannot be read, lacks a password, or others than
/// its owner and group may read it.
[[nodiscard]] std::optional<RedisCredentials> ReadRedisCredentials(const std::string& path, std::string& error);

class RedisDirectory : public Directory {
 public:
  using LogFn = std::function<void(std::string_view)>;
  /// A directory at `address` under the key prefix; connects on first use.
  explicit RedisDirectory(RedisAddress address, LogFn log = nullptr,
                          std::string prefix = "quorbit:", std::optional<RedisCredentials> credentials = std::nullopt);
  ~RedisDirectory() override;
  RedisDirectory(const RedisDirectory&) = delete;
  RedisDirectory& operator=(const RedisDirectory&) = delete;

  ReserveResult ReserveRandom(const std::string& appVersion, const JoinRandom& request, const SeatToken& token,
                              uint64_t pick, bool webSocket = false) override;
  ReserveResult CreateAndReserve(const std::string& name, const std::string& appVersion, const CreateRoom& options,
                                 uint8_t maxPlayers, const SeatToken& token, bool webSocket = false) override;
  ClaimResult ClaimSeat(const SeatToken& token, const std::string& roomName, const std::string& endpoint,
                        const std::string& appVersion) override;
  [[nodiscard]] bool ReleaseSeat(const SeatToken& token) override;
  [[nodiscard]] bool PublishHost(const HostLoad& load, uint32_t ttlMs) override;
  [[nodiscard]] bool PublishRoom(const RoomRecord& room) override;
  [[nodiscard]] bool RemoveRoom(const std::string& endpoint, const std::string& name) override;
  [[nodiscard]] bool RemoveHost(const std::string& endpoint) override;
  [[nodiscard]] uint64_t connectionEpoch() const override { return epoch_; }
  [[nodiscard]] int64_t lastRoundTripUs() const override { return lastRttUs_; }
  [[nodiscard]] std::string describe() const override { return "redis " + address_.text(); }

  /// True when the last operation reached Redis.
  [[nodiscard]] bool reachable() const { return ctx_ != nullptr; }

 private:
  /// Runs a script; nullptr when Redis cannot be reached now (then it retries with backoff).
  redisReply* Eval(const char* script, const std::vector<std::string>& args);
  [[nodiscard]] bool EnsureConnected();
  void LoseConnection(const std::string& why);
  void Log(const std::string& line) const;

  RedisAddress address_;
  LogFn log_;
  std::string prefix_;
  std::optional<RedisCredentials> credentials_;
  redisContext* ctx_ = nullptr;
  int64_t nextAttemptUs_ = 0;
  int64_t backoffUs_ = 0;
  bool reportedDown_ = false;
  uint64_t epoch_ = 0;
  int64_t lastRttUs_ = 0;
};

}  // namespace net

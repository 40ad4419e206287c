#pragma once
// The room directory in one process's memory: masters and game hosts of one process share it
// (tests, and a single machine that wants the tiers without Redis). Thread-safe.
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "net/directory.h"

namespace net {

class MemoryDirectory : public Directory {
 public:
  using Clock = std::chrono::steady_clock;
  /// The clock every expiry (host beats, reservations, tokens) is measured on; tests pass one
  /// they can move forward.
  using Now = std::function<Clock::time_point()>;
  explicit MemoryDirectory(Now now = Clock::now) : now_(std::move(now)) {}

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
  [[nodiscard]] uint64_t connectionEpoch() const override { return 1; }
  [[nodiscard]] int64_t lastRoundTripUs() const override { return 0; }
  [[nodiscard]] std::string describe() const override { return "memory"; }

  /// Rooms it lists now (tests).
  [[nodiscard]] std::vector<RoomRecord> rooms() const;

 private:
  struct Host {
    Clock::time_point expires;
    bool draining = false;
    size_t rooms = 0;  // rooms the directory placed there
  };
  struct Room {
    RoomRecord record;
    bool listed = false;  // the creator is in: random joins may find it
    Clock::time_point unclaimedUntil;
    std::map<std::string, Clock::time_point> reservations;  // token hex -> expiry
  };
  struct Token {
    std::string room, endpoint, appVersion;
    Clock::time_point expires;
    bool used = false;
  };
  bool Alive(const std::string& endpoint, Clock::time_point now) const;
  size_t Seats(Room& room, Clock::time_point now);
  bool Fits(Room& room, const std::string& appVersion, const JoinRandom& request, Clock::time_point now);
  void Reserve(Room& room, const SeatToken& token, Clock::time_point now);
  /// The oldest room of the create's kind with a free seat that somebody is in or coming to.
  Room* OldestOfKind(const std::string& appVersion, const CreateRoom& options, uint8_t maxPlayers, bool webSocket,
                     Clock::time_point now);
  void Forget(const std::string& name);
  void Purge(Clock::time_point now);

  const Now now_;
  mutable std::mutex mutex_;
  std::map<std::string, Host> hosts_;
  std::map<std::string, Room> rooms_;
  std::map<std::string, Token> tokens_;
  uint64_t serial_ = 0;
  uint64_t cursor_ = 0;
};

}  // namespace net

#pragma once
// Simulated lag, jitter and loss on one direction of a client's traffic. Packets keep their
// order (a later packet is never released before an earlier one), so reliable messages stay
// in order; loss only drops unreliable packets, a "lost" reliable one comes one resend later.
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

namespace net {

/// One packet waiting in a conditioner.
struct HeldPacket {
  std::vector<uint8_t> data;
  uint8_t channel = 0;
  bool reliable = true;
  int64_t dueUs = 0;
};

/// Delays (and for unreliable packets, drops) packets of one direction.
class LinkConditioner {
 public:
  /// Settings of this direction.
  struct Settings {
    int lagMs = 0;
    int jitterMs = 0;
    float lossPercent = 0;
  };

  /// A conditioner whose random draws start from `seed`.
  explicit LinkConditioner(uint64_t seed = 0x9e3779b97f4a7c15ull) : rng_(seed) {}

  /// New settings for packets queued from now on.
  void Configure(const Settings& s) { settings_ = s; }
  /// The current settings.
  [[nodiscard]] const Settings& settings() const { return settings_; }

  /// Queues a packet at time `nowUs`; false when it was "lost".
  bool Push(HeldPacket p, int64_t nowUs);
  /// Hands every packet due at `nowUs` to `fn`, in order.
  template <class F>
  void ReleaseDue(int64_t nowUs, F&& fn) {
    while (!queue_.empty() && queue_.front().dueUs <= nowUs) {
      HeldPacket p = std::move(queue_.front());
      queue_.pop_front();
      fn(p);
    }
  }
  /// Hands every queued packet to `fn` at once (closing the connection).
  template <class F>
  void ReleaseAll(F&& fn) {
    while (!queue_.empty()) {
      HeldPacket p = std::move(queue_.front());
      queue_.pop_front();
      fn(p);
    }
  }
  /// Something held is due at `nowUs`.
  [[nodiscard]] bool hasDue(int64_t nowUs) const { return !queue_.empty() && queue_.front().dueUs <= nowUs; }
  /// Nothing held.
  [[nodiscard]] bool empty() const { return queue_.empty(); }
  /// Packets held.
  [[nodiscard]] size_t size() const { return queue_.size(); }
  /// Drops everything held.
  void Clear() {
    queue_.clear();
    lastDueUs_ = 0;
  }

 private:
  Settings settings_;
  std::mt19937_64 rng_;
  std::deque<HeldPacket> queue_;
  int64_t lastDueUs_ = 0;
};

}  // namespace net

#pragma once
// What one connection and one address may ask of matchmaking: random joins and creates at a
// bounded rate, and seats held at once. A connection holds one seat at a time (asking again
// gives the old one back); an address holds a few, each until it expires. Without these a
// single client could reserve every free seat, or make rooms by the thousand.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>

namespace net {

/// A token bucket: `rate` a second, at most `burst` at once.
class RateBucket {
 public:
  RateBucket() = default;
  RateBucket(double rate, double burst, int64_t nowUs) : rate_(rate), burst_(burst), tokens_(burst), lastUs_(nowUs) {}
  /// Takes one; false when the bucket is empty.
  [[nodiscard]] bool Take(int64_t nowUs);
  /// Full again by then: nothing is lost by forgetting the bucket.
  [[nodiscard]] bool Full(int64_t nowUs) const;

 private:
  double rate_ = 0, burst_ = 0, tokens_ = 0;
  int64_t lastUs_ = 0;
};

struct SeatRequestRules {
  double perConnectionRate = 1;   ///< joins and creates a second, sustained, per connection
  double perConnectionBurst = 6;  ///< at once
  double perAddressRate = 4;      ///< the same per address
  double perAddressBurst = 24;
  size_t seatsPerAddress = 4;  ///< seats an address holds at once, unclaimed
  uint32_t seatLifeMs = 5000;  ///< how long a handed-out seat counts for its address
};

/// The rules for a server that takes `connectionsPerAddress` connections from one address: an
/// address's share grows with it (a test machine's clients all come from one address).
[[nodiscard]] SeatRequestRules SeatRulesFor(size_t connectionsPerAddress, uint32_t seatLifeMs);

class SeatRequestLimits {
 public:
  explicit SeatRequestLimits(SeatRequestRules rules = {}) : rules_(rules) {}

  enum class Verdict { Ok, TooFast, TooManySeats };
  /// A join or create from `address`; `connection` is the caller's bucket for that connection.
  Verdict Ask(const std::string& address, RateBucket& connection, int64_t nowUs);
  /// A fresh bucket for a new connection.
  [[nodiscard]] RateBucket ConnectionBucket(int64_t nowUs) const {
    return RateBucket(rules_.perConnectionRate, rules_.perConnectionBurst, nowUs);
  }
  /// A seat was handed to `address` (`replaced`: it gave back the one it held).
  void Seated(const std::string& address, bool replaced, int64_t nowUs);
  /// Addresses tracked now (bounded: an address whose seats expired and whose bucket is full is forgotten).
  [[nodiscard]] size_t tracked() const { return addresses_.size(); }

 private:
  struct Address {
    RateBucket bucket;
    std::deque<int64_t> seatsUntilUs;  // oldest first
  };
  void Prune(int64_t nowUs);
  Address& Entry(const std::string& address, int64_t nowUs);

  SeatRequestRules rules_;
  std::map<std::string, Address> addresses_;
  int64_t lastPruneUs_ = 0;
};

}  // namespace net

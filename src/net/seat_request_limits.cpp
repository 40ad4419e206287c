/*
 * Decides whether a join or create may go ahead, using token buckets for the rate and a queue of
 * expiry times per address for the seats. Ask spends tokens and checks the seat count but records
 * no seat; the caller reports one through Seated once it has been handed out. Times are in
 * microseconds and must not run backwards.
 */
#include "net/seat_request_limits.h"

#include <algorithm>

namespace net {

bool RateBucket::Take(int64_t nowUs) {
  // Refills lazily from the time passed, capped at the burst. At rate 1, a bucket holding 0.4 has
  // 1.1 after 0.7 s, so one is taken and 0.1 stays.
  tokens_ = std::min(burst_, tokens_ + rate_ * static_cast<double>(nowUs - lastUs_) / 1e6);
  lastUs_ = nowUs;
  if (tokens_ < 1) return false;
  tokens_ -= 1;
  return true;
}

bool RateBucket::Full(int64_t nowUs) const {
  return tokens_ + rate_ * static_cast<double>(nowUs - lastUs_) / 1e6 >= burst_;
}

SeatRequestRules SeatRulesFor(size_t connectionsPerAddress, uint32_t seatLifeMs) {
  SeatRequestRules r;
  // With 8 connections the share is 4, giving rate 4, burst 24 and 4 seats; with 1 the share is 1,
  // but 2 seats are still allowed.
  const double share = std::max<double>(1.0, static_cast<double>(connectionsPerAddress) / 2.0);
  r.perAddressRate = r.perConnectionRate * share;
  r.perAddressBurst = r.perConnectionBurst * share;
  r.seatsPerAddress = std::max<size_t>(2, connectionsPerAddress / 2);
  r.seatLifeMs = seatLifeMs;
  return r;
}

void SeatRequestLimits::Prune(int64_t nowUs) {
  if (nowUs - lastPruneUs_ < 1'000'000) return;
  lastPruneUs_ = nowUs;
  for (auto it = addresses_.begin(); it != addresses_.end();) {
    auto& seats = it->second.seatsUntilUs;
    while (!seats.empty() && seats.front() <= nowUs) seats.pop_front();
    // A bucket that is not full must stay, since a new entry starts with a full one and would wipe
    // out what was spent.
    if (seats.empty() && it->second.bucket.Full(nowUs)) it = addresses_.erase(it);
    else ++it;
  }
}

SeatRequestLimits::Address& SeatRequestLimits::Entry(const std::string& address, int64_t nowUs) {
  auto [it, fresh] = addresses_.try_emplace(address);
  if (fresh) it->second.bucket = RateBucket(rules_.perAddressRate, rules_.perAddressBurst, nowUs);
  return it->second;
}

SeatRequestLimits::Verdict SeatRequestLimits::Ask(const std::string& address, RateBucket& connection, int64_t nowUs) {
  // Prune may erase this address's entry, so it has to run before the reference is taken.
  Prune(nowUs);
  Address& a = Entry(address, nowUs);
  while (!a.seatsUntilUs.empty() && a.seatsUntilUs.front() <= nowUs) a.seatsUntilUs.pop_front();
  // The connection's bucket goes first: when it is empty, the address's shared tokens are not
  // touched.
  if (!connection.Take(nowUs) || !a.bucket.Take(nowUs)) return Verdict::TooFast;
  if (a.seatsUntilUs.size() >= rules_.seatsPerAddress) return Verdict::TooManySeats;
  return Verdict::Ok;
}

void SeatRequestLimits::Seated(const std::string& address, bool replaced, int64_t nowUs) {
  auto& seats = Entry(address, nowUs).seatsUntilUs;
  if (replaced && !seats.empty()) seats.pop_back();
  // Widened to 64 bits before the multiplication; 5000 ms becomes 5,000,000 microseconds.
  seats.push_back(nowUs + int64_t{rules_.seatLifeMs} * 1000);
}

}  // namespace net

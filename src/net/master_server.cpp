#include "net/master_server.h"

#include <charconv>
#include <cstdio>

#include "net/enet_support.h"
#include "net/seat_token.h"

namespace net {

bool SplitEndpoint(const std::string& endpoint, std::string& host, uint16_t& port) {
  const size_t colon = endpoint.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  unsigned long v = 0;
  const char* first = endpoint.data() + colon + 1;
  const char* last = endpoint.data() + endpoint.size();
  const auto r = std::from_chars(first, last, v);
  if (r.ec != std::errc() || r.ptr != last || v == 0 || v > 65535) return false;
  host = endpoint.substr(0, colon);
  port = static_cast<uint16_t>(v);
  return true;
}

DirectoryMatchmaker::DirectoryMatchmaker(Directory& directory, ServerLogSink log, LogLevel level)
    : directory_(directory), log_(std::move(log)), level_(level), rng_(std::random_device{}()) {}

void DirectoryMatchmaker::Log(LogLevel level, const std::string& line) const {
  if (level > level_) return;
  logLimiter_.Log(line, NowMicros(), [&](const std::string& text) {
    if (log_) log_(level, text);
    else std::fprintf(stderr, "quorbit-server: %s\n", text.c_str());
  });
}

void DirectoryMatchmaker::Release(const SeatToken& token) { directory_.ReleaseSeat(token); }

std::string DirectoryMatchmaker::NewRoomName() {
  static const char* hex = "0123456789abcdef";
  uint64_t v = rng_();
  std::string name = "room-";
  for (int i = 0; i < 12; ++i, v >>= 4) name += hex[v & 15];
  return name;
}

ServerMessage DirectoryMatchmaker::Unavailable(const std::string& who) {
  ++counters_.reservationsRefused;
  Log(LogLevel::Warn, "cannot match " + who + ": the room directory is unreachable");
  return Refused{static_cast<uint8_t>(rt::DisconnectCause::DisconnectByServerLogic),
                 "the room directory is unreachable; try again shortly"};
}

std::optional<ServerMessage> DirectoryMatchmaker::Seat(const ReserveResult& r, const std::string& who) {
  counters_.directoryRttUs = directory_.lastRoundTripUs();
  if (r.status != DirectoryStatus::Ok) return std::nullopt;
  SeatReserved seat;
  seat.roomName = r.seat.roomName;
  seat.token = r.seat.token;
  if (!SplitEndpoint(r.seat.endpoint, seat.host, seat.port)) {
    Log(LogLevel::Error, "game host " + r.seat.endpoint + " has no usable public address");
    return Unavailable(who);
  }
  ++counters_.reservationsIssued;
  Log(LogLevel::Info, "seat in room " + seat.roomName + " on " + r.seat.endpoint + " reserved for " + who);
  return ServerMessage(seat);
}

ServerMessage DirectoryMatchmaker::JoinRandom(const std::string& appVersion, const net::JoinRandom& request,
                                              const std::string& who) {
  const auto token = NewSeatToken();
  if (!token) return Unavailable(who);
  const ReserveResult r = directory_.ReserveRandom(appVersion, request, *token, rng_());
  if (auto seat = Seat(r, who)) return *seat;
  if (r.status == DirectoryStatus::Unavailable) return Unavailable(who);
  ++counters_.noMatch;
  return JoinRandomFailed{static_cast<int16_t>(rt::NetError::NoMatchFound), "no open room matches"};
}

ServerMessage DirectoryMatchmaker::Create(const std::string& appVersion, const CreateRoom& request, uint8_t maxPlayers,
                                          const std::string& who) {
  const auto token = NewSeatToken();
  if (!token) return Unavailable(who);
  ReserveResult r;
  for (int attempt = 0; attempt < 4; ++attempt) {
    r = directory_.CreateAndReserve(NewRoomName(), appVersion, request, maxPlayers, *token);
    if (r.status != DirectoryStatus::NameTaken) break;
  }
  if (auto seat = Seat(r, who)) return *seat;
  if (r.status == DirectoryStatus::Unavailable) return Unavailable(who);
  ++counters_.reservationsRefused;
  Log(LogLevel::Warn, "cannot make a room for " + who + ": no live game server takes new rooms");
  return CreateFailed{static_cast<int16_t>(rt::NetError::TooManyRooms), "no game server takes new rooms"};
}

}  // namespace net

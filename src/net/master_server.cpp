/*
 * Answers a join or create with a seat on a game host. JoinRandom and Create each draw a fresh
 * token, ask the directory to reserve under it and pass the result to Seat, which builds the reply
 * for a reservation that went through; they look at the failure status only when Seat gives
 * nothing back. The endpoint helpers let Seat pick the one port that suits the client's kind of
 * connection. The random generator and the log limiter are used without a lock, so calls must stay
 * on one thread.
 */
#include "net/master_server.h"

#include <charconv>
#include <cstdio>
#include <string_view>

#include "net/enet_support.h"
#include "net/seat_token.h"

namespace net {

namespace {
// The whole text must be a decimal number from 1 to 65535: from_chars skips no spaces and stopping
// short of the end fails, so "7000x", "" and "70000" are refused. `port` is written only on
// success.
bool ParsePort(std::string_view text, uint16_t& port) {
  unsigned long v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || v == 0 || v > 65535) return false;
  port = static_cast<uint16_t>(v);
  return true;
}
}  // namespace

bool SplitEndpoint(const std::string& endpoint, std::string& host, uint16_t& port, uint16_t& wsPort) {
  std::string_view udp = endpoint;
  wsPort = 0;
  // The mark is cut off first, because the search for the last colon must see only host and port:
  // "host:7000;ws=7001" gives wsPort 7001 and leaves "host:7000". A mark followed by a bad port
  // fails the whole endpoint rather than counting as no door.
  if (const size_t mark = udp.find(kWsDoorMark); mark != std::string_view::npos) {
    if (!ParsePort(udp.substr(mark + kWsDoorMark.size()), wsPort)) return false;
    udp = udp.substr(0, mark);
  }
  const size_t colon = udp.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || !ParsePort(udp.substr(colon + 1), port)) return false;
  host = std::string(udp.substr(0, colon));
  return true;
}

bool SplitEndpoint(const std::string& endpoint, std::string& host, uint16_t& port) {
  uint16_t ws = 0;
  return SplitEndpoint(endpoint, host, port, ws);
}

std::string JoinEndpoint(const std::string& host, uint16_t port, uint16_t wsPort) {
  std::string out = host + ":" + std::to_string(port);
  // Port 0 is left out rather than written, since SplitEndpoint refuses a mark followed by 0.
  if (wsPort != 0) out += std::string(kWsDoorMark) + std::to_string(wsPort);
  return out;
}

DirectoryMatchmaker::DirectoryMatchmaker(Directory& directory, ServerLogSink log, LogLevel level)
    : directory_(directory), log_(std::move(log)), level_(level), rng_(std::random_device{}()) {}

void DirectoryMatchmaker::Log(LogLevel level, const std::string& line) const {
  if (level > level_) return;
  // The limiter may also write counts of lines left out earlier; those reach the sink at the level
  // of the current line.
  logLimiter_.Log(line, NowMicros(), [&](const std::string& text) {
    if (log_) log_(level, text);
    else std::fprintf(stderr, "quorbit-server: %s\n", text.c_str());
  });
}

void DirectoryMatchmaker::Release(const SeatToken& token) {
  // Out of reach, the directory frees the seat itself when its reservation runs out.
  if (!directory_.ReleaseSeat(token))
    Log(LogLevel::Warn, "directory unreachable: a released seat stays reserved until it expires");
}

std::string DirectoryMatchmaker::NewRoomName() {
  static const char* hex = "0123456789abcdef";
  // Twelve hex digits come from the low 48 bits of one draw, lowest digit first. Nothing here
  // makes the name unique; Create draws again when the directory says it is taken.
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

// An empty result means only that the reservation did not succeed, and the caller then words the
// failure. After an Ok status there is always a message, a seat or a refusal already counted, so
// the caller returns it as it is.
std::optional<ServerMessage> DirectoryMatchmaker::Seat(const ReserveResult& r, const std::string& who, bool webSocket,
                                                       bool create) {
  counters_.directoryRttUs = directory_.lastRoundTripUs();
  if (r.status != DirectoryStatus::Ok) return std::nullopt;
  SeatReserved seat;
  seat.roomName = r.seat.roomName;
  seat.token = r.seat.token;
  uint16_t wsPort = 0;
  if (!SplitEndpoint(r.seat.endpoint, seat.host, seat.port, wsPort)) {
    Log(LogLevel::Error, "game host " + r.seat.endpoint + " has no usable public address");
    return Unavailable(who);
  }
  if (webSocket) {
    // The directory offers a WebSocket player only hosts with the door; a host whose endpoint
    // says otherwise is refused here all the same (the unused reservation lapses by itself).
    if (wsPort == 0) {
      ++counters_.reservationsRefused;
      Log(LogLevel::Warn, "cannot seat " + who + " on game host " + r.seat.endpoint + ": it has no WebSocket door");
      const auto code = static_cast<int16_t>(create ? rt::NetError::TooManyRooms : rt::NetError::NoMatchFound);
      const std::string why = "the game server takes no WebSocket players";
      if (create) return ServerMessage(CreateFailed{code, why});
      return ServerMessage(JoinRandomFailed{code, why});
    }
    seat.port = wsPort;
  }
  ++counters_.reservationsIssued;
  Log(LogLevel::Info, "seat in room " + seat.roomName + " on " + r.seat.endpoint + " reserved for " + who);
  return ServerMessage(seat);
}

ServerMessage DirectoryMatchmaker::JoinRandom(const std::string& appVersion, const net::JoinRandom& request,
                                              const std::string& who, bool webSocket) {
  const auto token = NewSeatToken();
  if (!token) return Unavailable(who);
  const ReserveResult r = directory_.ReserveRandom(appVersion, request, *token, rng_(), webSocket);
  if (auto seat = Seat(r, who, webSocket, false)) return *seat;
  if (r.status == DirectoryStatus::Unavailable) return Unavailable(who);
  ++counters_.noMatch;
  return JoinRandomFailed{static_cast<int16_t>(rt::NetError::NoMatchFound), "no open room matches"};
}

ServerMessage DirectoryMatchmaker::Create(const std::string& appVersion, const CreateRoom& request, uint8_t maxPlayers,
                                          const std::string& who, bool webSocket) {
  const auto token = NewSeatToken();
  if (!token) return Unavailable(who);
  ReserveResult r;
  // Only a taken name is worth another draw, four in all; any other status ends the loop.
  for (int attempt = 0; attempt < 4; ++attempt) {
    r = directory_.CreateAndReserve(NewRoomName(), appVersion, request, maxPlayers, *token, webSocket);
    if (r.status != DirectoryStatus::NameTaken) break;
  }
  if (auto seat = Seat(r, who, webSocket, true)) return *seat;
  if (r.status == DirectoryStatus::Unavailable) return Unavailable(who);
  ++counters_.reservationsRefused;
  const std::string what = webSocket ? "WebSocket players" : "new rooms";
  Log(LogLevel::Warn, "cannot make a room for " + who + ": no live game server takes " + what);
  return CreateFailed{static_cast<int16_t>(rt::NetError::TooManyRooms), "no game server takes " + what};
}

}  // namespace net

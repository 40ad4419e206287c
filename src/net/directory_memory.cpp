/*
 * Keeps hosts, rooms and seat tokens in three maps behind one mutex. A master's call first purges
 * what has expired, then picks or makes a room and records a reservation; the game host's
 * ClaimSeat later turns that reservation into a player. Heartbeats keep a host alive, and room
 * reports replace the stored record while keeping claims the host has not yet counted. The public
 * operations take the lock and the private helpers expect it held; the mutex is not recursive, so
 * a helper must not call a public operation.
 */
#include "net/directory_memory.h"

#include <algorithm>

#include "net/room_kind.h"
#include "net/seat_token.h"

namespace net {

namespace {

// A used or expired token is remembered this long, so a late claim hears why it is refused.
constexpr auto kTokenMemory = std::chrono::seconds(60);
// A created room whose creator never arrives is forgotten after this.
constexpr auto kUnclaimedGrace = std::chrono::milliseconds(5000);

// A wanted property has to be named in the room's lobbyKeys as well as hold the same value, so a
// property the room does not expose there never matches. An expected player limit of 0 accepts any
// limit, and an empty expected list accepts any properties.
bool LobbyMatches(const RoomRecord& r, const std::string& appVersion, const JoinRandom& request) {
  if (r.appVersion != appVersion || !r.open || !r.visible) return false;
  if (request.expectedMaxPlayers != 0 && request.expectedMaxPlayers != r.maxPlayers) return false;
  for (const auto& wanted : request.expected) {
    if (std::find(r.lobbyKeys.begin(), r.lobbyKeys.end(), wanted.first) == r.lobbyKeys.end()) return false;
    const auto it = std::find_if(r.properties.begin(), r.properties.end(),
                                 [&](const auto& p) { return p.first == wanted.first; });
    if (it == r.properties.end() || it->second != wanted.second) return false;
  }
  return true;
}

}  // namespace

bool MemoryDirectory::Alive(const std::string& endpoint, Clock::time_point now) const {
  const auto it = hosts_.find(endpoint);
  return it != hosts_.end() && it->second.expires > now;
}

// Counts players plus reservations still running. It drops the expired ones first, so merely
// asking frees seats nobody claimed in time; a reservation expiring exactly now is already gone.
size_t MemoryDirectory::Seats(Room& room, Clock::time_point now) {
  std::erase_if(room.reservations, [&](const auto& r) { return r.second <= now; });
  return room.record.players + room.reservations.size();
}

bool MemoryDirectory::Fits(Room& room, const std::string& appVersion, const JoinRandom& request, Clock::time_point now) {
  return room.listed && Alive(room.record.endpoint, now) && LobbyMatches(room.record, appVersion, request) &&
         Seats(room, now) < room.record.maxPlayers;
}

void MemoryDirectory::Reserve(Room& room, const SeatToken& token, Clock::time_point now) {
  const auto expires = now + std::chrono::milliseconds(reservationMs());
  const std::string hex = TokenHex(token);
  // The reservation is kept twice with the same expiry: the room's entry holds the seat in Seats,
  // and the tokens_ entry lets ClaimSeat judge the claim. Code that ends a reservation early has
  // to deal with both.
  room.reservations[hex] = expires;
  tokens_[hex] = Token{room.record.name, room.record.endpoint, room.record.appVersion, expires, false};
}

void MemoryDirectory::Forget(const std::string& name) {
  const auto it = rooms_.find(name);
  if (it == rooms_.end()) return;
  const auto h = hosts_.find(it->second.record.endpoint);
  // The host may already be gone, and its room count must not wrap below zero.
  if (h != hosts_.end() && h->second.rooms > 0) --h->second.rooms;
  rooms_.erase(it);
}

void MemoryDirectory::Purge(Clock::time_point now) {
  std::erase_if(tokens_, [&](const auto& t) { return t.second.expires + kTokenMemory <= now; });
  std::vector<std::string> gone;
  // Goes when its host is dead, or when it is unlisted, has no players and its grace has run out.
  // Names are collected first because Forget erases from the map this loop walks.
  for (auto& [name, room] : rooms_)
    if (!Alive(room.record.endpoint, now) || (!room.listed && room.record.players == 0 && room.unclaimedUntil <= now))
      gone.push_back(name);
  for (const auto& name : gone) Forget(name);
}

ReserveResult MemoryDirectory::ReserveRandom(const std::string& appVersion, const JoinRandom& request,
                                             const SeatToken& token, uint64_t pick, bool webSocket) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto now = now_();
  Purge(now);
  std::vector<Room*> candidates;  // in serial order
  for (auto& [name, room] : rooms_)
    if ((!webSocket || HasWsDoor(room.record.endpoint)) && Fits(room, appVersion, request, now))
      candidates.push_back(&room);
  if (candidates.empty()) return {DirectoryStatus::NoMatch, {}};
  std::sort(candidates.begin(), candidates.end(), [](Room* a, Room* b) { return a->record.serial < b->record.serial; });
  Room* chosen = candidates.front();
  if (request.mode == static_cast<uint8_t>(rt::MatchmakingMode::SerialMatching)) {
    for (Room* r : candidates)
      if (r->record.serial > cursor_) {
        chosen = r;
        break;
      }
    cursor_ = chosen->record.serial;
  } else if (request.mode == static_cast<uint8_t>(rt::MatchmakingMode::RandomMatching)) {
    chosen = candidates[pick % candidates.size()];
  }
  Reserve(*chosen, token, now);
  return {DirectoryStatus::Ok, {chosen->record.name, chosen->record.endpoint, token}};
}

MemoryDirectory::Room* MemoryDirectory::OldestOfKind(const std::string& appVersion, const CreateRoom& options,
                                                     uint8_t maxPlayers, bool webSocket, Clock::time_point now) {
  if (!JoinsItsKind(options)) return nullptr;
  const JoinRandom kind = SameKindAs(options, maxPlayers);
  Room* oldest = nullptr;
  for (auto& [name, room] : rooms_) {
    // A room whose creator is still on the way counts too; one nobody is in or coming to does not.
    const auto host = hosts_.find(room.record.endpoint);
    // A draining host is passed over here, though ReserveRandom still fills the rooms it has.
    if (host == hosts_.end() || host->second.expires <= now || host->second.draining) continue;
    if (webSocket && !HasWsDoor(room.record.endpoint)) continue;
    if (!LobbyMatches(room.record, appVersion, kind)) continue;
    const size_t seats = Seats(room, now);
    // Zero seats means no player and no running reservation, so a newcomer would wait there for
    // nobody.
    if (seats == 0 || seats >= room.record.maxPlayers) continue;
    if (!oldest || room.record.serial < oldest->record.serial) oldest = &room;
  }
  return oldest;
}

ReserveResult MemoryDirectory::CreateAndReserve(const std::string& name, const std::string& appVersion,
                                                const CreateRoom& options, uint8_t maxPlayers, const SeatToken& token,
                                                bool webSocket) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto now = now_();
  Purge(now);
  if (Room* waiting = OldestOfKind(appVersion, options, maxPlayers, webSocket, now)) {
    Reserve(*waiting, token, now);
    return {DirectoryStatus::Ok, {waiting->record.name, waiting->record.endpoint, token}};
  }
  // Checked only after the search for a waiting room, so a taken name does not matter when the
  // player joins an existing room.
  if (rooms_.count(name)) return {DirectoryStatus::NameTaken, {}};
  std::string best;
  size_t bestRooms = 0;
  for (const auto& [endpoint, host] : hosts_) {
    if (host.expires <= now || host.draining || (webSocket && !HasWsDoor(endpoint))) continue;
    // On a tie the first endpoint in map order stays: with 3, 1 and 1 rooms the second host is
    // chosen.
    if (best.empty() || host.rooms < bestRooms) {
      best = endpoint;
      bestRooms = host.rooms;
    }
  }
  if (best.empty()) return {DirectoryStatus::NoHost, {}};
  Room room;
  room.record.name = name;
  room.record.endpoint = best;
  room.record.appVersion = appVersion;
  room.record.maxPlayers = maxPlayers;
  room.record.open = options.open;
  room.record.visible = options.visible;
  room.record.properties = options.properties;
  room.record.lobbyKeys = options.lobbyKeys;
  room.record.serial = ++serial_;
  // Outlasts the first reservation by the grace: with the default 5000 ms the room is kept for 10
  // s, so Purge cannot remove it while its creator may still claim.
  room.unclaimedUntil = now + std::chrono::milliseconds(reservationMs()) + kUnclaimedGrace;
  ++hosts_[best].rooms;
  // Reserve must get the stored room, since the local one has been moved from. Map references stay
  // valid when other entries are added.
  Room& stored = rooms_[name] = std::move(room);
  Reserve(stored, token, now);
  return {DirectoryStatus::Ok, {name, best, token}};
}

ClaimResult MemoryDirectory::ClaimSeat(const SeatToken& token, const std::string& roomName, const std::string& endpoint,
                                       const std::string& appVersion) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto now = now_();
  const std::string hex = TokenHex(token);
  const auto t = tokens_.find(hex);
  if (t == tokens_.end()) return {SeatRefusal::Unknown, {}};
  Token& tok = t->second;
  if (tok.used) return {SeatRefusal::Used, {}};
  if (tok.room != roomName || tok.endpoint != endpoint) return {SeatRefusal::Foreign, {}};
  if (tok.appVersion != appVersion) return {SeatRefusal::WrongVersion, {}};
  if (tok.expires <= now) return {SeatRefusal::Expired, {}};
  // Spent from here on, even if the room turns out to be gone or full. The refusals above leave
  // the token unused, so a claim naming the wrong room does not burn it.
  tok.used = true;
  const auto r = rooms_.find(roomName);
  if (r == rooms_.end()) return {SeatRefusal::Expired, {}};
  Room& room = r->second;
  // The reservation becomes a player in the same step, so the room's seat count stays the same and
  // no other join can slip in between.
  room.reservations.erase(hex);
  if (room.record.players >= room.record.maxPlayers) return {SeatRefusal::RoomFull, {}};
  ++room.record.players;
  ++room.record.claims;
  room.listed = true;
  return {std::nullopt, room.record};
}

bool MemoryDirectory::ReleaseSeat(const SeatToken& token) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto t = tokens_.find(TokenHex(token));
  if (t == tokens_.end() || t->second.used) return true;
  // Copied because erasing the token destroys the string, and the name is needed afterwards.
  const std::string room = t->second.room;
  tokens_.erase(t);
  const auto r = rooms_.find(room);
  if (r == rooms_.end()) return true;
  r->second.reservations.erase(TokenHex(token));
  if (r->second.record.players == 0 && r->second.reservations.empty()) Forget(room);
  return true;
}

bool MemoryDirectory::PublishHost(const HostLoad& load, uint32_t ttlMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A first heartbeat creates the host. The reported room count is not used: the directory counts
  // rooms itself as they are created, published and forgotten.
  Host& h = hosts_[load.endpoint];
  h.expires = now_() + std::chrono::milliseconds(ttlMs);
  h.draining = load.draining;
  return true;
}

bool MemoryDirectory::PublishRoom(const RoomRecord& record) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto [it, added] = rooms_.try_emplace(record.name);
  Room& room = it->second;
  // Claims admitted here that the host had not acted on when it counted stay counted.
  const uint64_t known = added ? record.claims : room.record.claims;
  room.record = record;
  // If 5 claims were admitted here and the host reports 2 players having acted on 3, the other 2
  // are added and the room counts 4. A host that is level or ahead adds nothing.
  room.record.players += known - std::min(known, record.claims);
  room.record.claims = std::max(known, record.claims);
  room.listed = true;
  if (added) {
    ++hosts_[record.endpoint].rooms;
    // Keeps later rooms younger than this one: after a report with serial 9, the next room created
    // here gets at least 10.
    serial_ = std::max(serial_, record.serial);
  }
  return true;
}

bool MemoryDirectory::RemoveRoom(const std::string& endpoint, const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = rooms_.find(name);
  if (it == rooms_.end() || it->second.record.endpoint != endpoint) return true;
  Room& room = it->second;
  const auto now = now_();
  // Seats has just dropped expired reservations, so a larger count means at least one is still
  // running.
  if (Seats(room, now) > room.record.players) {
    // Seats are still reserved: the room stays, empty and unlisted, for their claims.
    room.record.players = 0;
    room.listed = false;
    auto last = now;
    for (const auto& [token, expires] : room.reservations) last = std::max(last, expires);
    room.unclaimedUntil = last + kUnclaimedGrace;
    return true;
  }
  Forget(name);
  return true;
}

bool MemoryDirectory::RemoveHost(const std::string& endpoint) {
  std::lock_guard<std::mutex> lock(mutex_);
  hosts_.erase(endpoint);
  // The host's room counter went with its entry, so the rooms can be erased directly instead of
  // through Forget. Their tokens stay, and an unused one claimed now finds no room and is refused
  // as Expired.
  std::erase_if(rooms_, [&](const auto& r) { return r.second.record.endpoint == endpoint; });
  return true;
}

std::vector<RoomRecord> MemoryDirectory::rooms() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<RoomRecord> out;
  for (const auto& [name, room] : rooms_) out.push_back(room.record);
  return out;
}

}  // namespace net

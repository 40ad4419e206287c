/*
 * Keeps one room's state: members in join order, the master, and the buffer of calls and object
 * creations for later joiners. The Can... checks are separate from the methods that change the
 * buffer, so callers ask first and then add. bufferBytes_ follows the buffer: additions raise it,
 * removals recount it.
 */
#include "net/server_room.h"

#include <algorithm>

namespace net {

ServerRoom::ServerRoom(uint64_t serial, std::string name, std::string appVersion, const CreateRoom& options,
                       uint8_t maxPlayers)
    : serial_(serial),
      name_(std::move(name)),
      appVersion_(std::move(appVersion)),
      maxPlayers_(maxPlayers),
      open_(options.open),
      visible_(options.visible),
      properties_(options.properties),
      lobbyKeys_(options.lobbyKeys) {}

// An expected maximum of 0 accepts any room size. Each wanted property must be listed in
// lobbyKeys_ and have an equal value, so a room whose "map" matches is still passed over if "map"
// is not a lobby key.
bool ServerRoom::Matches(const std::string& appVersion, const JoinRandom& request) const {
  if (appVersion != appVersion_ || !open_ || !visible_ || full()) return false;
  if (request.expectedMaxPlayers != 0 && request.expectedMaxPlayers != maxPlayers_) return false;
  // Matchmaking sees only the properties the room listed for the lobby.
  for (const auto& wanted : request.expected) {
    if (std::find(lobbyKeys_.begin(), lobbyKeys_.end(), wanted.first) == lobbyKeys_.end()) return false;
    const auto it = std::find_if(properties_.begin(), properties_.end(),
                                 [&](const auto& p) { return p.first == wanted.first; });
    if (it == properties_.end() || it->second != wanted.second) return false;
  }
  return true;
}

// Ids count up from 1, which leaves 0 free to mean no master. Capacity is not tested here; full()
// is for the caller to ask.
uint32_t ServerRoom::AddMember(size_t peer) {
  const uint32_t id = nextPlayerId_++;
  members_.push_back({id, peer});
  if (masterId_ == 0) masterId_ = id;
  return id;
}

bool ServerRoom::RemoveMember(uint32_t playerId) {
  std::erase_if(members_, [&](const Member& m) { return m.playerId == playerId; });
  // Object creations stay, since they belong to the room and not to a player.
  std::erase_if(buffer_,
                [&](const BufferedItem& b) { return b.kind == BufferedItem::Kind::Call && b.senderId == playerId; });
  RecountBytes();
  if (masterId_ != playerId) return false;
  // members_ is in join order, so with 1, 2 and 3 present and 1 leaving, 2 takes over. When the
  // last player leaves, the master becomes 0 and the result is false.
  masterId_ = members_.empty() ? 0 : members_.front().playerId;
  return masterId_ != 0;
}

// The pointer goes into members_, so do not keep it across AddMember or RemoveMember.
const ServerRoom::Member* ServerRoom::FindMember(uint32_t playerId) const {
  for (const auto& m : members_)
    if (m.playerId == playerId) return &m;
  return nullptr;
}

bool ServerRoom::CanBuffer(size_t bytes, size_t maxItems, size_t maxBytes) const {
  return buffer_.size() + 1 <= maxItems && bufferBytes_ + bytes <= maxBytes;
}

void ServerRoom::BufferCall(uint32_t senderId, uint32_t viewId, std::vector<uint8_t> bytes) {
  // Counted before the move below, which empties bytes.
  bufferBytes_ += bytes.size();
  buffer_.push_back(
      {BufferedItem::Kind::Call, senderId, viewId, 0, std::make_shared<const std::vector<uint8_t>>(std::move(bytes))});
}

bool ServerRoom::CanCreateObject(uint32_t viewId, uint8_t count) const {
  return viewId >= nextViewId_ && count >= 1 && viewId + count - 1 <= limits::kMaxViewId;
}

void ServerRoom::AddObject(uint32_t viewId, uint8_t count, std::vector<uint8_t> bytes) {
  objects_[viewId] = count;
  // Set without comparing, so CanCreateObject must have passed first or ids could be handed out
  // twice. Three views at 2000 make 2003 the next free id.
  nextViewId_ = viewId + count;
  bufferBytes_ += bytes.size();
  buffer_.push_back(
      {BufferedItem::Kind::Object, 0, viewId, count, std::make_shared<const std::vector<uint8_t>>(std::move(bytes))});
}

bool ServerRoom::ViewIsLive(uint32_t viewId) const {
  if (viewId >= 1 && viewId <= static_cast<uint32_t>(rt::kMaxSceneViewId)) return true;
  // Finds the last object starting at or before viewId. With objects at 2000 (3 views) and 2010,
  // id 2002 steps back to 2000 and is live, while 2005 is not.
  auto it = objects_.upper_bound(viewId);
  if (it == objects_.begin()) return false;
  --it;
  return viewId < it->first + it->second;
}

bool ServerRoom::RemoveObject(uint32_t rootViewId) {
  const auto it = objects_.find(rootViewId);
  if (it == objects_.end()) return false;
  // Copied out because erasing invalidates the iterator.
  const uint32_t first = it->first, last = it->first + it->second - 1;
  objects_.erase(it);
  std::erase_if(buffer_, [&](const BufferedItem& b) {
    if (b.kind == BufferedItem::Kind::Object) return b.viewId == first;
    return b.viewId >= first && b.viewId <= last;
  });
  RecountBytes();
  return true;
}

JoinBegin ServerRoom::Describe(uint32_t forPlayer) const {
  JoinBegin j;
  j.roomName = name_;
  j.localId = forPlayer;
  j.masterId = masterId_;
  j.maxPlayers = maxPlayers_;
  j.open = open_;
  j.visible = visible_;
  j.properties = properties_;
  j.lobbyKeys = lobbyKeys_;
  // The joiner is listed only if AddMember ran before this.
  for (const auto& m : members_) j.players.push_back(m.playerId);
  j.nextViewId = nextViewId_;
  return j;
}

void ServerRoom::RecountBytes() {
  bufferBytes_ = 0;
  for (const auto& b : buffer_) bufferBytes_ += b.bytes->size();
}

}  // namespace net

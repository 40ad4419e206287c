#pragma once
// One room on the server: its members in join order, the master client, its properties, and
// the buffer a later joiner receives (buffered calls and live room objects, in send order).
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/protocol.h"

namespace net {

/// A room and everything the server keeps for it. No transport here: the server drives it.
class ServerRoom {
 public:
  /// A player in the room.
  struct Member {
    uint32_t playerId;
    size_t peer;  ///< the server's peer slot
  };
  /// A buffered call or a live room object, as the encoded event a joiner receives.
  struct BufferedItem {
    enum class Kind : uint8_t { Call, Object } kind;
    uint32_t senderId;  ///< calls: the sending player (0 for objects, which the room owns)
    uint32_t viewId;    ///< calls: the target view; objects: the first view id
    uint8_t viewCount;  ///< objects: views in the tree
    /// Immutable and shared: every joiner is sent this one copy.
    std::shared_ptr<const std::vector<uint8_t>> bytes;
  };

  /// A new, empty room of `appVersion` with the creator's options.
  ServerRoom(uint64_t serial, std::string name, std::string appVersion, const CreateRoom& options, uint8_t maxPlayers);

  /// Creation order (older rooms have smaller serials).
  [[nodiscard]] uint64_t serial() const { return serial_; }
  /// The server-given name.
  [[nodiscard]] const std::string& name() const { return name_; }
  /// The game version its players run.
  [[nodiscard]] const std::string& appVersion() const { return appVersion_; }
  /// Most players at once.
  [[nodiscard]] uint8_t maxPlayers() const { return maxPlayers_; }
  /// Accepts new players.
  [[nodiscard]] bool open() const { return open_; }
  /// Opens or closes the room.
  void SetOpen(bool open) { open_ = open; }
  /// Listed for random joins.
  [[nodiscard]] bool visible() const { return visible_; }
  /// Players in join order.
  [[nodiscard]] const std::vector<Member>& members() const { return members_; }
  /// No players left.
  [[nodiscard]] bool empty() const { return members_.empty(); }
  /// As many players as it takes.
  [[nodiscard]] bool full() const { return members_.size() >= maxPlayers_; }
  /// The master client's player id.
  [[nodiscard]] uint32_t masterId() const { return masterId_; }
  /// Custom properties.
  [[nodiscard]] const rt::RoomProperties& properties() const { return properties_; }
  /// Keys random joins match on.
  [[nodiscard]] const std::vector<std::string>& lobbyKeys() const { return lobbyKeys_; }
  /// How many seat claims the directory had admitted into this room by the newest one this
  /// host acted on (seated or turned away): the directory still counts the ones after it.
  [[nodiscard]] uint64_t claimsSeen() const { return claimsSeen_; }
  void SeeClaims(uint64_t admitted) { claimsSeen_ = std::max(claimsSeen_, admitted); }
  /// The first room-object view id not handed out yet.
  [[nodiscard]] uint32_t nextViewId() const { return nextViewId_; }

  /// True when a random join of this version with these expectations may enter.
  [[nodiscard]] bool Matches(const std::string& appVersion, const JoinRandom& request) const;

  /// Adds a player; the first one becomes master. Returns its id.
  uint32_t AddMember(size_t peer);
  /// Removes a player and its buffered calls; a leaving master hands over to the longest
  /// present member. Returns true when the master changed.
  [[nodiscard]] bool RemoveMember(uint32_t playerId);
  /// The member with this id, or nullptr.
  [[nodiscard]] const Member* FindMember(uint32_t playerId) const;

  /// True when the buffer can take `bytes` more in one more item.
  [[nodiscard]] bool CanBuffer(size_t bytes, size_t maxItems, size_t maxBytes) const;
  /// Keeps a buffered call.
  void BufferCall(uint32_t senderId, uint32_t viewId, std::vector<uint8_t> bytes);
  /// True when `viewId` .. + count - 1 is a valid new object range (above every id handed out).
  [[nodiscard]] bool CanCreateObject(uint32_t viewId, uint8_t count) const;
  /// Records a live room object (and buffers its creation).
  void AddObject(uint32_t viewId, uint8_t count, std::vector<uint8_t> bytes);
  /// True when `viewId` is the first view of a live room object.
  [[nodiscard]] bool IsObjectRoot(uint32_t viewId) const { return objects_.count(viewId) != 0; }
  /// True for a scene view id or a view of a live room object.
  [[nodiscard]] bool ViewIsLive(uint32_t viewId) const;
  /// Removes a live room object with its buffered creation and the buffered calls to its views.
  [[nodiscard]] bool RemoveObject(uint32_t rootViewId);

  /// The buffer in send order.
  [[nodiscard]] const std::vector<BufferedItem>& buffer() const { return buffer_; }
  /// Encoded bytes the buffer holds.
  [[nodiscard]] size_t bufferBytes() const { return bufferBytes_; }
  /// What one player's buffered calls take of the buffer.
  struct Use {
    size_t items = 0;
    size_t bytes = 0;
  };
  [[nodiscard]] Use BufferUseOf(uint32_t playerId) const {
    Use u;
    for (const auto& item : buffer_)
      if (item.kind == BufferedItem::Kind::Call && item.senderId == playerId) {
        ++u.items;
        u.bytes += item.bytes->size();
      }
    return u;
  }

  /// The room as a joiner first sees it.
  [[nodiscard]] JoinBegin Describe(uint32_t forPlayer) const;

 private:
  void RecountBytes();

  uint64_t serial_;
  std::string name_;
  std::string appVersion_;
  uint8_t maxPlayers_;
  bool open_;
  bool visible_;
  rt::RoomProperties properties_;
  std::vector<std::string> lobbyKeys_;
  std::vector<Member> members_;
  uint32_t masterId_ = 0;
  uint32_t nextPlayerId_ = 1;
  uint64_t claimsSeen_ = 0;
  uint32_t nextViewId_ = rt::kFirstRoomViewId;
  std::vector<BufferedItem> buffer_;
  size_t bufferBytes_ = 0;
  std::map<uint32_t, uint8_t> objects_;  // first view id -> view count
};

}  // namespace net

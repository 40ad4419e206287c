#pragma once
// Brings the local client from not connected to inside a room of the agreed kind and size:
// one connection per scene load, then a random join of a room of the same kind, or a new room of
// that kind when none is free. While the search fails (the connection fails or is refused, no
// room can be made, or the service is lost before the match starts) it is taken up again after
// a growing pause (see ConnectRetry), for up to `RetryForSeconds` (0: for as long as the player
// searches); a player lost from a room while waiting goes back into the search through a fresh
// load of the scene, the pause growing on.
#include <cstdint>
#include <optional>
#include <string>

#include "online/connect_retry.h"
#include "platform/engine.h"
#include "platform/network.h"

namespace quorbit {

/// The first part of the match version (the text rooms are opened and joined under, "1.3": this
/// number and the online scene's build index). Games of different match versions never meet.
inline constexpr uint8_t kMatchVersionMajor = 1;

class ConnectAndJoinRandomRoom : public rt::Component {
 public:
  bool AutoConnect = true;               ///< false: never connects
  uint8_t Version = kMatchVersionMajor;  ///< first part of the match version
  float RetryForSeconds = 0.0f;          ///< how long after the first failure attempts are retried (0: no limit)

  /// Listens to the room service's notifications.
  void Awake() override;
  /// Builds and stores the mode key; switches automatic lobby joining off.
  void Start() override;
  /// Starts the one connection attempt of this scene load.
  void Update() override;

  /// The match version: "Version.buildIndex" of the active scene, e.g. "1.3".
  [[nodiscard]] std::string GameVersion() const;
  /// "QuorbitTypeGamePVPSizeRoom" followed by the room size.
  [[nodiscard]] static std::string ModeKeyFor(int32_t sizeRoom);
  /// The stored room size as an unsigned 8-bit number (nullopt outside 0..255).
  [[nodiscard]] std::optional<uint8_t> MaxPlayers() const;
  /// What the status line adds while a new attempt waits ("  RETRYING IN 2 S"), else empty.
  [[nodiscard]] std::string RetryStatus() const;

 private:
  void OnConnectedToMaster();
  void OnJoinRandomFailed();
  void OnCreateRoomFailed(const std::string& message);
  void OnFailedToConnect(rt::DisconnectCause cause);
  void OnDisconnected(rt::DisconnectCause cause);
  void OnJoinedRoom();
  /// A failed search: plans the next attempt (logged); false when none is planned.
  [[nodiscard]] bool SearchAgainLater(rt::DisconnectCause cause);
  /// The client refused a request outright (its log says why): the attempt failed like any other.
  void Refused(const std::string& what);
  [[nodiscard]] online::ConnectRetry& retry() const;
  [[nodiscard]] static float WallSeconds();

  bool ConnectInUpdate = true;  // until the one connection attempt has been started
  bool joined_ = false;         // this scene load got into a room
  rt::Subscription connectedSub_;
  rt::Subscription joinFailedSub_;
  rt::Subscription createFailedSub_;
  rt::Subscription failedToConnectSub_;
  rt::Subscription disconnectedSub_;
  rt::Subscription joinedSub_;
};

}  // namespace quorbit

#pragma once
// Brings the local client from not connected to inside a room of the agreed kind and size:
// one connection per scene load (retried with a growing pause while it fails or is refused,
// for up to `RetryForSeconds`), then a random join of a room of the same kind, or a new room of
// that kind when none is free.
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
  bool AutoConnect = true;  ///< false: never connects
  uint8_t Version = kMatchVersionMajor;  ///< first part of the match version
  float RetryForSeconds = 30.0f;  ///< how long after the first failure attempts are retried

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
  void OnFailedToConnect(rt::DisconnectCause cause);
  void OnJoinedRoom();
  [[nodiscard]] static float WallSeconds();

  bool ConnectInUpdate = true;  // until the one connection attempt has been started
  online::ConnectRetry retry_;
  rt::Subscription connected_;
  rt::Subscription joinFailed_;
  rt::Subscription failedToConnect_;
  rt::Subscription joined_;
};

}  // namespace quorbit

#pragma once
// The room set-up of the online scene: keeps the player count while the match searches, and
// once the client is in a room decides the local side, labels both sides, binds the hint
// button, announces the client and, on the master client, pours the shared heap.
#include <cstdint>

#include "platform/engine.h"
#include "platform/network.h"

namespace quorbit {

class RoomNetworkManager : public rt::Component {
 public:
  /// The scene's room set-up.
  static inline rt::InstanceSlot<RoomNetworkManager> Instance;

  int32_t countPlayer = 0;  ///< players in the room, as last read while searching

  /// Sets Instance; listens for the joined-room notification.
  void Awake() override;
  /// Refreshes countPlayer while the match searches for an opponent.
  void Update() override;

  /// 0.5 s after joining: sides, labels, hint button, announcement, and the pour on the master.
  rt::Routine HandleObJoinedRoom();
  /// The master client's pour of the shared heap: two passes over templates 0..50 as room objects.
  rt::Routine HandleSpawnObjectOnline();

 private:
  void OnJoinedRoom();

  float time = 0.0f;  // scaled time spent searching; never reset
  rt::Subscription joined_;
};

}  // namespace quorbit

#pragma once
// Streams an item's position, rotation and (optionally) scale from the client that controls it,
// and on the other client moves the copy smoothly toward the last values received, jumping when
// the copy has fallen more than `khoangCachTeleport` behind.
#include <cstdint>

#include "match/network_parts.h"
#include "platform/engine.h"
#include "platform/math.h"
#include "platform/network.h"

namespace quorbit {

/// How the copy's position approaches the received one.
enum class TypeSyncPosition : int32_t { Lerp = 0, MoveTowards = 1 };
/// How the copy's rotation approaches the received one.
enum class TypeSyncRotation : int32_t { Lerp = 0, RotateTowards = 1 };

class NetworkSmoothing : public rt::Component, public rt::StreamObserver, public NetworkPart {
 public:
  // Settings (the item template's; these are the defaults).
  TypeSyncPosition typeSyncPosition = TypeSyncPosition::Lerp;  ///< position approach
  TypeSyncRotation typeSyncRotation = TypeSyncRotation::Lerp;  ///< rotation approach
  bool isSyncPosition = true;                                  ///< stream and smooth the position
  bool isSyncRotation = true;                                  ///< stream and smooth the rotation
  bool isSynceScale = false;                                   ///< stream and apply the local scale
  bool isLocalPosition = false;     ///< use the position relative to the parent (never teleports)
  float khoangCachTeleport = 1.0f;  ///< teleport distance (world units); 1 again at start

  // State.
  rt::Ref<rt::GameObject> myTransform;  ///< the item
  rt::Vec3 realPos{0.0f};               ///< last received position
  rt::Quat realRot{1, 0, 0, 0};         ///< last received world rotation
  rt::Vec3 realScale{0.0f};             ///< last received local scale
  rt::Vec3 lastPos{0.0f};               ///< received position the bookkeeping has seen
  rt::Quat lastRot{1, 0, 0, 0};         ///< received rotation the bookkeeping has seen
  float speedLerpPosition = 0.0f;       ///< position factor of the current step
  float speedLerpRotation = 0.0f;       ///< rotation factor of the current step
  float speedLerpScale = 0.0f;          ///< scale factor (1 every step)
  float timeLerpPos = 0.0f;             ///< time since the received position last changed (s)
  float timeLerpPos2 = 0.0f;            ///< measured interval of position changes, capped by the ping (s)
  float timeLerpRot = 0.0f;             ///< time since the received rotation last changed (s)
  float timeLerpRot2 = 0.0f;            ///< measured interval of rotation changes, capped by the ping (s)
  bool isTeleport = false;              ///< jump to realPos at the start of the next step
  int32_t countSyncPosition = 0;        ///< step counter inside the position interval
  int32_t countSyncRotation = 0;        ///< step counter inside the rotation interval
  float t = 0.0f;                       ///< last measured interval in physics steps
  float z = 0.0f;                       ///< the divisor 3.5, stored when used
  float max = 0.0f;                     ///< last ping in seconds

  /// Takes the item's transform.
  void Awake() override;
  /// Sets the send rates, takes the start values; switches itself off outside a room.
  void Start() override;
  /// Send rates from the physics step; on the reader, the smoothing step.
  void FixedUpdate() override;
  /// Writes position, rotation, scale (as flagged) or reads them into the received values.
  void OnSerializeView(rt::Stream& stream, const rt::StreamInfo& info) override;

  /// The reader's part of a physics step: teleport, move, turn, scale, bookkeeping.
  void Smooth(float stepLength, int pingMs);
  /// The approach factor of one step from a measured interval and its step counter.
  [[nodiscard]] float LerpFactor(float timeLerp2, int32_t& count, float stepLength);

  /// Send and serialization rates that follow a physics step: 1000 / (step in ms), and half.
  struct Rates {
    int send;
    int serialization;
  };
  [[nodiscard]] static Rates RatesForStep(float stepLength);
};

}  // namespace quorbit

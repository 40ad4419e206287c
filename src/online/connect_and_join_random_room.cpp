#include "online/connect_and_join_random_room.h"

#include <charconv>
#include <chrono>

#include "platform/pref_keys.h"
#include "platform/prefs.h"

namespace quorbit {

namespace {
constexpr const char* kModeKeyPrefix = "QuorbitTypeGamePVPSizeRoom";
}  // namespace

std::string ConnectAndJoinRandomRoom::ModeKeyFor(int32_t sizeRoom) { return kModeKeyPrefix + std::to_string(sizeRoom); }

std::string ConnectAndJoinRandomRoom::GameVersion() const {
  return std::to_string(static_cast<unsigned>(Version)) + "." + std::to_string(engine().sceneBuildIndex());
}

std::optional<uint8_t> ConnectAndJoinRandomRoom::MaxPlayers() const {
  // The size travels as decimal text and is read back as an unsigned byte.
  const std::string text = std::to_string(engine().prefs().Get(pref::kSizeRoom));
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > 255) return std::nullopt;
  return static_cast<uint8_t>(value);
}

void ConnectAndJoinRandomRoom::Awake() {
  rt::Network& net = engine().network();
  connected_ = net.onConnectedToMaster.Subscribe([this] { OnConnectedToMaster(); });
  joinFailed_ = net.onJoinRandomFailed.Subscribe([this](rt::NetError, const std::string&) { OnJoinRandomFailed(); });
  failedToConnect_ = net.onFailedToConnect.Subscribe([this](rt::DisconnectCause c) { OnFailedToConnect(c); });
  joined_ = net.onJoinedRoom.Subscribe([this] { OnJoinedRoom(); });
}

void ConnectAndJoinRandomRoom::Start() {
  rt::Prefs& prefs = engine().prefs();
  prefs.Set(pref::kModeGame, ModeKeyFor(prefs.Get(pref::kSizeRoom)));
  engine().network().SetAutoJoinLobby(false);
}

void ConnectAndJoinRandomRoom::Update() {
  rt::Network& net = engine().network();
  if (retry_.TakeDue(WallSeconds())) {
    engine().Log("room service: connecting again (attempt " + std::to_string(retry_.failures() + 1) + ")");
    ConnectInUpdate = true;
  }
  if (!ConnectInUpdate || !AutoConnect || net.isConnected()) return;
  engine().Log("online scene loaded: connecting to the room service as match version " + GameVersion());
  ConnectInUpdate = false;
  net.Connect(GameVersion());
}

float ConnectAndJoinRandomRoom::WallSeconds() {
  // Connection attempts take real time, whatever the frame clock does.
  static const auto start = std::chrono::steady_clock::now();
  return std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
}

std::string ConnectAndJoinRandomRoom::RetryStatus() const { return retry_.StatusText(WallSeconds()); }

void ConnectAndJoinRandomRoom::OnConnectedToMaster() {
  retry_.Succeeded();
  engine().Log("room service: connected to the master server; joining a random room");
  const std::string mode = engine().prefs().Get(pref::kModeGame);
  const std::optional<uint8_t> maxPlayers = MaxPlayers();
  if (!maxPlayers) {
    // Not an error line: the one error-level line of the game is the connection failure's cause.
    engine().Log("room size " + std::to_string(engine().prefs().Get(pref::kSizeRoom)) + " is not 0..255; not matching");
    return;
  }
  engine().network().JoinRandomRoom({{mode, mode}}, *maxPlayers, rt::MatchmakingMode::SerialMatching);
}

void ConnectAndJoinRandomRoom::OnJoinRandomFailed() {
  engine().Log("room service: no random room to join; creating one");
  const std::string mode = engine().prefs().Get(pref::kModeGame);
  const std::optional<uint8_t> maxPlayers = MaxPlayers();
  if (!maxPlayers) return;
  rt::RoomOptions options;
  options.maxPlayers = *maxPlayers;
  options.customRoomProperties = {{mode, mode}};
  options.customRoomPropertiesForLobby = {mode};
  engine().network().CreateRoom(options);
}

void ConnectAndJoinRandomRoom::OnFailedToConnect(rt::DisconnectCause cause) {
  engine().LogError(std::string("Cause: ") + rt::DisconnectCauseName(cause));
  if (AutoConnect && retry_.Failed(cause, WallSeconds(), RetryForSeconds))
    engine().Log("room service: the connection failed; trying again shortly");
}

void ConnectAndJoinRandomRoom::OnJoinedRoom() { engine().Log("room service: now in a room"); }

}  // namespace quorbit

#include "online/connect_and_join_random_room.h"

#include <charconv>
#include <chrono>

#include "match/game_manager.h"
#include "online/search_backoff.h"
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
  // Parsing into an unsigned accepts no minus sign, so -1 fails at its first character, while 256
  // parses and is then refused by the range test.
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > 255) return std::nullopt;
  return static_cast<uint8_t>(value);
}

void ConnectAndJoinRandomRoom::Awake() {
  rt::Network& net = engine().network();
  connectedSub_ = net.onConnectedToMaster.Subscribe([this] { OnConnectedToMaster(); });
  joinFailedSub_ = net.onJoinRandomFailed.Subscribe([this](rt::NetError, const std::string&) { OnJoinRandomFailed(); });
  createFailedSub_ = net.onCreateRoomFailed.Subscribe(
      [this](rt::NetError, const std::string& m) { OnCreateRoomFailed(m); });
  failedToConnectSub_ = net.onFailedToConnect.Subscribe([this](rt::DisconnectCause c) { OnFailedToConnect(c); });
  disconnectedSub_ = net.onDisconnected.Subscribe([this](rt::DisconnectCause c) { OnDisconnected(c); });
  joinedSub_ = net.onJoinedRoom.Subscribe([this] { OnJoinedRoom(); });
  // A load that goes back into a search keeps its pause; any other starts a new search.
  if (online::SearchBackoff::Of(engine()).TakeResume())
    engine().Log("room service: back in the search; attempt " + std::to_string(retry().failures() + 1) + " in " +
                 std::to_string(retry().SecondsLeft(WallSeconds())) + " s");
}

online::ConnectRetry& ConnectAndJoinRandomRoom::retry() const { return online::SearchBackoff::Of(engine()).retry; }

void ConnectAndJoinRandomRoom::Start() {
  rt::Prefs& prefs = engine().prefs();
  // The key is built from the size stored at this moment: a size of 2 gives
  // QuorbitTypeGamePVPSizeRoom2. MaxPlayers reads the size again later.
  prefs.Set(pref::kModeGame, ModeKeyFor(prefs.Get(pref::kSizeRoom)));
  engine().network().SetAutoJoinLobby(false);
}

void ConnectAndJoinRandomRoom::Update() {
  rt::Network& net = engine().network();
  online::ConnectRetry& r = retry();
  if (r.TakeDue(WallSeconds())) {
    engine().Log("room service: connecting again (attempt " + std::to_string(r.failures() + 1) + ")");
    ConnectInUpdate = true;
  }
  if (!ConnectInUpdate || !AutoConnect || net.isConnected() || r.waiting()) return;
  engine().Log("online scene loaded: connecting to the room service as match version " + GameVersion());
  ConnectInUpdate = false;
  if (!net.Connect(GameVersion())) Refused("connect");
}

// Seconds since the first call, on a monotonic clock whose start is shared by all instances. Only
// differences between two results are meaningful.
float ConnectAndJoinRandomRoom::WallSeconds() {
  // Connection attempts take real time, whatever the frame clock does.
  static const auto start = std::chrono::steady_clock::now();
  return std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
}

std::string ConnectAndJoinRandomRoom::RetryStatus() const { return retry().StatusText(WallSeconds()); }

void ConnectAndJoinRandomRoom::OnConnectedToMaster() {
  // The attempt count goes on: a master that takes the connection may still refuse the join.
  engine().Log("room service: connected to the master server; joining a random room");
  const std::string mode = engine().prefs().Get(pref::kModeGame);
  const std::optional<uint8_t> maxPlayers = MaxPlayers();
  if (!maxPlayers) {
    // Not an error line: the one error-level line of the game is the connection failure's cause.
    engine().Log("room size " + std::to_string(engine().prefs().Get(pref::kSizeRoom)) + " is not 0..255; not matching");
    return;
  }
  if (!engine().network().JoinRandomRoom({{mode, mode}}, *maxPlayers, rt::MatchmakingMode::SerialMatching))
    Refused("join a random room");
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
  if (!engine().network().CreateRoom(options)) Refused("create a room");
}

void ConnectAndJoinRandomRoom::OnCreateRoomFailed(const std::string& message) {
  // No room could be made (no game server takes new rooms): leave, and search again later.
  engine().Log("room service: the room was not made (" + message + ")");
  if (SearchAgainLater(rt::DisconnectCause::DisconnectByServerLogic)) engine().network().Disconnect();
}

void ConnectAndJoinRandomRoom::OnFailedToConnect(rt::DisconnectCause cause) {
  engine().LogError(std::string("Cause: ") + rt::DisconnectCauseName(cause));
  (void)SearchAgainLater(cause);  // never connected: nothing to leave, whether or not it searches again
}

void ConnectAndJoinRandomRoom::OnDisconnected(rt::DisconnectCause cause) {
  if (cause == rt::DisconnectCause::DisconnectByClientLogic) return;  // this device left (exit, restart, a retry)
  // Once the match has started, its end is the match controller's; before, the search goes on.
  const GameManager* gm = GameManager::Instance.get();
  if (gm && gm->statusGame != StatusGame::Nothing && gm->statusGame != StatusGame::SearchingForPlayer) return;
  engine().Log(std::string("room service: the service was lost while searching (") + rt::DisconnectCauseName(cause) +
               ")");
  if (!SearchAgainLater(cause) || !joined_) return;
  // The room's set-up has begun (sides, the heap): a fresh load of the scene starts it over.
  online::SearchBackoff::Of(engine()).ResumeWithNextLoad();
  engine().LoadScene(engine().sceneName());
}

bool ConnectAndJoinRandomRoom::SearchAgainLater(rt::DisconnectCause cause) {
  if (!AutoConnect || !retry().Failed(cause, WallSeconds(), RetryForSeconds)) return false;
  engine().Log("room service: searching again in " + std::to_string(retry().SecondsLeft(WallSeconds())) +
               " s (attempt " + std::to_string(retry().failures() + 1) + ")");
  return true;
}

void ConnectAndJoinRandomRoom::Refused(const std::string& what) {
  engine().Log("room service: the client would not " + what + "; searching again");
  if (SearchAgainLater(rt::DisconnectCause::ExceptionOnConnect)) engine().network().Disconnect();
}

void ConnectAndJoinRandomRoom::OnJoinedRoom() {
  joined_ = true;
  retry().Succeeded();
  engine().Log("room service: now in a room");
}

}  // namespace quorbit

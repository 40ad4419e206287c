/*
 * Builds a room server and two engines in one process and drives them frame by frame from the
 * test's own thread. The engines share process-wide controller slots, so the accessors that reach
 * a controller first make their device's engine current. Nothing advances on an engine unless it
 * is stepped, so each wait is a loop that steps and then looks again, bounded by frames or by
 * wall-clock time. Agreement between the devices is judged by writing the state of each as text
 * and comparing the two strings.
 */
#include "online/online_fixture.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdio>
#include <sstream>

#include "online/online_access.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "scenes/scenes.h"

namespace quorbit::testing {

namespace {
// Gives 0 both for a null component and for one without a network view, so an empty table slot or
// an item without a player prints as 0 in SharedState.
int ViewIdOf(const rt::Component* c) {
  const rt::NetworkView* v = c ? c->GetComponent<rt::NetworkView>() : nullptr;
  return v ? v->viewId() : 0;
}
}  // namespace

Device::Device(uint16_t port, const rt::NetworkSimulation& simulation, uint32_t timeoutMs) {
  net::RoomNetworkSettings settings;
  settings.serverHost = "127.0.0.1";
  settings.serverPort = port;
  settings.timeoutMs = timeoutMs;
  rt::Engine::Services services;
  services.network = net::MakeRoomNetwork(settings);
  // Has to happen here, while the client is still reachable through services, which is moved into
  // the engine fixture next.
  if (simulation.enabled) services.network->SetNetworkSimulation(simulation);
  fixture_ = std::make_unique<rt::testing::EngineFixture>(std::move(services));
  scenes::RegisterAll(engine());
}

GameManager& Device::gm() {
  Use();
  return *GameManager::Instance.get();
}

std::vector<Object*> Device::Items() {
  Use();
  std::vector<Object*> out;
  // Objects already marked for destruction can still be found by the engine, so they are left out
  // here and no longer count as items.
  for (Object* o : engine().FindAll<Object>())
    if (!o->gameObject().destroyPending()) out.push_back(o);
  return out;
}

Object* Device::ItemByView(int viewId) {
  for (Object* o : Items())
    if (ViewIdOf(o) == viewId) return o;
  return nullptr;
}

int Device::PlaysOf(const std::string& clip) {
  const auto& plays = engine().audio().plays();
  return static_cast<int>(
      std::count_if(plays.begin(), plays.end(), [&](const rt::PlayRecord& r) { return r.clip == clip; }));
}

void Device::LoadOnlineScene() {
  Use();
  engine().LoadSceneNow("GameplayOnline");
}

void Device::Step(float dt) { engine().Step(dt); }

TwoDevices::TwoDevices(const rt::NetworkSimulation& simulation) : TwoDevices(simulation, simulation) {}

TwoDevices::TwoDevices(const rt::NetworkSimulation& forA, const rt::NetworkSimulation& forB) {
  net::ServerConfig config;
  // Port 0 lets the system pick a free port, so the devices must ask server_.port() for the real
  // one after Start.
  config.port = 0;
  config.logLevel = net::LogLevel::Warn;
  if (!server_.Start(config, [](net::LogLevel, std::string_view) {}))
    std::fprintf(stderr, "room server did not start\n");
  a_ = std::make_unique<Device>(server_.port(), forA);
  b_ = std::make_unique<Device>(server_.port(), forB);
}

TwoDevices::~TwoDevices() {
  // The clients say goodbye before the server goes.
  b_.reset();
  a_.reset();
  server_.Stop();
}

void TwoDevices::Pace() {
  if (!paced_) return;
  const auto now = std::chrono::steady_clock::now();
  if (nextFrame_ > now) std::this_thread::sleep_until(nextFrame_);
  // A late frame restarts the schedule from now, so a slow stretch is not followed by a burst of
  // catch-up frames. A frame comes to 16666 whole microseconds.
  nextFrame_ = std::max(now, nextFrame_) + std::chrono::microseconds(static_cast<int>(kFrame * 1e6f));
}

void TwoDevices::Step(int frames) {
  for (int i = 0; i < frames; ++i) {
    Pace();
    a_->Step(kFrame);
    b_->Step(kFrame);
  }
}

bool TwoDevices::RunUntil(const std::function<bool()>& done, int maxFrames) {
  for (int i = 0; i < maxFrames; ++i) {
    if (done()) return true;
    Step();
  }
  // One last look, so a condition met by the final frame still counts.
  return done();
}

bool TwoDevices::RunUntilReal(const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// maxFrames bounds each of the two phases separately. On success B's engine is left current,
// because the final check reads A first and B second.
bool TwoDevices::StartMatch(int maxFrames) {
  a_->LoadOnlineScene();
  // A creates the room and pours the heap before B arrives.
  for (int i = 0; i < maxFrames && a_->Items().size() < 102; ++i) {
    Pace();
    a_->Step(kFrame);
  }
  b_->LoadOnlineScene();
  return RunUntil(
      [&] { return a_->gm().statusGame == StatusGame::Playing && b_->gm().statusGame == StatusGame::Playing; },
      maxFrames);
}

std::string TwoDevices::SharedState(Device& d) {
  GameManager& gm = d.gm();
  std::ostringstream out;
  std::vector<Object*> items = d.Items();
  // Each engine lists its items in its own order; sorting by view id, which both devices share,
  // makes the texts comparable.
  std::sort(items.begin(), items.end(), [](Object* x, Object* y) { return ViewIdOf(x) < ViewIdOf(y); });
  for (Object* o : items) {
    const ObjectOnline& online = Device::Online(*o);
    // An untouched item with view 7 and id 34 reads "7:34:0:0:0".
    out << ViewIdOf(o) << ':' << o->id << ':' << online.holderViewId << ':' << o->isHandle << ':'
        << ViewIdOf(o->player.get()) << ' ';
  }
  for (Player* side : {gm.player1.get(), gm.player2.get()})
    out << "| " << ViewIdOf(side->object1.get()) << ',' << ViewIdOf(side->object2.get()) << " score " << side->score;
  out << " | destroyed";
  // Printed in list order, so the same ids destroyed in a different order count as a difference.
  for (int32_t id : gm.listIDDestroy) out << ' ' << id;
  return out.str();
}

bool TwoDevices::Settle(int maxFrames) {
  int same = 0;
  for (int i = 0; i < maxFrames; ++i) {
    Step();
    // One differing frame resets the count: ten matches in a row are required, since a single
    // match may just fall between two messages. With maxFrames below 10 the result is false.
    same = SharedState(*a_) == SharedState(*b_) ? same + 1 : 0;
    if (same >= 10) return true;
  }
  return false;
}

int ViewOf(const rt::Component* c) { return online::ViewIdOf(c); }

std::vector<Object*> ItemsWithId(Device& d, int id) {
  std::vector<Object*> out;
  for (Object* o : d.Items())
    if (o->id == id) out.push_back(o);
  return out;
}

// Does not switch engines, so the caller makes the item's device current beforehand.
void PressFor(Object& item, int side) {
  item.isHandle = true;
  Device::Online(item).HandleMouseDownOnline_RPC(side);
}

void StepAlone(Device& d, int ms) {
  using Clock = std::chrono::steady_clock;
  const auto frame = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<float>(TwoDevices::kFrame));
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  // The schedule advances in fixed steps from the start, so oversleeping does not add up. On time,
  // 60 ms gives four steps, at about 0, 17, 33 and 50 ms.
  for (auto next = Clock::now(); Clock::now() < end; next += frame) {
    d.Step(TwoDevices::kFrame);
    std::this_thread::sleep_until(next + frame);  // the pace of a frame, not a wait for an event
  }
}

}  // namespace quorbit::testing

// The room service: a remote call relayed through quorbit-server against the same datagram
// through a bare ENet forwarder, and the load one server thread carries (rooms of two, each
// master streaming 102 moving items at 25 ticks a second).
#include <benchmark/benchmark.h>
#include <enet/enet.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "compact_stream_load.h"
#include "net/client_session.h"
#include "net/embedded_server.h"
#include "net/enet_support.h"
#include "net/room_server.h"

namespace {

using net::NowMicros;

// ---------------------------------------------------------------------------------------------
// One call, one hop through the server.

struct CallCounter : net::SessionListener {
  int joined = 0;
  int failed = 0;
  uint64_t calls = 0;
  void OnJoinedRoom() override { ++joined; }
  void OnJoinRandomFailed(rt::NetError, const std::string&) override { ++failed; }
  void OnRpc(const net::RpcEvent&) override { ++calls; }
};

template <class Pred>
bool Spin(Pred done, net::ClientSession& a, net::ClientSession& b, double seconds = 10) {
  const int64_t until = NowMicros() + static_cast<int64_t>(seconds * 1e6);
  while (!done()) {
    if (NowMicros() > until) return false;
    a.Service();
    a.Flush();
    b.Service();
    b.Flush();
  }
  return true;
}

// Peer slots of both relays (the room server adds 16 spare slots to its client limit).
constexpr size_t kRelayClients = 16;
constexpr size_t kRelaySlots = kRelayClients + 16;

// The message the game sends most in a drag: "SyncPosMouseWorld" with a view id and 3 floats.
net::RpcCall SampleCall() { return net::RpcCall{0, 5, "SyncPosMouseWorld", {5, 1.25f, -0.5f, 3.75f}}; }

void BM_RelayCall(benchmark::State& state) {
  net::EmbeddedServer server;
  net::ServerConfig config;
  config.port = 0;
  config.maxClients = kRelayClients;  // ENet walks every peer slot on each service: same count as the forwarder
  config.logLevel = net::LogLevel::Error;
  config.limits.messagesPerSecond = 1e9;  // the benchmark sends as fast as it can
  config.limits.messageBurst = 1e9;
  config.limits.bytesPerSecond = 1e12;
  config.limits.byteBurst = 1e12;
  if (!server.Start(config)) return state.SkipWithError("server did not start");
  CallCounter la, lb;
  net::ClientSession a(la, [](std::string_view) {}), b(lb, [](std::string_view) {});
  a.Connect("127.0.0.1", server.port(), "bench", false);
  b.Connect("127.0.0.1", server.port(), "bench", false);
  if (!Spin([&] { return a.connected() && b.connected(); }, a, b)) return state.SkipWithError("no connection");
  a.CreateRoom(net::CreateRoom{2, true, true, {{"k", "v"}}, {"k"}});
  if (!Spin([&] { return la.joined == 1; }, a, b)) return state.SkipWithError("no room");
  b.JoinRandom(net::JoinRandom{2, 0, {{"k", "v"}}});
  if (!Spin([&] { return lb.joined == 1; }, a, b)) return state.SkipWithError("no join");
  const net::RpcCall call = SampleCall();
  for (auto _ : state) {
    const uint64_t before = lb.calls;
    a.SendRpc(call);
    a.Flush();  // sent now, as the bare relay's datagram is
    if (!Spin([&] { return lb.calls > before; }, a, b)) return state.SkipWithError("call lost");
  }
  state.SetItemsProcessed(state.iterations());
}
// The machine's other work only ever adds time: the fastest of several runs is the figure to
// compare, beside the median.
double Fastest(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_RelayCall)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ComputeStatistics("min", Fastest)
    ->ReportAggregatesOnly(true);

// A forwarder with nothing but ENet: whatever one peer sends goes to the other peer; its loop
// has the same shape as the room server's.
class BareForwarder {
 public:
  BareForwarder() {
    (void)net::EnsureEnet();
    ENetAddress addr{};
    enet_address_set_host_ip(&addr, "127.0.0.1");
    addr.port = 0;
    host_ = enet_host_create(&addr, kRelaySlots, net::kChannelCount, 0, 0);
    port_ = net::BoundPort(host_);
    thread_ = std::thread([this] {
      ENetEvent ev;
      while (!stop_) {
        int r = enet_host_service(host_, &ev, 20);
        while (r > 0) {
          do {
            if (ev.type == ENET_EVENT_TYPE_CONNECT) peers_.push_back(ev.peer);
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
              for (ENetPeer* p : peers_)
                if (p != ev.peer) enet_peer_send(p, ev.channelID, ev.packet);
              if (ev.packet->referenceCount == 0) enet_packet_destroy(ev.packet);
            }
          } while (enet_host_check_events(host_, &ev) > 0);
          r = enet_host_service(host_, &ev, 0);
        }
        enet_host_flush(host_);
      }
    });
  }
  ~BareForwarder() {
    stop_ = true;
    thread_.join();
    enet_host_destroy(host_);
  }
  [[nodiscard]] uint16_t port() const { return port_; }

 private:
  ENetHost* host_ = nullptr;
  uint16_t port_ = 0;
  std::vector<ENetPeer*> peers_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct BareClient {
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  bool connected = false;
  uint64_t received = 0;
  explicit BareClient(uint16_t port) {
    host = enet_host_create(nullptr, 1, net::kChannelCount, 0, 0);
    ENetAddress a{};
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = port;
    peer = enet_host_connect(host, &a, net::kChannelCount, 0);
  }
  ~BareClient() { enet_host_destroy(host); }
  void Service() {
    ENetEvent ev;
    while (enet_host_service(host, &ev, 0) > 0) {
      if (ev.type == ENET_EVENT_TYPE_CONNECT) connected = true;
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
        ++received;
        enet_packet_destroy(ev.packet);
      }
    }
  }
};

void BM_BareEnetRelay(benchmark::State& state) {
  BareForwarder forwarder;
  BareClient a(forwarder.port()), b(forwarder.port());
  const int64_t until = NowMicros() + 10'000'000;
  while (!(a.connected && b.connected) && NowMicros() < until) {
    a.Service();
    b.Service();
  }
  if (!(a.connected && b.connected)) return state.SkipWithError("no connection");
  std::vector<uint8_t> bytes;
  net::Encode(net::ClientMessage(SampleCall()), bytes);  // the same datagram the call makes
  for (auto _ : state) {
    const uint64_t before = b.received;
    ENetPacket* p = net::MakePacket(bytes, true);
    enet_peer_send(a.peer, net::kChannelReliable, p);
    enet_host_flush(a.host);
    const int64_t limit = NowMicros() + 10'000'000;
    while (b.received == before) {
      if (NowMicros() > limit) return state.SkipWithError("datagram lost");
      a.Service();
      b.Service();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareEnetRelay)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ComputeStatistics("min", Fastest)
    ->ReportAggregatesOnly(true);

// ---------------------------------------------------------------------------------------------
// Load: rooms of two; each master streams 102 moving items at 25 ticks a second.

constexpr int kItems = 102;
constexpr int kTicksPerSecond = 25;
constexpr int kWorkers = 8;
constexpr double kWarmupSeconds = 1.0;
constexpr double kMeasureSeconds = 5.0;

// One tick of state as the client packs it (the compact item stream); the first block
// carries the send time.
std::vector<std::vector<uint8_t>> TickPackets(uint32_t tick, int64_t nowUs) {
  return benchload::CompactTickPackets(tick, nowUs, kItems);
}

struct LoadPeer {
  ENetPeer* peer = nullptr;
  bool master = false;
  int stage = 0;  // 0 connecting, 1 hello sent, 2 room asked for, 3 in the room
  std::string key;
  LoadPeer* partner = nullptr;
  int64_t nextTickUs = 0;
  int64_t nextPingUs = 0;
  uint32_t tick = 1;
};

class LoadWorker {
 public:
  LoadWorker(uint16_t port, int rooms, int firstRoom, std::atomic<bool>& stop)
      : port_(port), stop_(stop), peers_(static_cast<size_t>(rooms) * 2) {
    host_ = enet_host_create(nullptr, peers_.size() + 1, net::kChannelCount, 0, 0);
    enet_socket_set_option(host_->socket, ENET_SOCKOPT_RCVBUF, 4 << 20);
    enet_socket_set_option(host_->socket, ENET_SOCKOPT_SNDBUF, 4 << 20);
    for (int r = 0; r < rooms; ++r) {
      LoadPeer& m = peers_[2 * r];
      LoadPeer& j = peers_[2 * r + 1];
      m.master = true;
      m.key = j.key = "load-" + std::to_string(firstRoom + r);
      m.partner = &j;
      j.partner = &m;
    }
  }
  ~LoadWorker() { enet_host_destroy(host_); }

  void Run() {
    ENetAddress a{};
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = port_;
    for (auto& p : peers_)
      if (p.master) Connect(p, a);
    std::mt19937 rng(static_cast<uint32_t>(port_ + peers_.size()));
    ENetEvent ev;
    while (!stop_) {
      int r = enet_host_service(host_, &ev, 1);
      while (r > 0) {
        Handle(ev, a, rng);
        r = enet_host_check_events(host_, &ev);
      }
      const int64_t now = NowMicros();
      if (measuring_ && now >= measureEndUs_) measuring_ = false;
      for (auto& p : peers_) {
        if (p.stage != 3) continue;
        if (p.master && p.partner->stage == 3 && now >= p.nextTickUs) {
          for (const auto& bytes : TickPackets(p.tick++, now)) {
            enet_peer_send(p.peer, net::kChannelStream, net::MakePacket(bytes, false));
            if (measuring_) ++sent_;
          }
          p.nextTickUs += 1'000'000 / kTicksPerSecond;
          if (p.nextTickUs < now) p.nextTickUs = now + 1'000'000 / kTicksPerSecond;  // never catch up in bursts
        }
        if (now >= p.nextPingUs) {
          std::vector<uint8_t> ping;
          net::Encode(net::ClientMessage(net::Ping{static_cast<uint64_t>(now)}), ping);
          enet_peer_send(p.peer, net::kChannelPing, net::MakePacket(ping, false));
          p.nextPingUs = now + 1'000'000;
        }
      }
      enet_host_flush(host_);
    }
  }

  [[nodiscard]] int ready() const { return ready_.load(); }
  void StartMeasuring(int64_t untilUs) {
    measureEndUs_ = untilUs;
    measuring_ = true;
  }
  std::vector<int32_t> latenciesUs;  // read after the thread ended
  uint64_t sent_ = 0;

 private:
  void Connect(LoadPeer& p, const ENetAddress& a) {
    p.peer = enet_host_connect(host_, &a, net::kChannelCount, 0);
    p.peer->data = &p;
    net::SetPeerTimeout(p.peer, 10000);
  }
  static void Send(LoadPeer& p, const net::ClientMessage& m) {
    std::vector<uint8_t> bytes;
    net::Encode(m, bytes);
    enet_peer_send(p.peer, net::kChannelReliable, net::MakePacket(bytes, true));
  }
  void Handle(const ENetEvent& ev, const ENetAddress& a, std::mt19937& rng) {
    LoadPeer& p = *static_cast<LoadPeer*>(ev.peer->data);
    if (ev.type == ENET_EVENT_TYPE_CONNECT) {
      net::KeepThrottleOpen(ev.peer);
      Send(p, net::Hello{net::kProtocolVersion, "load"});
      p.stage = 1;
      return;
    }
    if (ev.type != ENET_EVENT_TYPE_RECEIVE) return;
    const uint8_t* d = ev.packet->data;
    const size_t n = ev.packet->dataLength;
    const auto type = static_cast<net::MsgType>(n ? d[0] : 0);
    if (type == net::MsgType::StreamEvent) {
      if (measuring_) {
        const auto m = net::DecodeServerMessage(d, n);
        if (m)
          net::ForEachStreamEntry(std::get<net::StreamEvent>(*m).entries, std::get<net::StreamEvent>(*m).size,
                                  [&, first = true](const net::StreamEntry& e) mutable {
                                    if (!first) return;
                                    first = false;
                                    int64_t sentUs;
                                    std::memcpy(&sentUs, e.data, sizeof sentUs);
                                    latenciesUs.push_back(static_cast<int32_t>(NowMicros() - sentUs));
                                  });
      }
    } else if (type == net::MsgType::Welcome) {
      if (p.master) Send(p, net::CreateRoom{2, true, true, {{p.key, p.key}}, {p.key}});
      else Send(p, net::JoinRandom{2, 0, {{p.key, p.key}}});
      p.stage = 2;
    } else if (type == net::MsgType::JoinEnd) {
      p.stage = 3;
      if (p.master) {
        Connect(*p.partner, a);
        p.nextTickUs = NowMicros() + std::uniform_int_distribution<int>(0, 1'000'000 / kTicksPerSecond)(rng);
      } else {
        ++ready_;
      }
    }
    enet_packet_destroy(ev.packet);
  }

  uint16_t port_;
  std::atomic<bool>& stop_;
  ENetHost* host_ = nullptr;
  std::vector<LoadPeer> peers_;
  std::atomic<int> ready_{0};
  std::atomic<bool> measuring_{false};
  std::atomic<int64_t> measureEndUs_{0};
};

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void BM_LoadRooms(benchmark::State& state) {
  const int rooms = static_cast<int>(state.range(0));
  for (auto _ : state) {
    net::ServerConfig config;
    config.port = 0;
    config.maxClients = 4000;
    config.logLevel = net::LogLevel::Error;
    net::RoomServer server(config, nullptr);
    if (!server.Start()) return state.SkipWithError("server did not start");
    std::atomic<bool> stopServer{false}, stopClients{false};
    std::atomic<int> measure{0};  // 1: measuring, 2: done
    double cpuMeasured = 0;
    std::thread serverThread([&] {
      double cpuStart = 0;
      int seen = 0;
      while (!stopServer) {
        server.Poll(5);
        const int m = measure.load();
        if (m != seen) {
          if (m == 1) cpuStart = ThreadCpuSeconds();
          if (m == 2) cpuMeasured = ThreadCpuSeconds() - cpuStart;
          seen = m;
        }
      }
    });
    std::vector<std::unique_ptr<LoadWorker>> workers;
    for (int w = 0, first = 0; w < kWorkers; ++w) {
      const int n = rooms / kWorkers + (w < rooms % kWorkers ? 1 : 0);
      workers.push_back(std::make_unique<LoadWorker>(server.port(), n, first, stopClients));
      first += n;
    }
    std::vector<std::thread> threads;
    for (auto& w : workers) threads.emplace_back([&w] { w->Run(); });
    const int64_t setupEnd = NowMicros() + 60'000'000;
    auto ready = [&] {
      int r = 0;
      for (auto& w : workers) r += w->ready();
      return r;
    };
    while (ready() < rooms && NowMicros() < setupEnd) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool allReady = ready() == rooms;
    std::this_thread::sleep_for(std::chrono::duration<double>(kWarmupSeconds));
    const int64_t measureStart = NowMicros();
    const int64_t measureEnd = measureStart + static_cast<int64_t>(kMeasureSeconds * 1e6);
    measure = 1;
    for (auto& w : workers) w->StartMeasuring(measureEnd);
    std::this_thread::sleep_for(std::chrono::duration<double>(kMeasureSeconds + 0.3));  // stragglers
    measure = 2;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stopClients = true;
    for (auto& t : threads) t.join();
    stopServer = true;
    serverThread.join();
    if (!allReady) return state.SkipWithError("not every room was set up");

    std::vector<int32_t> lat;
    uint64_t sent = 0;
    for (auto& w : workers) {
      lat.insert(lat.end(), w->latenciesUs.begin(), w->latenciesUs.end());
      sent += w->sent_;
    }
    std::sort(lat.begin(), lat.end());
    const auto pct = [&](double q) { return lat.empty() ? 0.0 : lat[std::min(lat.size() - 1, static_cast<size_t>(q * lat.size()))] / 1000.0; };
    const size_t within = static_cast<size_t>(std::upper_bound(lat.begin(), lat.end(), 20'000) - lat.begin());
    state.counters["rooms"] = rooms;
    state.counters["sent_per_s"] = static_cast<double>(sent) / kMeasureSeconds;
    state.counters["p50_ms"] = pct(0.50);
    state.counters["p99_ms"] = pct(0.99);
    state.counters["within_20ms_pct"] = sent ? 100.0 * static_cast<double>(within) / static_cast<double>(sent) : 0;
    state.counters["delivered_pct"] = sent ? 100.0 * static_cast<double>(lat.size()) / static_cast<double>(sent) : 0;
    state.counters["server_cpu_pct"] = 100.0 * cpuMeasured / kMeasureSeconds;
  }
}
BENCHMARK(BM_LoadRooms)->Arg(250)->Arg(500)->Arg(625)->Arg(750)->Arg(1000)->Arg(1500)->Arg(2000)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

// The room service: a remote call relayed through quorbit-server against the same datagram
// through a bare ENet forwarder. The load the server carries is in bench_cluster.cpp.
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

#include "net/client_session.h"
#include "net/embedded_server.h"
#include "net/enet_support.h"
#include "net/room_server.h"
#include "net/ws_client_transport.h"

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

// `webSocket`: both clients through the server's WebSocket door.
void RelayCall(benchmark::State& state, bool webSocket) {
  net::EmbeddedServer server;
  net::ServerConfig config;
  config.port = 0;
  config.maxClients = kRelayClients;  // ENet walks every peer slot on each service: same count as the forwarder
  config.logLevel = net::LogLevel::Error;
  config.limits.messagesPerSecond = 1e9;  // the benchmark sends as fast as it can
  config.limits.messageBurst = 1e9;
  config.limits.bytesPerSecond = 1e12;
  config.limits.byteBurst = 1e12;
  config.ws.enabled = webSocket;
  config.limits.reservedSlots = 0;  // both connect at once: neither may crowd the other out before its hello
  if (!server.Start(config)) return state.SkipWithError("server did not start");
  CallCounter la, lb;
  net::ClientSession a(la, [](std::string_view) {}), b(lb, [](std::string_view) {});
  if (webSocket)
    for (net::ClientSession* s : {&a, &b}) s->SetTransportFactory([] { return net::MakeWsClientTransport({}); });
  const uint16_t port = webSocket ? server.wsPort() : server.port();
  a.Connect("127.0.0.1", port, "bench", false);
  b.Connect("127.0.0.1", port, "bench", false);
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
void BM_RelayCall(benchmark::State& state) { RelayCall(state, false); }
// The same call through the WebSocket door (TCP on loopback, one WebSocket message each way).
void BM_RelayCallWebSocket(benchmark::State& state) { RelayCall(state, true); }
// The machine's other work only ever adds time: the fastest of several runs is the figure to
// compare, beside the median.
double Fastest(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

// Both relays, run alike.
void RelayRuns(benchmark::internal::Benchmark* b) {
  b->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0)->Repetitions(5);
  b->ComputeStatistics("min", Fastest)->ReportAggregatesOnly(true);
}
BENCHMARK(BM_RelayCall)->Apply(RelayRuns);
BENCHMARK(BM_RelayCallWebSocket)->Apply(RelayRuns);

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
  std::vector<uint8_t> bytes;  // the same datagram the call makes
  if (!net::Encode(net::ClientMessage(SampleCall()), bytes)) return state.SkipWithError("the call does not encode");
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

}  // namespace

#include "load_rooms.h"

#include <enet/enet.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "compact_stream_load.h"
#include "net/enet_support.h"
#include "net/master_server.h"
#include "net/protocol.h"
#include "net/seat_token.h"

namespace benchload {

using net::NowMicros;

namespace {

constexpr int kItems = 102;
constexpr int kTicksPerSecond = 25;
constexpr double kWarmupSeconds = 1.0;

// One tick of state as the client packs it (the compact item stream); the first block
// carries the send time.
std::vector<std::vector<uint8_t>> TickPackets(uint32_t tick, int64_t nowUs) {
  return CompactTickPackets(tick, nowUs, kItems);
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
  uint32_t ticksRead = 0;
  net::Reservation seat;  // through a directory: the seat this peer claims
};

class LoadWorker {
 public:
  LoadWorker(uint16_t port, int rooms, int firstRoom, std::atomic<bool>& stop, net::Directory* directory)
      : port_(port), stop_(stop), directory_(directory), peers_(static_cast<size_t>(rooms) * 2) {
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
      if (p.master) {
        if (directory_ && !Reserve(p, a)) continue;
        Connect(p, a);
      }
    std::mt19937 rng(static_cast<uint32_t>(port_ + peers_.size()));
    ENetEvent ev;
    double cpuStart = 0;
    bool wasMeasuring = false;
    while (!stop_) {
      if (measuring_ != wasMeasuring) {
        wasMeasuring = measuring_;
        if (wasMeasuring) cpuStart = ThreadCpuSeconds();
        else cpuSeconds = ThreadCpuSeconds() - cpuStart;
      }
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
          if (net::Encode(net::ClientMessage(net::Ping{static_cast<uint64_t>(now)}), ping))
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
  double cpuSeconds = 0;  // this generator thread's CPU time in the measured window

 private:
  void Connect(LoadPeer& p, const ENetAddress& a) {
    const auto cookie = CookieFor(a);
    p.peer = cookie ? enet_host_connect(host_, &a, net::kChannelCount, *cookie) : nullptr;
    if (!p.peer) return;
    p.peer->data = &p;
    net::SetPeerTimeout(p.peer, 10000);
  }
  // The server's connect cookie for this host's socket, asked for once per server and again
  // before it could go stale. Asking reads the socket directly (what else comes meanwhile is
  // lost to ENet's retries), so it happens while rooms are set up, not while they are measured.
  std::optional<uint32_t> CookieFor(const ENetAddress& a) {
    constexpr int64_t kFreshUs = 20'000'000;  // a cookie holds at least 30 s
    const int64_t now = NowMicros();
    for (auto& c : cookies_)
      if (c.to.host == a.host && c.to.port == a.port) {
        if (now - c.atUs < kFreshUs) return c.cookie;
        if (const auto fresh = net::FetchConnectCookie(host_, a, 5000)) c = {a, *fresh, now};
        return c.cookie;
      }
    const auto cookie = net::FetchConnectCookie(host_, a, 5000);
    if (cookie) cookies_.push_back({a, *cookie, now});
    return cookie;
  }
  // Takes a seat from the directory, as a master would hand it out, and aims `a` at its host.
  bool Reserve(LoadPeer& p, ENetAddress& a) {
    const auto token = net::NewSeatToken();
    if (!token) return false;
    const net::ReserveResult r =
        p.master ? directory_->CreateAndReserve(p.key, "load", net::CreateRoom{2, true, true, {{p.key, p.key}}, {p.key}}, 2, *token)
                 : directory_->ReserveRandom("load", net::JoinRandom{2, 0, {{p.key, p.key}}}, *token, 0);
    std::string host;
    uint16_t port = 0;
    if (r.status != net::DirectoryStatus::Ok || !net::SplitEndpoint(r.seat.endpoint, host, port)) return false;
    p.seat = r.seat;
    enet_address_set_host_ip(&a, host.c_str());
    a.port = port;
    return true;
  }
  static void Send(LoadPeer& p, const net::ClientMessage& m) {
    std::vector<uint8_t> bytes;
    if (net::Encode(m, bytes)) enet_peer_send(p.peer, net::kChannelReliable, net::MakePacket(bytes, true));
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
      // The partner receipts the ticks it read, every eighth, as the game's reader does.
      if (++p.ticksRead % 8 == 0 && n >= 1 + 1 + 4) {
        const auto m = net::DecodeServerMessage(d, n);
        std::vector<uint8_t> ack;
        if (m && net::Encode(net::ClientMessage(net::StreamAck{std::get<net::StreamEvent>(*m).tick, 0b111u}), ack))
          enet_peer_send(p.peer, net::kChannelPing, net::MakePacket(ack, false));
      }
      if (measuring_) {
        const auto m = net::DecodeServerMessage(d, n);
        if (m)
          (void)net::ForEachStreamEntry(std::get<net::StreamEvent>(*m).entries, std::get<net::StreamEvent>(*m).size,
                                  [&, first = true](const net::StreamEntry& e) mutable {
                                    if (!first) return;
                                    first = false;
                                    int64_t sentUs;
                                    std::memcpy(&sentUs, e.data, sizeof sentUs);
                                    latenciesUs.push_back(static_cast<int32_t>(NowMicros() - sentUs));
                                  });
      }
    } else if (type == net::MsgType::Welcome) {
      if (directory_) Send(p, net::ClaimSeat{p.seat.token, p.seat.roomName});
      else if (p.master) Send(p, net::CreateRoom{2, true, true, {{p.key, p.key}}, {p.key}});
      else Send(p, net::JoinRandom{2, 0, {{p.key, p.key}}});
      p.stage = 2;
    } else if (type == net::MsgType::JoinEnd) {
      p.stage = 3;
      if (p.master) {
        ENetAddress to = a;
        if (!directory_ || Reserve(*p.partner, to)) Connect(*p.partner, to);
        p.nextTickUs = NowMicros() + std::uniform_int_distribution<int>(0, 1'000'000 / kTicksPerSecond)(rng);
      } else {
        ++ready_;
      }
    }
    enet_packet_destroy(ev.packet);
  }

  uint16_t port_;
  std::atomic<bool>& stop_;
  net::Directory* directory_;
  ENetHost* host_ = nullptr;
  std::vector<LoadPeer> peers_;
  struct Cookie {
    ENetAddress to;
    uint32_t cookie;
    int64_t atUs;
  };
  std::vector<Cookie> cookies_;
  std::atomic<int> ready_{0};
  std::atomic<bool> measuring_{false};
  std::atomic<int64_t> measureEndUs_{0};
};

}  // namespace

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

RoomLoadResult RunRoomLoad(const std::vector<uint16_t>& ports, int rooms, int workers,
                           void (*measuring)(bool, void*), void* context, net::Directory* directory) {
  std::atomic<bool> stopClients{false};
  // Each host gets its share of the workers (at least one), each worker a share of its rooms.
  const int hosts = static_cast<int>(ports.size());
  const int perHost = std::max(1, workers / hosts);
  std::vector<std::unique_ptr<LoadWorker>> pool;
  for (int h = 0, first = 0; h < hosts; ++h) {
    const int hostRooms = rooms / hosts + (h < rooms % hosts ? 1 : 0);
    for (int w = 0; w < perHost; ++w) {
      const int n = hostRooms / perHost + (w < hostRooms % perHost ? 1 : 0);
      pool.push_back(std::make_unique<LoadWorker>(ports[h], n, first, stopClients, directory));
      first += n;
    }
  }
  std::vector<std::thread> threads;
  for (auto& w : pool) threads.emplace_back([&w] { w->Run(); });
  const int64_t setupEnd = NowMicros() + 60'000'000;
  auto ready = [&] {
    int r = 0;
    for (auto& w : pool) r += w->ready();
    return r;
  };
  while (ready() < rooms && NowMicros() < setupEnd) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  RoomLoadResult out;
  out.ready = ready() == rooms;
  std::this_thread::sleep_for(std::chrono::duration<double>(kWarmupSeconds));
  const int64_t measureEnd = NowMicros() + static_cast<int64_t>(kMeasureSeconds * 1e6);
  if (measuring) measuring(true, context);
  for (auto& w : pool) w->StartMeasuring(measureEnd);
  std::this_thread::sleep_for(std::chrono::duration<double>(kMeasureSeconds + 0.3));  // stragglers
  if (measuring) measuring(false, context);
  stopClients = true;
  for (auto& t : threads) t.join();

  std::vector<int32_t> lat;
  uint64_t sent = 0;
  for (auto& w : pool) {
    lat.insert(lat.end(), w->latenciesUs.begin(), w->latenciesUs.end());
    sent += w->sent_;
    out.generatorCpuSeconds += w->cpuSeconds;
  }
  std::sort(lat.begin(), lat.end());
  const auto pct = [&](double q) {
    return lat.empty() ? 0.0 : lat[std::min(lat.size() - 1, static_cast<size_t>(q * lat.size()))] / 1000.0;
  };
  const size_t within = static_cast<size_t>(std::upper_bound(lat.begin(), lat.end(), 20'000) - lat.begin());
  out.sentPerSecond = static_cast<double>(sent) / kMeasureSeconds;
  out.p50Ms = pct(0.50);
  out.p99Ms = pct(0.99);
  out.within20MsPct = sent ? 100.0 * static_cast<double>(within) / static_cast<double>(sent) : 0;
  out.deliveredPct = sent ? 100.0 * static_cast<double>(lat.size()) / static_cast<double>(sent) : 0;
  return out;
}

}  // namespace benchload

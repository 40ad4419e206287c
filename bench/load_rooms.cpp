#include "load_rooms.h"

#include <enet/enet.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <queue>
#include <random>
#include <string>
#include <thread>

#include "compact_stream_load.h"
#include "enet_wire.h"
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
// The most rooms one thread carries: two peers each, in one ENet host (4,095 peers at most).
constexpr int kRoomsPerWorker = 2000;
// Rooms one thread sets up at once.
constexpr int kRoomsSettingUp = 200;
// How often a thread streaming on the wire sends and reads.
constexpr int64_t kSlotUs = 250;

// One tick of state as the client packs it (the compact item stream), replayed from a
// recording; the first block carries the send time.
const RecordedStream& Stream() {
  static const RecordedStream stream(kItems);
  return stream;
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
  WireLink link;          // once streaming on the wire directly
  bool gone = false;      // the server let the peer go
};

class LoadWorker {
 public:
  // Peers sit in pairs, master at 2r and partner at 2r + 1. The vector must not be resized
  // afterwards: partner and the ENet peer's data pointer refer to its elements.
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
    // Rooms are set up a few hundred at a time, so thousands of them on one thread finish
    // their handshakes and hellos well within the server's deadlines.
    const int rooms = static_cast<int>(peers_.size() / 2);
    int started = 0;
    std::mt19937 rng(static_cast<uint32_t>(port_ + peers_.size()));
    ENetEvent ev;
    // ENet connects the peers and takes them into their rooms; then they stream on the wire.
    while (!stop_ && !(ready_ == rooms && streaming_)) {
      for (; started < rooms && started - ready_ < kRoomsSettingUp; ++started) {
        LoadPeer& m = peers_[2 * static_cast<size_t>(started)];
        if (!directory_ || Reserve(m, a)) Connect(m, a);
      }
      NoteMeasuring();
      int r = enet_host_service(host_, &ev, 1);
      while (r > 0) {
        Handle(ev, a);
        r = enet_host_check_events(host_, &ev);
      }
      const int64_t now = NowMicros();
      if (measuring_ && now >= measureEndUs_) measuring_ = false;
      // Rooms set up wait with pings alone until every thread's rooms are: then the stream
      // starts on the wire, so no room is set up beside a flowing stream.
      for (auto& p : peers_) {
        if (p.stage != 3) continue;
        if (now >= p.nextPingUs) {
          std::vector<uint8_t> ping;
          if (net::Encode(net::ClientMessage(net::Ping{static_cast<uint64_t>(now)}), ping))
            enet_peer_send(p.peer, net::kChannelPing, net::MakePacket(ping, false));
          p.nextPingUs = now + 1'000'000;
        }
      }
      enet_host_flush(host_);
    }
    if (!stop_) StreamOnTheWire(rng);
  }

  [[nodiscard]] int ready() const { return ready_.load(); }
  // Peers of rooms not set up, by stage (connecting, hello sent, room asked for); read after
  // the thread ended.
  void CountStuck(std::array<int, 3>& stuck) const {
    for (const auto& p : peers_)
      if (p.stage < 3 && (p.peer || p.master)) ++stuck[static_cast<size_t>(p.stage)];
  }
  void StartStreaming() { streaming_ = true; }
  void StartMeasuring(int64_t untilUs) {
    measureEndUs_ = untilUs;
    measuring_ = true;
  }
  std::vector<int32_t> latenciesUs;  // read after the thread ended
  uint64_t sent_ = 0;
  double cpuSeconds = 0;  // this generator thread's CPU time in the measured window
  int setupRetries = 0;   // rooms set up again after the server dropped a peer of theirs

 private:
  void NoteMeasuring() {
    if (measuring_ == wasMeasuring_) return;
    wasMeasuring_ = measuring_;
    if (wasMeasuring_) cpuStart_ = ThreadCpuSeconds();
    else cpuSeconds = ThreadCpuSeconds() - cpuStart_;
  }

  // Every room is set up: from here the peers' ticks, pings, receipts and acknowledgements go
  // straight on the socket in batches, and what comes back is read in batches.
  void StreamOnTheWire(std::mt19937& rng) {
    const int fd = host_->socket;
    std::vector<LoadPeer*> bySlot(host_->peerCount, nullptr);
    // What is due next: a master's tick (kind 0) or a peer's ping (kind 1), soonest first.
    using Due = std::tuple<int64_t, LoadPeer*, int>;
    std::priority_queue<Due, std::vector<Due>, std::greater<>> due;
    for (auto& p : peers_) {
      if (!p.peer || p.stage != 3) continue;
      p.link = LinkOf(*p.peer);
      if (p.link.slot < bySlot.size()) bySlot[p.link.slot] = &p;
      // The masters' ticks spread evenly over a tick's time.
      p.nextTickUs = NowMicros() + std::uniform_int_distribution<int>(0, 1'000'000 / kTicksPerSecond)(rng);
      if (p.master) due.emplace(p.nextTickUs, &p, 0);
      due.emplace(p.nextPingUs, &p, 1);
    }
    SendBatch out(fd);
    ReceiveBatch in;
    std::vector<WireCommand> commands;
    std::vector<uint8_t> message(Stream().largest());
    int64_t slot = NowMicros();
    while (!stop_) {
      NoteMeasuring();
      int64_t now = NowMicros();
      if (measuring_ && now >= measureEndUs_) measuring_ = false;
      while (!due.empty() && std::get<0>(due.top()) <= now) {
        auto [at, p, kind] = due.top();
        due.pop();
        if (p->gone) continue;
        if (kind == 0) {
          const size_t n = Stream().Write(p->tick++, now, message.data());
          out.Queue(WriteUnreliable(p->link, net::kChannelStream, message.data(), n, out.Next()), p->link.to);
          if (measuring_) ++sent_;
          at += 1'000'000 / kTicksPerSecond;
          if (at < now) at = now + 1'000'000 / kTicksPerSecond;  // never catch up in bursts
        } else {
          std::vector<uint8_t> ping;
          if (net::Encode(net::ClientMessage(net::Ping{static_cast<uint64_t>(now)}), ping))
            out.Queue(WriteUnreliable(p->link, net::kChannelPing, ping.data(), ping.size(), out.Next()), p->link.to);
          at = now + 1'000'000;
        }
        due.emplace(at, p, kind);
      }
      out.Flush();
      // Everything that came since the last slot, in as few calls as it takes.
      for (int got = ReceiveBatch::kSize; got == ReceiveBatch::kSize;) {
        got = in.Receive(fd);
        now = NowMicros();
        for (int i = 0; i < got; ++i) {
          uint16_t peerSlot = 0, sentTime = 0;
          const bool whole = ReadDatagram(in.data(i), in.size(i), peerSlot, sentTime, commands);
          LoadPeer* p = peerSlot < bySlot.size() ? bySlot[peerSlot] : nullptr;
          if (!p) continue;
          out.Queue(WriteAcknowledgements(p->link, commands, sentTime, out.Next()), p->link.to);
          if (!whole) continue;
          for (const WireCommand& c : commands) {
            if (c.command == ENET_PROTOCOL_COMMAND_DISCONNECT) p->gone = true;
            if (c.command == ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE && c.channel == net::kChannelStream)
              OnStream(*p, c.data, c.size, now, [&](const std::vector<uint8_t>& ack) {
                out.Queue(WriteUnreliable(p->link, net::kChannelPing, ack.data(), ack.size(), out.Next()), p->link.to);
              });
          }
        }
      }
      out.Flush();
      // The thread works in slots: what falls due or comes in meanwhile waits for the next one,
      // so each system call carries many datagrams. A receipt time is noted up to a slot late.
      slot += kSlotUs;
      if (slot < NowMicros()) slot = NowMicros();
      SleepUntil(slot);
    }
  }

  static void SleepUntil(int64_t us) {
    const timespec at{static_cast<time_t>(us / 1'000'000), static_cast<long>(us % 1'000'000) * 1000};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {}
  }

  // A streamed tick came to the partner `p`: it receipts every eighth, as the game's reader
  // does, and while measuring notes how long the tick took.
  template <class SendAck>
  void OnStream(LoadPeer& p, const uint8_t* d, size_t n, int64_t nowUs, SendAck&& sendAck) {
    if (n == 0 || static_cast<net::MsgType>(d[0]) != net::MsgType::StreamEvent) return;
    const bool receipt = ++p.ticksRead % 8 == 0;
    if (!receipt && !measuring_) return;
    const auto m = net::DecodeServerMessage(d, n);
    if (!m) return;
    const auto& e = std::get<net::StreamEvent>(*m);
    if (receipt) {
      std::vector<uint8_t> ack;
      if (net::Encode(net::ClientMessage(net::StreamAck{e.tick, 0b111u}), ack)) sendAck(ack);
    }
    if (measuring_) NoteLatency(e, nowUs);
  }

  void NoteLatency(const net::StreamEvent& e, int64_t nowUs) {
    (void)net::ForEachStreamEntry(e.entries, e.size, [&, first = true](const net::StreamEntry& entry) mutable {
      if (!first) return;
      first = false;
      int64_t sentUs;
      std::memcpy(&sentUs, entry.data, sizeof sentUs);
      latenciesUs.push_back(static_cast<int32_t>(nowUs - sentUs));
    });
  }

  // The server let `p` go. A room still being set up starts over (a busy machine can miss a
  // handshake deadline); a peer of a room already set up streams no more.
  void Dropped(LoadPeer& p, const ENetAddress& a) {
    p.peer = nullptr;
    LoadPeer& m = p.master ? p : *p.partner;
    if (m.partner->stage == 3) {
      p.stage = 4;
      p.gone = true;
      return;
    }
    StartOver(m, a);
  }

  // The room of master `m` is set up again from the start, under a new name.
  void StartOver(LoadPeer& m, ENetAddress a) {
    LoadPeer& j = *m.partner;
    for (LoadPeer* q : {&m, &j}) {
      if (q->peer) enet_peer_disconnect_now(q->peer, 0);
      q->peer = nullptr;
      q->stage = 0;
    }
    m.key = j.key = m.key + "+";
    ++setupRetries;
    if (!directory_ || Reserve(m, a)) Connect(m, a);
  }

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
    const net::ReserveResult r = p.master ? directory_->CreateAndReserve(
                                                p.key, "load",
                                                net::CreateRoom{2, true, true, {{p.key, p.key}}, {p.key}}, 2, *token)
                                          : directory_->ReserveRandom("load", net::JoinRandom{2, 0, {{p.key, p.key}}},
                                                                      *token, 0);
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
  void Handle(const ENetEvent& ev, const ENetAddress& a) {
    LoadPeer& p = *static_cast<LoadPeer*>(ev.peer->data);
    if (ev.type == ENET_EVENT_TYPE_CONNECT) {
      net::KeepThrottleOpen(ev.peer);
      Send(p, net::Hello{net::kProtocolVersion, "load"});
      p.stage = 1;
      return;
    }
    if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
      Dropped(p, a);
      return;
    }
    if (ev.type != ENET_EVENT_TYPE_RECEIVE) return;
    const uint8_t* d = ev.packet->data;
    const size_t n = ev.packet->dataLength;
    const auto type = static_cast<net::MsgType>(n ? d[0] : 0);
    if (type == net::MsgType::StreamEvent) {
      OnStream(p, d, n, NowMicros(), [&](const std::vector<uint8_t>& ack) {
        enet_peer_send(p.peer, net::kChannelPing, net::MakePacket(ack, false));
      });
    } else if (type == net::MsgType::Welcome) {
      if (directory_) Send(p, net::ClaimSeat{p.seat.token, p.seat.roomName});
      else if (p.master) Send(p, net::CreateRoom{2, true, true, {{p.key, p.key}}, {p.key}});
      else Send(p, net::JoinRandom{2, 0, {{p.key, p.key}}});
      p.stage = 2;
    } else if (p.stage == 2 && (type == net::MsgType::Refused || type == net::MsgType::SeatRefused ||
                                type == net::MsgType::CreateFailed || type == net::MsgType::JoinRandomFailed ||
                                type == net::MsgType::Error)) {
      // The seat went stale or the room could not be had: the room starts over.
      StartOver(p.master ? p : *p.partner, a);
    } else if (type == net::MsgType::JoinEnd) {
      p.stage = 3;
      if (p.master) {
        ENetAddress to = a;
        if (!directory_ || Reserve(*p.partner, to)) Connect(*p.partner, to);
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
  std::atomic<bool> streaming_{false};
  std::atomic<bool> measuring_{false};
  std::atomic<int64_t> measureEndUs_{0};
  bool wasMeasuring_ = false;
  double cpuStart_ = 0;
};

}  // namespace

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

RoomLoadResult RunRoomLoad(const std::vector<uint16_t>& ports, int rooms, int workers, void (*measuring)(bool, void*),
                           void* context, net::Directory* directory) {
  std::atomic<bool> stopClients{false};
  // Each host gets its share of the workers (at least one), each worker a share of its rooms.
  const int hosts = static_cast<int>(ports.size());
  std::vector<std::unique_ptr<LoadWorker>> pool;
  for (int h = 0, first = 0; h < hosts; ++h) {
    const int hostRooms = rooms / hosts + (h < rooms % hosts ? 1 : 0);
    const int perHost = std::max({1, workers / hosts, (hostRooms + kRoomsPerWorker - 1) / kRoomsPerWorker});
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
  out.roomsReady = ready();
  out.ready = out.roomsReady == rooms;
  if (out.ready)
    for (auto& w : pool) w->StartStreaming();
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
    out.setupRetries += w->setupRetries;
    w->CountStuck(out.stuck);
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

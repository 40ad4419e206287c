// The online match's traffic and the room server's cost: two devices in this process play a
// whole match with the built-in player, paced by the wall clock, against a room server on a
// thread of its own. A UDP relay between the clients and the server counts every datagram, so
// the figures are what goes over the wire (ENet's headers included, UDP/IP headers not); over
// the WebSocket door a TCP relay counts the bytes of each connection the same way.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "engine/services.h"
#include "match/game_manager.h"
#include "match/player.h"
#include "roomnet/room_network.h"
#include "net/protocol.h"
#include "net/room_server.h"
#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/network.h"
#include "platform/os.h"
#include "platform/pref_keys.h"
#include "platform/prefs.h"
#include "quorbit/autoplay.h"
#include "scenes/scenes.h"
#include "tcp_meter.h"

namespace pref = quorbit::pref;

namespace {

using Clock = std::chrono::steady_clock;

// The item stream's serialization rate at the game's 0.02 s physics step.
constexpr double kStreamTicksPerSecond = 25.0;

// What an ENet datagram a client sent carries, by the most telling of its commands.
enum class Carries { Stream, Calls, Probes, EnetPing, AcksOnly, Other, Count };

// Walks the commands packed in one ENet datagram, sets a flag for each kind it meets, then picks
// one answer by rank: stream, calls, probes, ping, acks. A datagram holding an ack, a ping and a
// stream message therefore counts as Stream. Reads are bounded by n; a datagram that can't be
// walked counts as Other, whatever was found before that point.
Carries Classify(const uint8_t* d, size_t n) {
  if (n < 2) return Carries::Other;
  const uint16_t peer = static_cast<uint16_t>(d[0] << 8 | d[1]);
  // The header is a 16-bit peer field in network byte order whose top bits are flags, followed by
  // a 16-bit sent time only when its flag is set. The first command so starts at byte 4 or 2.
  size_t at = (peer & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? 4 : 2;
  if (peer & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) return Carries::Other;
  bool stream = false, calls = false, probes = false, ping = false, acks = false, other = false;
  while (at + sizeof(ENetProtocolCommandHeader) <= n) {
    const uint8_t command = d[at] & ENET_PROTOCOL_COMMAND_MASK;
    const uint8_t channel = d[at + 1];
    size_t size = enet_protocol_command_size(command);
    // A size of 0 would leave `at` where it is and the loop would never end. The second test
    // guarantees that the length fields read below lie inside the datagram.
    if (size == 0 || at + size > n) return Carries::Other;
    const auto length = [&](size_t offset) { return static_cast<size_t>(d[at + offset] << 8 | d[at + offset + 1]); };
    switch (command) {
      case ENET_PROTOCOL_COMMAND_ACKNOWLEDGE: acks = true; break;
      case ENET_PROTOCOL_COMMAND_PING: ping = true; break;
      // The table gives only the fixed part of a command; the payload length sits at offset 4 here
      // and at offset 6 in the other send commands. A reliable message of 10 bytes takes 6 + 10 =
      // 16 bytes. The fall-through shares the channel test, and the check below keeps a second
      // length from being added.
      case ENET_PROTOCOL_COMMAND_SEND_RELIABLE: size += length(4); [[fallthrough]];
      case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
      case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
      case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
      case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT:
        if (command != ENET_PROTOCOL_COMMAND_SEND_RELIABLE) size += length(6);
        if (channel == net::kChannelStream) stream = true;
        else if (channel == net::kChannelPing) probes = true;
        else calls = true;
        break;
      default: other = true;
    }
    at += size;
  }
  if (stream) return Carries::Stream;
  if (calls) return Carries::Calls;
  if (probes) return Carries::Probes;
  if (ping) return Carries::EnetPing;
  // Acks beside a command from the default branch, such as a connect or a disconnect, are not
  // plain acknowledgement traffic and fall to Other.
  if (acks && !other) return Carries::AcksOnly;
  return Carries::Other;
}

// Relays UDP between clients and one server and counts the bytes of each client both ways.
class UdpMeter {
 public:
  // `up` and `down` must stay the first two fields: the TCP figures are turned into this type by
  // position. Each upward datagram adds one to exactly one slot of upCarrying, so the slots add up
  // to datagramsUp.
  struct Counts {
    uint64_t up = 0, down = 0, datagramsUp = 0, datagramsDown = 0;
    uint64_t upCarrying[static_cast<size_t>(Carries::Count)] = {};
  };

  // The listening socket is bound before the thread starts, so port() can be asked as soon as the
  // constructor returns.
  explicit UdpMeter(uint16_t serverPort) {
    server_.sin_family = AF_INET;
    server_.sin_port = htons(serverPort);
    server_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    listen_ = Bound();
    thread_ = std::thread([this] { Run(); });
  }
  ~UdpMeter() {
    // Join first, close after: the relay thread polls and reads these sockets until it sees the
    // flag, which takes it about 5 ms when nothing arrives.
    stop_ = true;
    thread_.join();
    for (auto& c : clients_) ::close(c.upstream);
    ::close(listen_);
  }
  // The socket was bound to port 0, so only the system knows the number it picked.
  [[nodiscard]] uint16_t port() const {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
  }
  /// Counts per client, in the order the clients first sent something.
  [[nodiscard]] std::vector<Counts> counts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Counts> out;
    for (const auto& c : clients_) out.push_back(c.counts);
    return out;
  }

 private:
  // Each client has its own socket towards the server. The server so sees a separate source port
  // per client, and the socket a reply arrives on tells whose reply it is.
  struct Client {
    sockaddr_in address{};
    int upstream = -1;
    Counts counts;
  };
  static int Bound() {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return s;
  }
  void Run() {
    // Larger than any UDP payload over IPv4 (65,507 bytes), so no datagram is cut short and the
    // byte counts are whole.
    std::vector<uint8_t> buffer(65536);
    while (!stop_) {
      // Rebuilt on each pass because clients join while the relay runs. Slot 0 is the listening
      // socket and slot i belongs to clients_[i - 1]; the second loop below relies on this.
      std::vector<pollfd> fds{{listen_, POLLIN, 0}};
      {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& c : clients_) fds.push_back({c.upstream, POLLIN, 0});
      }
      // The timeout bounds how long a stop request can go unnoticed; on a timeout the loop just
      // goes round again.
      if (::poll(fds.data(), fds.size(), 5) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(listen_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n > 0) {
          std::lock_guard<std::mutex> lock(mutex_);
          Client* client = nullptr;
          // Both devices send from the loopback address, so in practice the port is what tells
          // them apart.
          for (auto& c : clients_)
            if (c.address.sin_port == from.sin_port && c.address.sin_addr.s_addr == from.sin_addr.s_addr) client = &c;
          if (!client) {
            clients_.push_back({from, Bound(), {}});
            // Taken after the push_back, which may move the whole vector. The pointer is used only
            // within this locked block.
            client = &clients_.back();
          }
          client->counts.up += static_cast<uint64_t>(n);
          ++client->counts.datagramsUp;
          ++client->counts.upCarrying[static_cast<size_t>(Classify(buffer.data(), static_cast<size_t>(n)))];
          ::sendto(client->upstream, buffer.data(), static_cast<size_t>(n), 0,
                   reinterpret_cast<const sockaddr*>(&server_), sizeof server_);
        }
      }
      // A client added just above has no slot in fds yet; its replies wait in its socket until the
      // next pass. Since clients are never removed, i - 1 still names the right one.
      for (size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        const ssize_t n = ::recv(fds[i].fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        // The reply leaves through the listening socket, so the client sees it come from the
        // address it sent to.
        Client& c = clients_[i - 1];
        c.counts.down += static_cast<uint64_t>(n);
        ++c.counts.datagramsDown;
        ::sendto(listen_, buffer.data(), static_cast<size_t>(n), 0, reinterpret_cast<const sockaddr*>(&c.address),
                 sizeof c.address);
      }
    }
  }

  sockaddr_in server_{};
  int listen_ = -1;
  std::atomic<bool> stop_{false};
  // Guards clients_ and the counts inside it, which the relay thread updates while the benchmark
  // thread copies them; mutable so that the const counts() can lock it.
  mutable std::mutex mutex_;
  std::vector<Client> clients_;  // only appended to; the relay thread reads it under the lock
  std::thread thread_;
};

// The room server on a thread of its own, with that thread's CPU time.
class ServerThread {
 public:
  explicit ServerThread(bool webSocket = false) : server_(Config(webSocket), [](net::LogLevel, std::string_view) {}) {
    // Start() runs here, on the caller's thread, and only Run() goes to the new one, so started()
    // has its answer once the constructor returns.
    startedAt_ = Clock::now();
    started_ = server_.Start();
    thread_ = std::thread([this] {
      timespec a{}, b{};
      // This clock belongs to the calling thread, so both readings have to be taken inside it. The
      // nanosecond difference may be negative and still adds up: from 1.9 s to 2.1 s gives 1 - 0.8
      // = 0.2 s.
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
      server_.Run(stop_);
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
      cpuSeconds_ = static_cast<double>(b.tv_sec - a.tv_sec) + 1e-9 * static_cast<double>(b.tv_nsec - a.tv_nsec);
    });
  }
  /// Stops the server; returns its thread's CPU time as a share of the time it ran.
  double Stop() {
    // Runs twice when the caller stops the server itself, since the destructor calls it too;
    // joinable() makes the second join a no-op. The wall time includes starting and shutting down.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    const double wall = std::chrono::duration<double>(Clock::now() - startedAt_).count();
    return wall > 0 ? cpuSeconds_ / wall : 0.0;
  }
  ~ServerThread() { Stop(); }
  [[nodiscard]] bool started() const { return started_; }
  [[nodiscard]] uint16_t port() const { return server_.port(); }
  [[nodiscard]] uint16_t wsPort() const { return server_.wsPort(); }

 private:
  static net::ServerConfig Config(bool webSocket) {
    net::ServerConfig c;
    c.port = 0;
    c.ws.enabled = webSocket;
    c.ws.port = 0;
    c.logLevel = net::LogLevel::Error;
    return c;
  }
  Clock::time_point startedAt_;
  net::RoomServer server_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  // Needs no atomic: the server thread writes it just before ending, and Stop() reads it after the
  // join.
  double cpuSeconds_ = 0;
  bool started_ = false;
};

// The engine is owned, which makes a Device move-only. `player` points at a component living in
// that engine and must not outlive it.
struct Device {
  std::unique_ptr<rt::Engine> engine;
  quorbit::app::AutoPlayer* player = nullptr;
};

// `port` is the relay's, not the server's, so that all traffic passes the counters. The engine is
// made current before the scenes are registered and loaded, and the prefs are set before the load
// so that the scene starts with them.
Device MakeDevice(uint16_t port, bool webSocket) {
  net::RoomNetworkSettings settings;
  settings.serverHost = "127.0.0.1";
  settings.serverPort = port;
  settings.webSocket = webSocket;
  rt::Engine::Services services;
  services.prefs = rt::MakeMemoryPrefs();
  services.network = net::MakeRoomNetwork(settings);
  Device d;
  d.engine = std::make_unique<rt::Engine>(std::move(services));
  d.engine->SetLogToStderr(false);
  d.engine->MakeCurrent();
  quorbit::scenes::RegisterAll(*d.engine);
  rt::Prefs& prefs = d.engine->prefs();
  prefs.Set(pref::kHint, 10);
  prefs.Set(pref::kElo, 1000);
  d.engine->LoadSceneNow("GameplayOnline");
  rt::GameObject& helpers = d.engine->CreateObject("Bench");
  d.player = &helpers.AddComponent<quorbit::app::AutoPlayer>();
  // Keeps the built-in player alive across scene changes.
  d.engine->DontDestroyOnLoad(helpers);
  return d;
}

net::StreamTickWriter::Stats StreamStatsOf(Device& d) {
  // Any other network class gives empty statistics instead of a null dereference.
  auto* network = dynamic_cast<net::RoomNetwork*>(&d.engine->network());
  return network ? network->streamWriter().stats() : net::StreamTickWriter::Stats{};
}

quorbit::StatusGame StatusOf(Device& d) {
  // Two engines share this process, so the device's own is made current before the static Instance
  // is read. Without a manager the answer is Nothing, which counts as neither playing nor ended.
  d.engine->MakeCurrent();
  const quorbit::GameManager* gm = quorbit::GameManager::Instance.get();
  return gm ? gm->statusGame : quorbit::StatusGame::Nothing;
}

// One autoplayed match over either door; the figures go into the benchmark's counters (the
// datagram counters on the UDP door only).
void MatchTraffic(benchmark::State& state, bool webSocket) {
  for (auto _ : state) {
    // Declared before the relays and devices, so on an early return it is destroyed last.
    ServerThread server(webSocket);
    if (!server.started()) {
      state.SkipWithError("the room server did not start");
      return;
    }
    std::optional<UdpMeter> udp;
    std::optional<benchmeter::TcpMeter> tcp;
    if (webSocket) tcp.emplace(server.wsPort());
    else udp.emplace(server.port());
    const uint16_t meterPort = webSocket ? tcp->port() : udp->port();
    // Gives both relays one shape for the code below. Exactly one of the two is filled; on the TCP
    // side the datagram counts stay 0.
    struct Meter {
      std::optional<UdpMeter>& udp;
      std::optional<benchmeter::TcpMeter>& tcp;
      std::vector<UdpMeter::Counts> counts() const {
        if (udp) return udp->counts();
        std::vector<UdpMeter::Counts> out;
        for (const auto& c : tcp->counts()) out.push_back(UdpMeter::Counts{c.up, c.down});
        return out;
      }
    } meter{udp, tcp};
    std::vector<Device> devices;
    devices.push_back(MakeDevice(meterPort, webSocket));
    constexpr float kFrame = 1.0f / 60.0f;
    const auto frame = std::chrono::microseconds(16667);
    auto next = Clock::now();
    // Deadlines advance by a fixed amount from the previous deadline, not from now. After a slow
    // frame the next ones run without sleeping until they have caught up, so the match keeps pace
    // with the wall clock. Both engines step in turn on this thread.
    const auto step = [&](size_t upTo) {
      std::this_thread::sleep_until(next);
      next += frame;
      for (size_t i = 0; i < upTo && i < devices.size(); ++i) devices[i].engine->Step(kFrame);
    };
    // The first device makes the room and pours; the second arrives a moment later.
    for (int i = 0; i < 90; ++i) step(1);
    // Arriving 90 frames (1.5 s) later also puts this device second in the relay's list, so index
    // 0 is the master in all figures below.
    devices.push_back(MakeDevice(meterPort, webSocket));

    // A default time point means "not yet"; both tests after the loop and inside it rely on that.
    Clock::time_point playingSince{}, endedAt{};
    std::vector<UdpMeter::Counts> atStart, peakWindowStart;
    net::StreamTickWriter::Stats streamAtStart;
    std::vector<double> peakUp(2, 0), peakDown(2, 0);
    auto windowStart = Clock::now();
    // Ends a match that gets stuck: endedAt then stays unset and the run is reported as an error.
    const auto limit = Clock::now() + std::chrono::seconds(400);
    while (Clock::now() < limit) {
      step(2);
      const bool playing = StatusOf(devices[0]) == quorbit::StatusGame::Playing &&
                           StatusOf(devices[1]) == quorbit::StatusGame::Playing;
      const bool ended = StatusOf(devices[0]) == quorbit::StatusGame::End &&
                         StatusOf(devices[1]) == quorbit::StatusGame::End;
      // Happens once, on the first frame where both devices play. Connecting and pouring are so
      // left out of the averages and peaks.
      if (playing && playingSince == Clock::time_point{}) {
        playingSince = Clock::now();
        atStart = meter.counts();
        streamAtStart = StreamStatsOf(devices[0]);
        peakWindowStart = atStart;
        windowStart = playingSince;
      }
      // A window closes on the first frame after a full second and is divided by its true length:
      // 12,240 bytes in 1.02 s make 12,000 bytes per second. The unfinished window at the match's
      // end is not counted in the peaks.
      if (playingSince != Clock::time_point{} && Clock::now() - windowStart >= std::chrono::seconds(1)) {
        const auto now = meter.counts();
        const double seconds = std::chrono::duration<double>(Clock::now() - windowStart).count();
        for (size_t i = 0; i < 2 && i < now.size(); ++i) {
          peakUp[i] = std::max(peakUp[i], static_cast<double>(now[i].up - peakWindowStart[i].up) / seconds);
          peakDown[i] = std::max(peakDown[i], static_cast<double>(now[i].down - peakWindowStart[i].down) / seconds);
        }
        peakWindowStart = now;
        windowStart = Clock::now();
      }
      if (ended) {
        endedAt = Clock::now();
        break;
      }
    }
    // Everything is read before the devices are cleared: leaving the room would add traffic, and
    // the stream statistics and scores live in the engines.
    const auto atEnd = meter.counts();
    const net::StreamTickWriter::Stats streamAtEnd = StreamStatsOf(devices[0]);
    int32_t scores[2] = {0, 0};
    devices[0].engine->MakeCurrent();
    if (const quorbit::GameManager* gm = quorbit::GameManager::Instance.get()) {
      scores[0] = gm->player1->score;
      scores[1] = gm->player2->score;
    }
    devices.clear();
    const double cpuShare = server.Stop();
    // The second test covers a match never seen playing on both devices, where there is no
    // baseline to subtract.
    if (endedAt == Clock::time_point{} || atStart.size() < 2) {
      state.SkipWithError("the match did not end");
      return;
    }
    const double seconds = std::chrono::duration<double>(endedAt - playingSince).count();
    const char* names[2] = {"master", "other"};
    for (size_t i = 0; i < 2; ++i) {
      const std::string n = names[i];
      // The growth since play began, with 1,024 bytes to the KB: 1,228,800 bytes in 120 s make 10.
      state.counters[n + "_up_KBps"] = static_cast<double>(atEnd[i].up - atStart[i].up) / seconds / 1024.0;
      state.counters[n + "_down_KBps"] = static_cast<double>(atEnd[i].down - atStart[i].down) / seconds / 1024.0;
      state.counters[n + "_peak_up_KBps"] = peakUp[i] / 1024.0;
      state.counters[n + "_peak_down_KBps"] = peakDown[i] / 1024.0;
      if (webSocket) continue;
      // Per serialization tick of the match (25 a second): every datagram, whatever it carries.
      const double ticks = seconds * kStreamTicksPerSecond;
      state.counters[n + "_up_datagrams_per_tick"] = static_cast<double>(atEnd[i].datagramsUp - atStart[i].datagramsUp) /
                                                     ticks;
      state.counters[n + "_down_datagrams_per_tick"] = static_cast<double>(atEnd[i].datagramsDown -
                                                                           atStart[i].datagramsDown) /
                                                       ticks;
    }
    // What the master's datagrams carried, per tick: one with the stream may carry calls,
    // probes and acks as well; "calls" carried no stream, and so on down.
    const char* carrying[] = {"stream", "calls", "probes", "enet_ping", "acks_only", "other"};
    // The names above must follow the order of Carries, which indexes them. The six figures add up
    // to master_up_datagrams_per_tick.
    for (size_t k = 0; k < static_cast<size_t>(Carries::Count) && !webSocket; ++k)
      state.counters[std::string("master_up_dgrams_") + carrying[k]] = static_cast<double>(atEnd[0].upCarrying[k] -
                                                                                           atStart[0].upCarrying[k]) /
                                                                       (seconds * kStreamTicksPerSecond);
    // The master's item stream alone: its messages (one datagram each) and the blocks that
    // waited for a later tick.
    const double ticks = seconds * kStreamTicksPerSecond;
    state.counters["master_stream_messages_per_tick"] = static_cast<double>(streamAtEnd.messages -
                                                                            streamAtStart.messages) /
                                                        ticks;
    state.counters["master_stream_KBps"] = static_cast<double>(streamAtEnd.bytes - streamAtStart.bytes) / seconds /
                                           1024.0;
    // The share is of blocks sent and deferred together: 950 sent and 50 deferred give 5 percent.
    // With no blocks at all it is 0, which avoids dividing by zero.
    const uint64_t blocks = (streamAtEnd.blocksSent - streamAtStart.blocksSent) +
                            (streamAtEnd.blocksDeferred - streamAtStart.blocksDeferred);
    state.counters["master_stream_deferred_pct"] = blocks ? 100.0 *
                                                                static_cast<double>(streamAtEnd.blocksDeferred -
                                                                                    streamAtStart.blocksDeferred) /
                                                                static_cast<double>(blocks)
                                                          : 0.0;
    state.counters["match_s"] = seconds;
    state.counters["score1"] = scores[0];
    state.counters["score2"] = scores[1];
    // Unlike the traffic figures, this covers the server's whole run, the wait before play
    // included.
    state.counters["server_cpu_pct_per_room"] = 100.0 * cpuShare;
  }
}
void BM_OnlineMatchTraffic(benchmark::State& state) { MatchTraffic(state, false); }
// The same match with both devices on the WebSocket door (everything reliable and in order on
// one TCP stream).
void BM_OnlineMatchTrafficWebSocket(benchmark::State& state) { MatchTraffic(state, true); }
// One iteration is a whole match. Real time is reported because this thread mostly sleeps between
// frames, so its CPU time would say little about the match's length.
BENCHMARK(BM_OnlineMatchTraffic)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_OnlineMatchTrafficWebSocket)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

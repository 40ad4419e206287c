/*
 * Takes pairs of WebSocket clients through reservation, connection, hello, seat claim and room
 * entry, then streams from each master to its partner and times what arrives. Each worker thread
 * owns its peers, their sockets and one io_context, so the callbacks and the send loop share a
 * thread and need no lock. A master goes in first; its JoinEnd starts the partner, whose own
 * JoinEnd counts the room as ready. The controlling thread steers running workers through atomics
 * and reads their plain totals after joining the threads.
 */
#include "load_rooms_ws.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <string>

#include "compact_stream_load.h"
#include "load_rooms.h"
#include "net/clock.h"
#include "net/master_server.h"
#include "net/protocol.h"
#include "net/seat_token.h"
#include "net/wire.h"

namespace benchload {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using net::NowMicros;

constexpr int kItems = 102;
constexpr int kTicksPerSecond = 25;

struct Peer {
  explicit Peer(asio::io_context& io) : ws(io) {}
  websocket::stream<beast::tcp_stream> ws;
  beast::flat_buffer in;
  std::deque<std::vector<uint8_t>> out;  // one async write at a time on a stream
  bool writing = false;
  bool master = false;
  int stage = 0;  // 0 connecting, 1 hello sent, 2 seat claimed, 3 in the room
  std::string key;
  // Non-owning: both peers live in the worker's peers_ until it is destroyed.
  Peer* partner = nullptr;
  tcp::endpoint door;
  int64_t nextTickUs = 0;
  int64_t nextPingUs = 0;
  uint32_t tick = 1;
  uint32_t ticksRead = 0;
  // Filled by Reserve and held until Welcome, when its token and room name are claimed.
  net::Reservation seat;
};

}  // namespace

class WsRoomLoad::Worker {
 public:
  Worker(int rooms, int firstRoom, net::Directory& directory, std::atomic<bool>& stop)
      : directory_(directory), stop_(stop), rng_(static_cast<uint32_t>(firstRoom + 7)) {
    for (int r = 0; r < rooms; ++r) {
      auto m = std::make_unique<Peer>(io_);
      auto j = std::make_unique<Peer>(io_);
      m->master = true;
      // The key is the room's name and its matching property. Counting from firstRoom keeps it
      // unique across workers: with firstRoom 50, r = 2 gives "load-ws-52".
      m->key = j->key = "load-ws-" + std::to_string(firstRoom + r);
      m->partner = j.get();
      j->partner = m.get();
      peers_.push_back(std::move(m));
      peers_.push_back(std::move(j));
    }
  }

  void Run() {
    for (auto& p : peers_)
      if (p->master && Reserve(*p)) Connect(*p);
    double cpuStart = 0;
    bool wasMeasuring = false;
    while (!stop_) {
      // Runs socket callbacks for up to a millisecond, which also paces the checks for due ticks
      // below.
      io_.run_for(std::chrono::milliseconds(1));
      // The CPU clock is per thread, so the window's edges are noticed and read here rather than
      // in Measure.
      if (measuring_ != wasMeasuring) {
        wasMeasuring = measuring_;
        if (wasMeasuring) cpuStart = ThreadCpuSeconds();
        else cpuSeconds = ThreadCpuSeconds() - cpuStart;
      }
      const int64_t now = NowMicros();
      for (auto& owned : peers_) {
        Peer& p = *owned;
        if (p.stage != 3) continue;
        // A master holds its stream until the partner is in the room, since earlier ticks would
        // have no reader.
        if (p.master && p.partner->stage == 3 && now >= p.nextTickUs) {
          for (auto& bytes : CompactTickPackets(p.tick++, now, kItems)) {
            Queue(p, std::move(bytes));
            if (measuring_) ++sent;
          }
          // Stepping from the due time, not from now, stops small delays adding up. A tick due at
          // 1,000,000 but sent at 1,003,000 is followed by one at 1,040,000; sent at 1,050,000,
          // the next moves to 1,090,000.
          p.nextTickUs += 1'000'000 / kTicksPerSecond;
          if (p.nextTickUs < now) p.nextTickUs = now + 1'000'000 / kTicksPerSecond;  // never catch up in bursts
        }
        if (now >= p.nextPingUs) {
          Send(p, net::Ping{static_cast<uint64_t>(now)});
          p.nextPingUs = now + 1'000'000;
        }
      }
    }
    // Without the guard the context can run out of work. Closing the sockets aborts pending
    // operations, whose handlers hold references to peers and so must run before those are
    // destroyed.
    guard_.reset();
    for (auto& p : peers_) {
      beast::error_code ignored;
      beast::get_lowest_layer(p->ws).socket().close(ignored);
    }
    io_.restart();
    io_.poll();  // the aborted operations finish while their peers are still here
  }

  void Measure(bool on) { measuring_ = on; }
  [[nodiscard]] int ready() const { return ready_.load(); }

  std::vector<int32_t> latenciesUs;  // read after the thread ended
  uint64_t sent = 0;
  double cpuSeconds = 0;

 private:
  // The master creates a room carrying its key as a property; the partner asks for a random room
  // with the same property, so it can only match its own master's. False means no usable seat,
  // including a host that gives no WebSocket port.
  bool Reserve(Peer& p) {
    const auto token = net::NewSeatToken();
    if (!token) return false;
    const net::ReserveResult r = p.master ? directory_.CreateAndReserve(
                                                p.key, "load", net::CreateRoom{2, true, true, {{p.key, p.key}}, {p.key}},
                                                2, *token, true)
                                          : directory_.ReserveRandom("load", net::JoinRandom{2, 0, {{p.key, p.key}}},
                                                                     *token, 0, true);
    std::string host;
    uint16_t port = 0, wsPort = 0;
    if (r.status != net::DirectoryStatus::Ok || !net::SplitEndpoint(r.seat.endpoint, host, port, wsPort) || wsPort == 0)
      return false;
    beast::error_code ec;
    p.door = tcp::endpoint(asio::ip::make_address(host, ec), wsPort);
    p.seat = r.seat;
    return !ec;
  }

  void Connect(Peer& p) {
    beast::get_lowest_layer(p.ws).socket().async_connect(p.door, [this, &p](const beast::error_code& ec) {
      if (ec) return;
      beast::error_code ignored;
      // Small messages go out at once; waiting to be merged would show up as latency.
      beast::get_lowest_layer(p.ws).socket().set_option(tcp::no_delay(true), ignored);
      p.ws.binary(true);
      p.ws.async_handshake("127.0.0.1", "/", [this, &p](const beast::error_code& e) {
        if (e) return;
        // The hello is queued before the first read is posted. From there Read re-arms itself, so
        // it is called only once per connection.
        Send(p, net::Hello{net::kProtocolVersion, "load"});
        p.stage = 1;
        Read(p);
      });
    });
  }

  void Send(Peer& p, const net::ClientMessage& m) {
    std::vector<uint8_t> bytes;
    if (net::Encode(m, bytes)) Queue(p, std::move(bytes));
  }
  void Queue(Peer& p, std::vector<uint8_t> bytes) {
    p.out.push_back(std::move(bytes));
    if (!p.writing) Write(p);
  }
  void Write(Peer& p) {
    p.writing = true;
    // The buffer points into the front vector, which must stay queued until the handler pops it.
    // Pushing to the back of a deque does not move it.
    p.ws.async_write(asio::buffer(p.out.front()), [this, &p](const beast::error_code& ec, size_t) {
      p.out.pop_front();
      p.writing = false;
      if (!ec && !p.out.empty()) Write(p);
    });
  }

  void Read(Peer& p) {
    p.ws.async_read(p.in, [this, &p](const beast::error_code& ec, size_t) {
      if (ec) return;
      const auto data = p.in.data();
      Handle(p, static_cast<const uint8_t*>(data.data()), data.size());
      // Handle reads straight from this buffer, so it is emptied only afterwards; bytes left in
      // would precede the next message.
      p.in.consume(p.in.size());
      Read(p);
    });
  }

  void Handle(Peer& p, const uint8_t* d, size_t n) {
    const auto type = static_cast<net::MsgType>(n ? d[0] : 0);
    if (type == net::MsgType::StreamEvent) {
      const auto m = net::DecodeServerMessage(d, n);
      if (!m) return;
      const auto& stream = std::get<net::StreamEvent>(*m);
      // The partner receipts the ticks it read, every eighth, as the game's reader does.
      if (++p.ticksRead % 8 == 0) Send(p, net::StreamAck{stream.tick, 0b111u});
      // Receipts above go on outside the window, so the server's load is the same before and
      // during it; only the samples stop here.
      if (!measuring_) return;
      (void)net::ForEachStreamEntry(stream.entries, stream.size, [&, first = true](const net::StreamEntry& e) mutable {
        // One sample per stream event, to match `sent`, which counts packets. The first entry's
        // data begins with the send time, comparable because both peers read the same process's
        // clock.
        if (!first) return;
        first = false;
        int64_t sentUs;
        std::memcpy(&sentUs, e.data, sizeof sentUs);
        latenciesUs.push_back(static_cast<int32_t>(NowMicros() - sentUs));
      });
    } else if (type == net::MsgType::Welcome) {
      Send(p, net::ClaimSeat{p.seat.token, p.seat.roomName});
      p.stage = 2;
    } else if (type == net::MsgType::JoinEnd) {
      p.stage = 3;
      if (p.master) {
        if (Reserve(*p.partner)) Connect(*p.partner);
        // A random offset within one 40 ms period keeps the masters from all sending at the same
        // moment.
        p.nextTickUs = NowMicros() + std::uniform_int_distribution<int>(0, 1'000'000 / kTicksPerSecond)(rng_);
      } else {
        ++ready_;
      }
    }
  }

  // Declared before peers_ so that it is destroyed after them: their sockets need a living
  // context.
  asio::io_context io_{1};
  asio::executor_work_guard<asio::io_context::executor_type> guard_ = asio::make_work_guard(io_);
  net::Directory& directory_;
  std::atomic<bool>& stop_;
  std::mt19937 rng_;
  std::vector<std::unique_ptr<Peer>> peers_;
  std::atomic<int> ready_{0};
  std::atomic<bool> measuring_{false};
};

WsRoomLoad::WsRoomLoad(int rooms, int workers, net::Directory& directory) {
  workers = std::max(1, workers);
  for (int w = 0, first = 0; w < workers; ++w) {
    // The first rooms % workers workers take one extra: 10 rooms over 4 workers give 3, 3, 2, 2,
    // starting at rooms 0, 3, 6 and 8.
    const int n = rooms / workers + (w < rooms % workers ? 1 : 0);
    workers_.push_back(std::make_unique<Worker>(n, first, directory, stop_));
    first += n;
  }
  // Each thread refers to an element of workers_, so the vector must be complete before the first
  // starts and must not grow later.
  for (auto& w : workers_) threads_.emplace_back([&w] { w->Run(); });
}

WsRoomLoad::~WsRoomLoad() {
  stop_ = true;
  for (auto& t : threads_)
    if (t.joinable()) t.join();
}

int WsRoomLoad::ready() const {
  int r = 0;
  for (const auto& w : workers_) r += w->ready();
  return r;
}

void WsRoomLoad::Measure(bool on) {
  for (auto& w : workers_) w->Measure(on);
}

WsRoomLoad::Result WsRoomLoad::Finish(double windowSeconds) {
  stop_ = true;
  // The join makes the workers' unsynchronised totals readable. The destructor's joinable check
  // then finds nothing left to join.
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  std::vector<int32_t> lat;
  uint64_t sent = 0;
  Result out;
  for (auto& w : workers_) {
    lat.insert(lat.end(), w->latenciesUs.begin(), w->latenciesUs.end());
    sent += w->sent;
    out.generatorCpuSeconds += w->cpuSeconds;
  }
  std::sort(lat.begin(), lat.end());
  const auto pct = [&](double q) {
    // Microseconds in, milliseconds out: 200 samples at q = 0.50 pick index 100. The min keeps q
    // near 1 inside the array.
    return lat.empty() ? 0.0 : lat[std::min(lat.size() - 1, static_cast<size_t>(q * lat.size()))] / 1000.0;
  };
  // Counts samples up to and including 20,000 µs.
  const size_t within = static_cast<size_t>(std::upper_bound(lat.begin(), lat.end(), 20'000) - lat.begin());
  out.sentPerSecond = static_cast<double>(sent) / windowSeconds;
  out.p50Ms = pct(0.50);
  out.p99Ms = pct(0.99);
  // Divides by packets sent, so lost ones count as late: 1000 sent, 990 delivered and 980 in time
  // give 98%.
  out.within20MsPct = sent ? 100.0 * static_cast<double>(within) / static_cast<double>(sent) : 0;
  out.deliveredPct = sent ? 100.0 * static_cast<double>(lat.size()) / static_cast<double>(sent) : 0;
  return out;
}

}  // namespace benchload

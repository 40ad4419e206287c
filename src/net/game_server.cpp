/*
 * Runs several room servers, each polled by its own thread, and one worker thread that does the
 * directory calls for them all. A host's claims and room changes go through its HostLink into the
 * shared job queue; the worker carries them out in order and leaves claim answers in that link,
 * where the host collects them. Heartbeats run on the same worker, apart from the first, which
 * Start sends before any thread exists. Stopping joins the host threads first and the worker last,
 * so the worker still sees what the hosts queue on their way out.
 */
#include "net/game_server.h"

#include <chrono>
#include <map>
#include <variant>

#include "net/clock.h"
#include "net/master_server.h"

namespace net {

// --- one host and its link to the directory ---------------------------------------------------

class GameServer::HostLink : public SeatBroker {
 public:
  // The link hands its own address to the server it owns, and jobs and threads keep that pointer
  // too, so it must stay where it is; links_ therefore holds it by unique_ptr.
  HostLink(GameServer& owner, ServerConfig config, ServerLogSink log)
      : owner_(owner), server(std::move(config), std::move(log)) {
    server.SetSeatBroker(this);
  }

  void Claim(uint64_t ticket, const ClaimSeat& claim, const std::string& appVersion) override;
  std::vector<Answer> TakeAnswers() override {
    std::vector<Answer> out;
    // The flag spares the host the mutex when nothing waits. It is set and cleared under the lock
    // together with the list, so an answer pushed just after this test is found by the next call.
    if (!hasAnswers.load(std::memory_order_acquire)) return out;
    std::lock_guard<std::mutex> lock(answersMutex);
    out.swap(answers);
    hasAnswers = false;
    return out;
  }
  void RoomChanged(const RoomRecord& room) override;
  void RoomClosed(const std::string& name) override;
  [[nodiscard]] bool draining() const override { return owner_.draining_.load(); }

  void PushAnswer(Answer a) {
    std::lock_guard<std::mutex> lock(answersMutex);
    answers.push_back(std::move(a));
    hasAnswers = true;
  }
  // The polling thread publishes its counters here now and then.
  void Publish(const RoomServer::Stats& s) {
    std::lock_guard<std::mutex> lock(statsMutex);
    stats = s;
    // These two counters are kept a second time as atomics so that Heartbeat and rooms() can read
    // them without the stats lock.
    rooms = s.rooms;
    clients = s.clients;
  }
  RoomServer::Stats Snapshot() const {
    std::lock_guard<std::mutex> lock(statsMutex);
    return stats;
  }

  GameServer& owner_;
  RoomServer server;
  std::string endpoint;
  std::mutex answersMutex;
  std::vector<Answer> answers;
  std::atomic<bool> hasAnswers{false};
  mutable std::mutex statsMutex;
  RoomServer::Stats stats;
  std::atomic<size_t> rooms{0};
  std::atomic<size_t> clients{0};
};

// One piece of work for the worker thread. A claim keeps a raw link pointer, which is valid
// because the worker is joined before links_ is destroyed; the room jobs carry copies instead.
struct GameServer::Job {
  struct ClaimJob {
    HostLink* link;
    uint64_t ticket;
    ClaimSeat claim;
    std::string appVersion;
  };
  struct RoomJob {
    RoomRecord record;
  };
  struct CloseJob {
    std::string endpoint;
    std::string name;
  };
  struct HeartbeatJob {};
  std::variant<ClaimJob, RoomJob, CloseJob, HeartbeatJob> what;
};

void GameServer::HostLink::Claim(uint64_t ticket, const ClaimSeat& claim, const std::string& appVersion) {
  owner_.Enqueue(Job{Job::ClaimJob{this, ticket, claim, appVersion}});
}

void GameServer::HostLink::RoomChanged(const RoomRecord& room) {
  // The record is copied because the endpoint, which tells the directory which host holds the
  // room, is filled in here.
  RoomRecord r = room;
  r.endpoint = endpoint;
  owner_.Enqueue(Job{Job::RoomJob{std::move(r)}});
}

void GameServer::HostLink::RoomClosed(const std::string& name) { owner_.Enqueue(Job{Job::CloseJob{endpoint, name}}); }

// --- the server --------------------------------------------------------------------------------

GameServer::GameServer(GameServerConfig config, std::shared_ptr<Directory> directory, ServerLogSink log)
    : config_(std::move(config)), directory_(std::move(directory)), log_(std::move(log)) {}

GameServer::~GameServer() { Stop(); }

bool GameServer::Start() {
  const size_t n = std::max<size_t>(1, config_.threads);
  // Consecutive ports: with port 0 the first host picks a free one and the others follow it;
  // when one of those is taken, the whole run moves.
  for (int attempt = 0; attempt < 20; ++attempt) {
    links_.clear();
    bool ok = true;
    uint16_t first = config_.server.port;
    uint16_t firstWs = config_.server.ws.port;  // the WebSocket doors, consecutive the same way
    for (size_t i = 0; i < n && ok; ++i) {
      ServerConfig c = config_.server;
      c.port = i == 0 ? first : static_cast<uint16_t>(first + i);
      c.ws.port = i == 0 ? firstWs : static_cast<uint16_t>(firstWs + i);
      // The sum is tested in a wider type than the port, since the casts above wrap: 65535 + 1
      // would become port 0, but here it is 65536 and ends the attempt.
      if (i > 0 && (first + i > 65535 || (c.ws.enabled && firstWs + i > 65535))) ok = false;
      auto link = std::make_unique<HostLink>(*this, c, log_);
      if (!ok || !link->server.Start()) {
        ok = false;
        break;
      }
      // The ports really bound become the base for the rest: if the system picks 50000 for host 0,
      // host 1 asks for 50001.
      if (i == 0) {
        first = link->server.port();
        firstWs = link->server.wsPort();
      }
      links_.push_back(std::move(link));
    }
    if (ok) break;
    links_.clear();
    // Another attempt helps only if the system picks at least one of the base ports. With fixed
    // ports it would ask for the same ones again, so this gives up at once.
    if (config_.server.port != 0 && (!config_.server.ws.enabled || config_.server.ws.port != 0)) return false;
  }
  // After 20 failed attempts links_ is empty while n is at least 1, so this catches the loop
  // running out.
  if (links_.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    const uint16_t pub = config_.publicPort ? static_cast<uint16_t>(config_.publicPort + i) : links_[i]->server.port();
    // Endpoints are set before the first heartbeat and before any thread starts, because they are
    // read without a lock from then on.
    links_[i]->endpoint = JoinEndpoint(config_.publicHost, pub, links_[i]->server.wsPort());
  }
  // Register before the first client can arrive.
  Heartbeat();
  stopHosts_ = false;
  worker_ = std::thread([this] { WorkerLoop(); });
  for (auto& l : links_) {
    HostLink* link = l.get();
    threads_.emplace_back([this, link] {
      int64_t lastPublish = 0;
      while (!stopHosts_.load(std::memory_order_relaxed)) {
        // Poll briefly while a claim waits: its answer comes from the directory thread.
        link->server.Poll(link->server.pendingClaims() ? 1 : 10);
        const int64_t now = NowMicros();
        // Publishing at most every 20 ms keeps copies and locking rare beside the polling.
        if (now - lastPublish >= 20'000) {
          lastPublish = now;
          link->Publish(link->server.stats());
        }
      }
      // A last snapshot, so that the counters read after a stop are those from the end of polling.
      link->Publish(link->server.stats());
      if (politeStop_) link->server.Shutdown();
      else link->server.Abandon();
    });
  }
  return true;
}

void GameServer::Enqueue(Job job) {
  {
    std::lock_guard<std::mutex> lock(jobsMutex_);
    jobs_.push_back(std::move(job));
  }
  jobsReady_.notify_one();
}

void GameServer::BeginDrain() {
  // The exchange lets only the first call through; the queued heartbeat then carries the new flag
  // without waiting for the next regular beat.
  if (draining_.exchange(true)) return;
  if (log_) log_(LogLevel::Info, "draining: no new rooms; rooms in play go on");
  Enqueue(Job{Job::HeartbeatJob{}});
}

void GameServer::Heartbeat() {
  bool ok = true;
  // The call stands before "&& ok" so that one host's failure does not skip publishing the hosts
  // after it.
  for (auto& l : links_)
    ok = directory_->PublishHost({l->endpoint, l->rooms.load(), l->clients.load(), draining_.load()},
                                 config_.heartbeatTtlMs) &&
         ok;
  directoryRttUs_ = directory_->lastRoundTripUs();
  directoryUp_ = ok;
}

void GameServer::WorkerLoop() {
  // Every room this server holds, as last published: the directory gets them all again when it
  // comes back (a restarted Redis has lost them).
  std::map<std::string, RoomRecord> rooms;
  uint64_t syncedEpoch = directory_->connectionEpoch();
  auto nextBeat = std::chrono::steady_clock::now() + std::chrono::milliseconds(config_.heartbeatMs);
  std::unique_lock<std::mutex> lock(jobsMutex_);
  for (;;) {
    jobsReady_.wait_until(lock, nextBeat, [&] { return stopWorker_ || !jobs_.empty(); });
    // The worker leaves only once the queue is empty, so a polite stop still finishes every queued
    // job; a kill empties the queue itself.
    if (stopWorker_ && jobs_.empty()) break;
    std::deque<Job> due;
    // Takes the whole batch and releases the lock, so hosts can go on queueing while the directory
    // calls block.
    due.swap(jobs_);
    lock.unlock();
    bool beatNow = false;
    for (Job& job : due) {
      std::visit(
          [&](auto& j) {
            using T = std::decay_t<decltype(j)>;
            if constexpr (std::is_same_v<T, Job::ClaimJob>) {
              ClaimResult r = directory_->ClaimSeat(j.claim.token, j.claim.roomName, j.link->endpoint, j.appVersion);
              j.link->PushAnswer({j.ticket, std::move(r)});
            } else if constexpr (std::is_same_v<T, Job::RoomJob>) {
              // Queue order matters here: a change followed by a close ends with the room erased,
              // so a later republish does not bring it back.
              rooms[j.record.name] = j.record;
              // Lost while the directory is away: every room is published again once it is back.
              (void)directory_->PublishRoom(j.record);
            } else if constexpr (std::is_same_v<T, Job::CloseJob>) {
              rooms.erase(j.name);
              if (!directory_->RemoveRoom(j.endpoint, j.name) && log_)
                log_(LogLevel::Warn, "the directory is unreachable: room " + j.name + " stays listed there");
            } else {
              beatNow = true;
            }
          },
          job.what);
    }
    const auto now = std::chrono::steady_clock::now();
    if (beatNow || now >= nextBeat) {
      // Counted from now rather than from the missed time, so a slow batch is followed by one beat
      // and not by a burst of late ones.
      nextBeat = now + std::chrono::milliseconds(config_.heartbeatMs);
      Heartbeat();
      // A changed epoch means a new connection, whose directory may have lost the rooms. It is
      // recorded before the republish, so a connection lost halfway shows up as yet another
      // change.
      if (directoryUp_ && directory_->connectionEpoch() != syncedEpoch) {
        syncedEpoch = directory_->connectionEpoch();
        for (const auto& [name, rec] : rooms) (void)directory_->PublishRoom(rec);  // the next epoch tries again
        if (log_)
          log_(LogLevel::Info, "registered " + std::to_string(rooms.size()) + " rooms with the directory again");
      }
    }
    lock.lock();
  }
  lock.unlock();
  if (removeHostsOnStop_)
    for (auto& l : links_) (void)directory_->RemoveHost(l->endpoint);  // unreachable: its beat runs out there
}

void GameServer::StopAll(bool polite) {
  // Nothing runs: Start failed or a stop is already done. This makes the destructor's Stop
  // harmless after Stop or Kill.
  if (!worker_.joinable() && threads_.empty()) return;
  politeStop_ = polite;
  stopHosts_ = true;
  for (auto& t : threads_) t.join();
  threads_.clear();
  {
    std::lock_guard<std::mutex> lock(jobsMutex_);
    // Set under the mutex so the worker cannot test its condition, miss the change and then sleep
    // through the notify.
    stopWorker_ = true;
    removeHostsOnStop_ = polite;
    if (!polite) jobs_.clear();
  }
  jobsReady_.notify_one();
  if (worker_.joinable()) worker_.join();
}

void GameServer::Stop() { StopAll(true); }

void GameServer::Kill() { StopAll(false); }

size_t GameServer::rooms() const {
  size_t n = 0;
  for (const auto& l : links_) n += l->rooms.load();
  return n;
}

std::vector<uint16_t> GameServer::ports() const {
  std::vector<uint16_t> out;
  for (const auto& l : links_) out.push_back(l->server.port());
  return out;
}

std::vector<std::string> GameServer::endpoints() const {
  std::vector<std::string> out;
  for (const auto& l : links_) out.push_back(l->endpoint);
  return out;
}

std::vector<uint16_t> GameServer::wsPorts() const {
  std::vector<uint16_t> out;
  for (const auto& l : links_) out.push_back(l->server.wsPort());
  return out;
}

std::vector<RoomServer::Stats> GameServer::hostStats() const {
  std::vector<RoomServer::Stats> out;
  for (const auto& l : links_) out.push_back(l->Snapshot());
  return out;
}

// Each host's snapshot is consistent in itself, but they are taken one after another, so the sum
// can mix slightly different moments.
RoomServer::Stats GameServer::stats() const {
  RoomServer::Stats sum;
  for (const auto& l : links_) {
    sum += l->Snapshot();
  }
  return sum;
}

}  // namespace net

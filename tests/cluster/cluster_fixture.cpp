/*
 * Starts redis-server and quorbit-server as child processes and drives light clients against them.
 * Nearly everything is asynchronous, so the helpers poll with a deadline: WaitUntil for processes
 * and files, Pump for clients, which make progress only while they are stepped. Servers listen on
 * ports the system picks, and WaitListening reads the numbers from their output, so it must
 * succeed before a port is used. The clients matchmake from their session callbacks, while Step
 * watches how long each has been alone.
 */
#include "cluster/cluster_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <regex>
#include <sstream>

namespace clustertest {

namespace {
// A write to a redis-server the test just stopped must fail, not end the test process (the
// server program ignores SIGPIPE the same way).
const bool kIgnoreSigpipe = [] {
  // Runs during static initialization, before any test body; the constant exists only to trigger
  // it.
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}();
}  // namespace

// Reads until the server closes the connection, which HTTP/1.0 without keep-alive makes the end of
// the answer. The text is returned unparsed, status line included.
std::string HttpGet(uint16_t port, const std::string& path) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return {};
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  // Limits each recv to 2 s, not the whole answer. A timeout ends the read loop, and what had
  // arrived by then is returned.
  const timeval timeout{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string out;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    const std::string req = "GET " + path + " HTTP/1.0\r\n\r\n";
    if (::send(fd, req.data(), req.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(req.size())) {
      char buf[4096];
      ssize_t n;
      while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) out.append(buf, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  return out;
}

// Tests the condition before the clock, so one that already holds succeeds even with 0 seconds.
bool WaitUntil(const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    // One last look, as the condition may have come true since the check above.
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// --- redis -------------------------------------------------------------------------------------

RedisServer::RedisServer(const Scratch& dir) : dir_(dir), socket_(dir.File("redis.sock")) {}

// Stops a running server first, so it also serves as a restart. With snapshots and the append-only
// file off, the new server starts empty.
bool RedisServer::Start() {
  Stop();
  ++runs_;
  // Port 0 turns redis's TCP listener off, so tests running at once cannot collide on a port; the
  // unix socket is the only way in.
  std::vector<std::string> args{"--port",       "0",  "--unixsocket", socket_,      "--save", "",
                                "--appendonly", "no", "--dir",        dir_.File("")};
  if (!user_.empty()) {
    // One word per argument: redis-server joins them into the config line itself.
    args.insert(args.end(), {"--user", "default", "off", "--user", user_, "on", ">" + password_, "~*", "&*", "+@all"});
  }
  child_ = std::make_unique<Child>("redis-server", args, dir_.File("redis.out"), dir_.File("redis.err"));
  if (!child_->started()) return false;
  // Until the socket exists Command returns "", which simply keeps the poll going. With
  // RequireAuth set, PONG also proves that the login works.
  return WaitUntil([&] { return Command({"PING"}) == "PONG"; }, 10);
}

// Does nothing without a child, so Start and the destructor may call it at any time.
void RedisServer::Stop() {
  if (!child_) return;
  child_->Signal(SIGTERM);
  if (!child_->WaitFor(10)) child_->Signal(SIGKILL);
  child_->WaitFor(5);
  child_.reset();
}

namespace {
// Passes lengths along with the pointers, so arguments may hold spaces or zero bytes. The pointers
// refer into args, which must stay unchanged during the call. Nil and array replies come out as
// "", the same as a failure, while an integer 0 gives "0".
std::string RunCommand(redisContext* c, const std::vector<std::string>& args, bool withErrors) {
  std::vector<const char*> argv;
  std::vector<size_t> lens;
  for (const auto& a : args) {
    argv.push_back(a.data());
    lens.push_back(a.size());
  }
  // Null when the connection breaks or the timeout passes.
  auto* r = static_cast<redisReply*>(redisCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lens.data()));
  std::string out;
  if (r) {
    if (r->type == REDIS_REPLY_INTEGER) out = std::to_string(r->integer);
    else if (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS) out.assign(r->str, r->len);
    else if (r->type == REDIS_REPLY_ERROR && withErrors) out.assign(r->str, r->len);
    freeReplyObject(r);
  }
  return out;
}
}  // namespace

// Keeps error replies, so a test can read the refusal itself.
std::string RedisServer::CommandWithoutAuth(const std::vector<std::string>& args) const {
  const timeval timeout{1, 0};
  redisContext* c = redisConnectUnixWithTimeout(socket_.c_str(), timeout);
  // hiredis may return null or a context carrying an error; the latter must still be freed.
  if (!c || c->err) {
    if (c) redisFree(c);
    return {};
  }
  const std::string out = RunCommand(c, args, true);
  redisFree(c);
  return out;
}

// Opens a new connection for each command, so it works again after a restart but has to log in
// every time. Error replies become "".
std::string RedisServer::Command(const std::vector<std::string>& args) const {
  const timeval timeout{1, 0};
  redisContext* c = redisConnectUnixWithTimeout(socket_.c_str(), timeout);
  if (!c || c->err) {
    if (c) redisFree(c);
    return {};
  }
  if (!user_.empty() && RunCommand(c, {"AUTH", user_, password_}, false) != "OK") {
    redisFree(c);
    return {};
  }
  const std::string out = RunCommand(c, args, false);
  redisFree(c);
  return out;
}

// TIME answers seconds and microseconds: 12 and 345678 give 12 * 1000 + 345 = 12345. The division
// happens inside the script so that one integer comes back.
int64_t RedisServer::NowMs() const {
  const std::string ms = Command(
      {"EVAL", "local t = redis.call('TIME') return t[1] * 1000 + math.floor(t[2] / 1000)", "0"});
  return ms.empty() ? -1 : std::stoll(ms);
}

// A failed read gives -1, which does not pass a ms of 0 or more, so an unreachable server is
// polled until the 30 s are over.
bool RedisServer::WaitPast(int64_t ms) const {
  return WaitUntil([&] { return NowMs() > ms; }, 30);
}

// --- servers -----------------------------------------------------------------------------------

ServerProcess::ServerProcess(const Scratch& dir, const std::string& name, const std::vector<std::string>& args)
    : out_(dir.File(name + ".out")), err_(dir.File(name + ".err")) {
  child_ = std::make_unique<Child>(std::string(QUORBIT_BUILD_DIR) + "/quorbit-server", args, out_, err_);
}

bool ServerProcess::WaitListening(double seconds) {
  return WaitUntil(
      [&] {
        const std::string text = ReadWholeFile(out_);
        std::smatch m;
        if (!std::regex_search(text, m, std::regex("listening \\S+((?: \\d+)+)\n"))) return false;
        std::istringstream in(m[1].str());
        // Cleared on each match, so a repeated call does not append the ports twice.
        ports_.clear();
        unsigned p = 0;
        while (in >> p) ports_.push_back(static_cast<uint16_t>(p));
        // The WebSocket door's line, when it has one, comes before.
        wsPorts_.clear();
        // The space after "listening" in the first pattern keeps it from matching this line.
        if (std::regex_search(text, m, std::regex("listening-ws \\S+((?: \\d+)+)\n"))) {
          std::istringstream ws(m[1].str());
          while (ws >> p) wsPorts_.push_back(static_cast<uint16_t>(p));
        }
        return !ports_.empty();
      },
      seconds);
}

bool ServerProcess::WaitLog(const std::string& text, double seconds) {
  return WaitUntil([&] { return log().find(text) != std::string::npos; }, seconds);
}

// The extra arguments go last, after the defaults; tests use them to give --log-level a second
// time.
std::vector<std::string> GameArgs(const std::string& directory, int threads, const std::vector<std::string>& more) {
  std::vector<std::string> a{"--role", "game", "--directory", directory, "--port", "0", "--public-address", "127.0.0.1",
                             "--threads", std::to_string(threads), "--log-level", "info",
                             // every test client comes from this machine's one address
                             "--max-per-address", "4000"};
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

std::vector<std::string> MasterArgs(const std::string& directory, const std::vector<std::string>& more) {
  std::vector<std::string> a{"--role", "master",      "--directory", directory,           "--port",
                             "0",      "--log-level", "info",        "--max-per-address", "4000"};
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

// --- light clients -----------------------------------------------------------------------------

LightClient::LightClient(std::string host, uint16_t port, uint8_t maxPlayers, std::string version)
    : host_(std::move(host)),
      port_(port),
      maxPlayers_(maxPlayers),
      version_(std::move(version)),
      session_(*this, [](std::string_view) {}) {}

// Only begins the connection; nothing moves on until Step or Pump services the session.
void LightClient::Start(bool autoJoinLobby) { session_.Connect(host_, port_, version_, autoJoinLobby, 1500); }

bool LightClient::Saw(rt::ClientState s) const { return std::find(states.begin(), states.end(), s) != states.end(); }

// Asks for the same property and size that OnJoinRandomFailed gives its rooms. If the two drifted
// apart, clients would keep creating rooms and never meet.
void LightClient::JoinRandom() {
  net::JoinRandom j;
  j.expectedMaxPlayers = maxPlayers_;
  j.mode = static_cast<uint8_t>(rt::MatchmakingMode::SerialMatching);
  j.expected = {{kModeKey, kModeKey}};
  session_.JoinRandom(j);
}

void LightClient::OnConnectedToMaster() {
  events.push_back("connected");
  if (matchmake) JoinRandom();
}
void LightClient::OnJoinedLobby() {
  events.push_back("lobby");
  if (matchmake) JoinRandom();
}

void LightClient::OnFailedToConnect(rt::DisconnectCause c) {
  events.push_back(std::string("failed ") + rt::DisconnectCauseName(c));
}

void LightClient::OnDisconnected(rt::DisconnectCause c) {
  events.push_back(std::string("disconnected ") + rt::DisconnectCauseName(c));
}

// No room was free, so this client makes one and waits in it. Two clients can get here together
// and each sit alone, which patience resolves. No event is recorded, since this is a normal step.
void LightClient::OnJoinRandomFailed(rt::NetError, const std::string&) {
  net::CreateRoom c;
  c.maxPlayers = maxPlayers_;
  c.properties = {{kModeKey, kModeKey}};
  c.lobbyKeys = {kModeKey};
  session_.CreateRoom(c);
}

void LightClient::OnCreateRoomFailed(rt::NetError, const std::string& m) { events.push_back("create failed " + m); }

void LightClient::OnJoinedRoom() {
  events.push_back("joined");
  lastGameServer = session_.gameServer();
  // Restarts the count for the new room; time alone in an earlier one must not use up the
  // patience.
  aloneSince_ = std::chrono::steady_clock::now();
}

void LightClient::Step() {
  session_.Service();
  session_.Flush();
  if (!inRoom()) return;
  mostPlayersSeen = std::max(mostPlayersSeen, session_.room().playerCount());
  if (session_.room().playerCount() > 1) {
    // Company resets the count, so patience starts afresh when the other player leaves.
    aloneSince_ = std::chrono::steady_clock::now();
    return;
  }
  // Leaving does not join again by itself: the next search starts from OnConnectedToMaster or
  // OnJoinedLobby.
  if (patience_ > 0 && std::chrono::steady_clock::now() - aloneSince_ > std::chrono::duration<double>(patience_)) {
    ++rejoins;
    session_.LeaveRoom();
  }
}

// Steps only the clients passed in; others stand still meanwhile. A condition that stays false
// makes it a timed run that returns false, which tests use to let traffic settle.
bool Pump(const std::vector<LightClient*>& clients, const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return done();
    for (LightClient* c : clients) c->Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace clustertest

// The WebSocket door: clients through it and clients through the UDP door meet in the same
// rooms under the same rules, either of them the room's master; what the door refuses before a
// client is in (a page from another site, a plain HTTP request) gets an answer and a log line.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "net/client_session.h"
#include "net/clock.h"
#include "net/embedded_server.h"
#include "net/ws_client_transport.h"
#include "net/ws_support.h"
#include "support/processes.h"

namespace {

// Keeps what a session reports, so that a test can pump until a condition holds and then compare
// whole lists in order. It has no lock, unlike the server's log below, and so relies on being
// called on the thread that reads it.
struct Recorder : net::SessionListener {
  bool joined = false;
  bool failed = false;
  std::vector<std::string> calls;
  std::vector<uint32_t> streamTicks;
  std::vector<uint32_t> destroyed;
  std::vector<uint32_t> made;
  void OnJoinedRoom() override { joined = true; }
  void OnFailedToConnect(rt::DisconnectCause) override { failed = true; }
  // Flattens a call to one line: "Press" with argument 3 from sender 2 becomes "Press from 2: 3".
  // It reads the first argument as an int32_t and throws if there is none or it has another type,
  // so the tests here send one integer with each call.
  void OnRpc(const net::RpcEvent& e) override {
    calls.push_back(e.method + " from " + std::to_string(e.senderId) + ": " +
                    std::to_string(std::get<int32_t>(e.args.at(0))));
  }
  void OnStream(const net::StreamEvent& e) override { streamTicks.push_back(e.tick); }
  void OnInstantiate(const net::InstantiateEvent& e) override { made.push_back(e.viewId); }
  void OnDestroy(uint32_t viewId) override { destroyed.push_back(viewId); }
};

// One device of a match. The recorder is declared before the session because the session is built
// with a reference to it: members are constructed in this order and destroyed in reverse, so the
// listener outlives its user.
struct Client {
  explicit Client(bool ws, net::WsClientOptions options = {}) : session(recorder, [](std::string_view) {}) {
    // The options are captured by copy, since the factory can run long after the constructor's
    // parameter is gone. Without a factory the session keeps its default transport, which the
    // tests use for the UDP door.
    if (ws) session.SetTransportFactory([options] { return net::MakeWsClientTransport(options); });
  }
  Recorder recorder;
  net::ClientSession session;
};

// A server with both doors open whose log lines can be searched. The log is guarded by a mutex
// because the server may write to it while the test thread reads.
class LoggedServer {
 public:
  explicit LoggedServer(std::vector<std::string> origins = {}, std::string tlsCert = {}, std::string tlsKey = {}) {
    net::ServerConfig c;
    // Port 0 lets the system pick a free one, here and for the WebSocket door, so tests don't
    // collide over fixed numbers. The real ports must be asked for with port() and wsPort() after
    // the start.
    c.port = 0;
    c.ws.enabled = true;
    c.ws.port = 0;
    c.ws.origins = std::move(origins);
    c.ws.tlsCert = std::move(tlsCert);
    c.ws.tlsKey = std::move(tlsKey);
    c.limits.peerTimeoutMs = 3000;
    // The result is kept and not asserted here, because one test expects a start to fail.
    started_ = server_.Start(c, [this](net::LogLevel, std::string_view line) {
      std::lock_guard<std::mutex> lock(mutex_);
      // Stores a copy of the text; the view need not stay valid after the callback returns.
      log_.emplace_back(line);
    });
  }
  bool started() const { return started_; }
  uint16_t port() const { return server_.port(); }
  uint16_t wsPort() const { return server_.wsPort(); }
  // Finds the text anywhere in any line since the start, including lines from earlier cases on the
  // same server. A table of cases therefore needs a different text for each.
  bool Logged(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& l : log_)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  std::string Log() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string all;
    for (const auto& l : log_) all += l + "\n";
    return all;
  }
  net::EmbeddedServer& server() { return server_; }

 private:
  std::mutex mutex_;
  std::vector<std::string> log_;
  bool started_ = false;
  // Declared last and so destroyed first, while the mutex and the log that its callback uses still
  // exist.
  net::EmbeddedServer server_;
};

// Serves the clients in turn until done() holds, or returns false when the time is up. Only the
// clients in the list are served, so both ends of an exchange must be named. If done() holds at
// the start, nobody is served at all.
template <class Pred>
bool Pump(Pred done, std::initializer_list<Client*> clients, double seconds = 10) {
  const int64_t until = net::NowMicros() + static_cast<int64_t>(seconds * 1e6);
  // The condition is tested before the clock, so a result that came in during the last round still
  // counts.
  while (!done()) {
    if (net::NowMicros() > until) return false;
    for (Client* c : clients) {
      c->session.Service();
      c->session.Flush();
    }
  }
  return true;
}

uint16_t PortFor(LoggedServer& s, bool ws) { return ws ? s.wsPort() : s.port(); }

// Master and other device over each pair of doors: the whole room life of a match.
TEST(WsDoor, DesktopClientsOnEitherDoorShareARoomEitherOfThemMaster) {
  // One server for all the pairs, so anything left from an earlier case would still be there in
  // the next.
  LoggedServer server;
  ASSERT_TRUE(server.started());
  ASSERT_NE(server.wsPort(), 0);
  const struct { bool masterWs, otherWs; } cases[] = {{true, true}, {false, true}, {true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("master over ") + (c.masterWs ? "ws" : "udp") + ", other over " + (c.otherWs ? "ws" : "udp"));
    Client master(c.masterWs), other(c.otherWs);
    // "ww", "uw" or "wu": the room is made and searched for under this value, so the other client
    // cannot land in a room from another case.
    const std::string key = std::string(c.masterWs ? "w" : "u") + (c.otherWs ? "w" : "u");
    ASSERT_TRUE(master.session.Connect("127.0.0.1", PortFor(server, c.masterWs), "1.0", false));
    ASSERT_TRUE(other.session.Connect("127.0.0.1", PortFor(server, c.otherWs), "1.0", false));
    ASSERT_TRUE(Pump([&] { return master.session.connected() && other.session.connected(); }, {&master, &other}))
        << server.Log();
    master.session.CreateRoom(net::CreateRoom{2, true, true, {{"pair", key}}, {"pair"}});
    ASSERT_TRUE(Pump([&] { return master.recorder.joined; }, {&master, &other}));
    // A buffered call and a room object before the other comes: both reach it with the room.
    master.session.SendRpc(net::RpcCall{static_cast<uint8_t>(rt::RpcTarget::AllBuffered), 5, "Setup", {7}});
    const uint32_t view = master.session.ReserveViewIds(1);
    net::InstantiateRequest object;
    object.viewId = view;
    object.templateName = "Item";
    master.session.SendInstantiate(object);
    master.session.Flush();
    other.session.JoinRandom(net::JoinRandom{2, 0, {{"pair", key}}});
    ASSERT_TRUE(Pump([&] { return other.recorder.joined; }, {&master, &other}));
    EXPECT_FALSE(other.session.isMaster());
    // With the room, or just after it when the object was still on its way from the master.
    ASSERT_TRUE(Pump([&] { return !other.recorder.made.empty(); }, {&master, &other}));
    // The call was made before this client joined, so it can only have been kept by the server and
    // handed over. Sender 1 is the room's creator.
    EXPECT_EQ(other.recorder.calls, std::vector<std::string>{"Setup from 1: 7"});
    EXPECT_EQ(other.recorder.made, std::vector<uint32_t>{view});
    // Calls both ways in order, the master's stream, and a destroy only the master may send.
    for (int i = 0; i < 50; ++i) {
      other.session.SendRpc(net::RpcCall{static_cast<uint8_t>(rt::RpcTarget::MasterClient), 5, "Press", {i}});
      master.session.SendRpc(net::RpcCall{static_cast<uint8_t>(rt::RpcTarget::All), 5, "Grant", {i}});
      std::vector<uint8_t> entries;
      const std::vector<uint8_t> block(20, static_cast<uint8_t>(i));
      ASSERT_TRUE(net::AppendStreamEntry(entries, 0, view, block.data(), block.size()));
      master.session.SendStream(static_cast<uint32_t>(i + 1), entries);
      master.session.Flush();
      other.session.Flush();
    }
    other.session.SendDestroy(view);  // refused: not the master
    master.session.SendDestroy(view);
    ASSERT_TRUE(Pump(
        [&] {
          // The master hears the 50 Press calls but not its own Grant calls, though their target
          // is All. The other has 51, Setup and 50 Grants. Of the 50 stream ticks 40 are enough,
          // because stream messages may be lost.
          return master.recorder.calls.size() == 50 && other.recorder.calls.size() == 51 &&
                 other.recorder.destroyed.size() == 1 && other.recorder.streamTicks.size() >= 40;
        },
        {&master, &other}))
        << master.recorder.calls.size() << " " << other.recorder.calls.size() << " " << other.recorder.destroyed.size()
        << " " << other.recorder.streamTicks.size() << "\n"
        << server.Log();
    for (int i = 0; i < 50; ++i) {
      EXPECT_EQ(master.recorder.calls[static_cast<size_t>(i)], "Press from 2: " + std::to_string(i));
      // Index 0 holds Setup, so Grant number i sits at i + 1.
      EXPECT_EQ(other.recorder.calls[static_cast<size_t>(i) + 1], "Grant from 1: " + std::to_string(i));
    }
    // Ticks may be missing but must not go backwards.
    EXPECT_TRUE(std::is_sorted(other.recorder.streamTicks.begin(), other.recorder.streamTicks.end()));
    EXPECT_EQ(other.recorder.destroyed, std::vector<uint32_t>{view});
    // The round trip is measured on either door.
    ASSERT_TRUE(Pump([&] { return master.session.pingMs() > 0 || master.session.rttMicros() > 0; }, {&master, &other}));
    // The master leaves: the other one becomes master, whichever door it came through.
    master.session.Disconnect();
    ASSERT_TRUE(Pump([&] { return other.session.isMaster(); }, {&master, &other}));
    other.session.Disconnect();
    // The condition never holds, so this just serves both for 50 ms and its false result is
    // ignored. It gives the disconnects time to go out before the clients are destroyed at the end
    // of the case.
    Pump([] { return false; }, {&master, &other}, 0.05);
  }
  EXPECT_TRUE(server.Logged(" ws) connected with version \"1.0\""));
}

// A raw TCP exchange with the door: what it answers to `request` (bounded).
std::string AskRaw(uint16_t port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return "no connection";
  }
  // Limits each recv to five seconds, so a door that stays silent ends the loop below and does not
  // hang the test.
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  (void)!::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char buf[4096];
  // Ends when the door closes the connection, on an error or timeout, or at the blank line after
  // the head. That last exit matters for a 101 answer, where the connection stays open. The search
  // covers everything received so far, because TCP may split the blank line over two reads.
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    answer.append(buf, static_cast<size_t>(n));
    if (answer.find("\r\n\r\n") != std::string::npos) break;  // the answer's head is all it takes
  }
  ::close(fd);
  return answer;
}

TEST(WsDoor, WhatIsNoWebSocketUpgradeGetsAnAnswerAndALogLine) {
  LoggedServer server({"https://quorbit.example"});
  ASSERT_TRUE(server.started());
  // Left without the closing blank line, so that each case can add an Origin header or end the
  // request as it is.
  const std::string upgrade =
      "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
  const struct {
    std::string request;
    std::string answer;
    std::string logged;
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "HTTP/1.1 426", "a plain HTTP request"},
      // Only the listed site's pages may connect; a program that sends no Origin may too.
      {upgrade + "Origin: https://elsewhere.example\r\n\r\n", "HTTP/1.1 403", "is not allowed"},
      {upgrade + "Origin: https://quorbit.example\r\n\r\n", "HTTP/1.1 101", ""},
      {upgrade + "\r\n", "HTTP/1.1 101", ""},
      {"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03garbage\r\n\r\n", "", "no valid HTTP request"},
  };
  for (const auto& c : cases) {
    const std::string answer = AskRaw(server.wsPort(), c.request);
    // Only the start of the answer is compared, so the table needs no more than the protocol and
    // status code.
    EXPECT_EQ(answer.substr(0, c.answer.size()), c.answer) << answer;
    if (!c.logged.empty()) {
      EXPECT_TRUE(server.Logged(c.logged)) << server.Log();
    }
  }
}

// wss:// with a certificate made for the test (valid for 127.0.0.1 only): clients that trust
// it play through the door; one that trusts only the system's authorities, one that asks for
// another name and one that speaks plain ws:// to it are refused, each with a log line.
TEST(WsDoor, TheTlsDoorTakesOnlyClientsThatTrustItsCertificateForItsName) {
  // Declared first and so destroyed last, after the server and the clients that are given paths in
  // it.
  quorbit::testing::ScratchDir dir;
  const std::string cert = dir.File("cert.pem"), key = dir.File("key.pem");
  // -nodes writes the key without a passphrase, so it can be loaded unattended. The subjectAltName
  // has an IP entry and no DNS name, so "localhost" does not match the certificate even where it
  // leads to the same machine.
  quorbit::testing::Process openssl(
      "/usr/bin/openssl",
      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out",
       cert, "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
      dir.File("openssl.out"), dir.File("openssl.err"));
  // The exit is awaited because the servers below need both finished files; on failure openssl's
  // own error output is shown.
  ASSERT_EQ(openssl.WaitFor(60), 0) << quorbit::testing::ReadWholeFile(dir.File("openssl.err"));
  // With a key file that does not exist the start fails as a whole; the server does not fall back
  // to a door without TLS.
  EXPECT_FALSE(LoggedServer({}, cert, dir.File("no-such-key.pem")).started());

  LoggedServer server({}, cert, key);
  ASSERT_TRUE(server.started());
  // The certificate is self-signed, so it is handed to the clients as the authority to trust.
  const net::WsClientOptions trusting{true, cert, ""};
  Client master(true, trusting), other(true, trusting);
  ASSERT_TRUE(master.session.Connect("127.0.0.1", server.wsPort(), "1.0", false));
  ASSERT_TRUE(other.session.Connect("127.0.0.1", server.wsPort(), "1.0", false));
  ASSERT_TRUE(Pump([&] { return master.session.connected() && other.session.connected(); }, {&master, &other}))
      << server.Log();
  master.session.CreateRoom(net::CreateRoom{2, true, true, {{"pair", "tls"}}, {"pair"}});
  ASSERT_TRUE(Pump([&] { return master.recorder.joined; }, {&master, &other}));
  other.session.JoinRandom(net::JoinRandom{2, 0, {{"pair", "tls"}}});
  ASSERT_TRUE(Pump([&] { return other.recorder.joined; }, {&master, &other}));
  other.session.SendRpc(net::RpcCall{static_cast<uint8_t>(rt::RpcTarget::MasterClient), 5, "Press", {3}});
  master.session.SendRpc(net::RpcCall{static_cast<uint8_t>(rt::RpcTarget::All), 5, "Grant", {4}});
  ASSERT_TRUE(Pump([&] { return !master.recorder.calls.empty() && !other.recorder.calls.empty(); }, {&master, &other}));
  EXPECT_EQ(master.recorder.calls, std::vector<std::string>{"Press from 2: 3"});
  EXPECT_EQ(other.recorder.calls, std::vector<std::string>{"Grant from 1: 4"});

  // Each case changes one thing against the trusting clients: the certificate given, the name
  // asked for, or the use of TLS.
  const struct {
    const char* who;
    const char* host;
    net::WsClientOptions options;
  } refused[] = {
      {"trusts only the system's authorities", "127.0.0.1", {true, "", ""}},
      {"asks for another name", "localhost", trusting},
      {"speaks plain ws://", "127.0.0.1", {false, "", ""}},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.who);
    Client client(true, c.options);
    // Connect returns true even for a client that will be refused: it only starts the attempt, and
    // the refusal comes later through OnFailedToConnect.
    ASSERT_TRUE(client.session.Connect(c.host, server.wsPort(), "1.0", false));
    // The two players are served as well, so their connections stay alive while this client waits
    // to fail; they are needed again after the loop.
    ASSERT_TRUE(Pump([&] { return client.recorder.failed; }, {&client, &master, &other}));
    EXPECT_FALSE(client.session.connected());
  }
  EXPECT_TRUE(server.Logged("TLS handshake failed")) << server.Log();
  // The room played on through all of it.
  master.session.SendRpc(net::RpcCall{static_cast<uint8_t>(rt::RpcTarget::All), 5, "Grant", {5}});
  // Two calls: Grant 4 from before the refusals and Grant 5 from after them.
  ASSERT_TRUE(Pump([&] { return other.recorder.calls.size() == 2; }, {&master, &other}));
}

// Plain ws:// (no TLS) is taken from this machine only, unless the operator says otherwise.
TEST(WsDoor, PlainWebSocketIsForThisMachineUnlessAllowed) {
  // Any one of the three is enough: TLS, a loopback peer, or the operator's permission. Only the
  // second case has none of them and is refused.
  const struct {
    bool tls, loopback, insecure, allowed;
  } cases[] = {
      {false, true, false, true}, {false, false, false, false}, {false, false, true, true},
      {true, false, false, true}, {true, true, false, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(net::WsConnectionAllowed(c.tls, c.loopback, c.insecure), c.allowed)
        << "tls " << c.tls << " loopback " << c.loopback << " insecure " << c.insecure;
}

TEST(WsDoor, OriginsAndServerAddresses) {
  const std::vector<std::string> listed{"https://quorbit.example"};
  // With no list, a page's origin is accepted only over loopback. Once there is a list it decides
  // alone, so an unlisted page is refused even over loopback. Letter case does not matter, but the
  // whole origin must match: the last case begins with the listed one and is still refused.
  const struct {
    bool listed, loopback;
    const char* origin;
    bool allowed;
  } origins[] = {
      {false, true, "", true},
      {false, false, "", true},  // no Origin: not a page
      {false, true, "https://elsewhere.example", true},
      {false, false, "https://elsewhere.example", false},
      {true, false, "https://quorbit.example", true},
      {true, false, "HTTPS://QUORBIT.EXAMPLE", true},
      {true, true, "https://elsewhere.example", false},
      {true, false, "https://quorbit.example.evil", false},
  };
  for (const auto& c : origins)
    EXPECT_EQ(net::WsOriginAllowed(c.listed ? listed : std::vector<std::string>{}, c.loopback, c.origin), c.allowed)
        << c.origin << " listed " << c.listed << " loopback " << c.loopback;

  // The scheme picks the door, and a bare host:port means UDP. The brackets of an IPv6 host are
  // dropped, so "[::1]" gives "::1". A final slash is allowed, a path is not. Ports run from 1 to
  // 65535; cut to 16 bits, 99999 would pass as 34463, so it has to be refused before it is
  // narrowed.
  const struct {
    const char* text;
    bool ok;
    net::ServerAddress::Door door;
    const char* host;
    uint16_t port;
  } addresses[] = {
      {"ws://127.0.0.1:47801", true, net::ServerAddress::Door::Ws, "127.0.0.1", 47801},
      {"wss://games.example:443/", true, net::ServerAddress::Door::Wss, "games.example", 443},
      {"ws://[::1]:9000", true, net::ServerAddress::Door::Ws, "::1", 9000},
      {"games.example:47800", true, net::ServerAddress::Door::Udp, "games.example", 47800},
      {"http://games.example:80", false, {}, "", 0},
      {"ws://:80", false, {}, "", 0},
      {"ws://host:0", false, {}, "", 0},
      {"ws://host:99999", false, {}, "", 0},
      {"ws://host/path:80", false, {}, "", 0},
  };
  for (const auto& c : addresses) {
    // Fresh for each case, so a value left by an earlier parse cannot make a later one pass.
    net::ServerAddress a;
    std::string error;
    EXPECT_EQ(net::ParseServerAddress(c.text, a, error), c.ok) << c.text;
    // A refused address must come with an error text. Its door, host and port in the table are
    // only fillers and are not compared.
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(a.door, c.door) << c.text;
    EXPECT_EQ(a.host, c.host) << c.text;
    EXPECT_EQ(a.port, c.port) << c.text;
  }
  // The server's own close code must survive the way into a WebSocket close code and back, so a
  // client behind this door learns the same reason.
  EXPECT_EQ(net::CloseCodeForWs(net::WsCloseCodeFor(static_cast<uint32_t>(net::CloseCode::Flooding))),
            static_cast<uint32_t>(net::CloseCode::Flooding));
  EXPECT_EQ(net::CloseCodeForWs(1001), static_cast<uint32_t>(net::CloseCode::ClientLeft));  // a page closed
  // 1006 is what a WebSocket reports locally when the connection ended without a close frame, so
  // there is no reason to translate and the result is 0.
  EXPECT_EQ(net::CloseCodeForWs(1006), 0u);
}

}  // namespace

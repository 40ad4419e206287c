// Remote calls by method name: targets, order, buffering, dropped calls.
#include "net_fixture.h"

namespace nettest {
namespace {

// These tests send calls by name through a network view and check on which clients they run, in
// what order and with which values. A receiving device records a call as "call <name> from
// <player>: <arguments>", and Calls picks those entries out in arrival order. A call that targets
// its own sender runs inside Rpc, while the other clients run it only once pumped. That is why
// many checks look at the sender first, pump, and then look at the receiver. Scene views are
// paired across clients by using the same view id.
std::vector<std::string> Calls(const Device& d) {
  std::vector<std::string> out;
  for (const auto& e : d.events)
    if (e.rfind("call ", 0) == 0) out.push_back(e);
  return out;
}

TEST(Rpc, AllRunsAtOnceOnTheSenderAndThenOnTheOthers) {
  TestServer server;
  Device a(server.port()), b(server.port());
  rt::NetworkView& av = MakeSceneView(a, 3, {"Hit"});
  MakeSceneView(b, 3, {"Hit"});
  MeetInRoom(a, b);
  // The expected text fixes the format as well: arguments are joined by commas, a float has six
  // decimals and a bool is written as a word.
  const std::string text = "call Hit from " + std::to_string(a.net().localPlayerId()) + ": 3,2.500000,true";
  av.Rpc("Hit", rt::RpcTarget::All, {3, 2.5f, true});
  EXPECT_EQ(Calls(a), (std::vector<std::string>{text}));  // inside the call
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return !Calls(b).empty(); }));
  EXPECT_EQ(Calls(b), (std::vector<std::string>{text}));
  // An echo would arrive late, so the sender's count is checked again after more pumping and must
  // still be 1.
  PumpFor({&a, &b}, 0.05);
  EXPECT_EQ(Calls(a).size(), 1u);  // not echoed back
}

TEST(Rpc, MasterClientTargetRunsOnlyOnTheMaster) {
  TestServer server;
  Device a(server.port()), b(server.port());
  rt::NetworkView& av = MakeSceneView(a, 4, {"Aim"});
  rt::NetworkView& bv = MakeSceneView(b, 4, {"Aim"});
  MeetInRoom(a, b);
  av.Rpc("Aim", rt::RpcTarget::MasterClient, {1});
  EXPECT_EQ(Calls(a).size(), 1u);  // the sender is the master: at once
  bv.Rpc("Aim", rt::RpcTarget::MasterClient, {2});
  EXPECT_TRUE(Calls(b).empty());  // not on the sender
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return Calls(a).size() == 2; }));
  EXPECT_EQ(Calls(a)[1], "call Aim from " + std::to_string(b.net().localPlayerId()) + ": 2");
  // The sender's list was empty right after the call. It is checked again here in case the call
  // came back by way of the server.
  PumpFor({&a, &b}, 0.05);
  EXPECT_TRUE(Calls(b).empty());
}

TEST(Rpc, CallsArriveInSendOrderWithTheirExactValues) {
  TestServer server;
  Device a(server.port()), b(server.port());
  MakeSceneView(a, 5, {"Seq"});
  rt::NetworkView& bv = MakeSceneView(b, 5, {"Seq"});
  MeetInRoom(a, b);
  std::vector<float> sent;
  for (int i = 0; i < 300; ++i) {
    // This gives fractional values on both sides of zero: i = 0 gives -40, i = 100 gives about -3
    // and i = 299 about 70.63.
    const float f = static_cast<float>(i) * 0.37f - 40.0f;
    sent.push_back(f);
    bv.Rpc("Seq", rt::RpcTarget::All, {i, f, i % 3 == 0, -i});
  }
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return Calls(a).size() == 300; }));
  const auto calls = Calls(a);
  for (int i = 0; i < 300; ++i) {
    rt::RpcArgs args{i, sent[i], i % 3 == 0, -i};
    // The expected text goes through CallText with b as the sender. Since i is the first argument,
    // a lost, repeated or swapped call shows as a mismatch at its index.
    EXPECT_EQ(calls[i], "call " + CallText("Seq", args, rt::RpcInfo{b.net().localPlayerId(), nullptr}));
  }
}

TEST(Rpc, ABufferedCallReachesALateJoinerBeforeItsJoinedNotification) {
  TestServer server;
  Device a(server.port()), b(server.port());
  rt::NetworkView& av = MakeSceneView(a, 9, {"SetIDPlayer", "Other"});
  MakeSceneView(b, 9, {"SetIDPlayer", "Other"});
  StartMatchmaking(a);
  ASSERT_TRUE(PumpUntil({&a}, [&] { return a.net().inRoom(); }));
  av.Rpc("SetIDPlayer", rt::RpcTarget::AllBuffered, {9});
  av.Rpc("Other", rt::RpcTarget::All, {1});  // not buffered: never reaches b
  // The server must handle both calls before b joins. Otherwise b could get "Other" as an ordinary
  // live call.
  PumpFor({&a}, 0.05);
  StartMatchmaking(b);
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Got("joined"); }));
  const auto joined = std::find(b.events.begin(), b.events.end(), "joined");
  const auto call = std::find(b.events.begin(), b.events.end(), "call SetIDPlayer from 1: 9");
  ASSERT_NE(call, b.events.end());
  EXPECT_LT(call, joined);
  // More pumping gives an unwanted second call time to arrive, so the count of 1 rules out both
  // "Other" and a repeat of the buffered call.
  PumpFor({&a, &b}, 0.05);
  EXPECT_EQ(Calls(b).size(), 1u);
}

TEST(Rpc, ALeaversBufferedCallsAreDroppedFromTheRoom) {
  TestServer server;
  Device a(server.port()), b(server.port()), c(server.port());
  rt::NetworkView& av = MakeSceneView(a, 2, {"Announce"});
  rt::NetworkView& bv = MakeSceneView(b, 2, {"Announce"});
  MakeSceneView(c, 2, {"Announce"});
  MeetInRoom(a, b, 3);
  av.Rpc("Announce", rt::RpcTarget::AllBuffered, {1});
  bv.Rpc("Announce", rt::RpcTarget::AllBuffered, {2});
  // When a has run both calls, b's call has passed through the server, so the departure below
  // really has something to remove.
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return Calls(a).size() == 2; }));
  b.net().Disconnect();
  // The departure notice shows that the server has dealt with b's leaving before c asks to join.
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return a.GotPrefix("left"); }));
  StartMatchmaking(c, "1.2", kModeKey, 3);
  ASSERT_TRUE(PumpUntil({&a, &c}, [&] { return c.Got("joined"); }));
  EXPECT_EQ(Calls(c), (std::vector<std::string>{"call Announce from 1: 1"}));
}

TEST(Rpc, ACallForAViewThatNoLongerExistsIsDropped) {
  TestServer server;
  Device a(server.port()), b(server.port());
  rt::NetworkView& av = MakeSceneView(a, 6, {"Gone"});
  rt::NetworkView& bv = MakeSceneView(b, 6, {"Gone"});
  MakeSceneView(a, 8, {"Here"});
  MakeSceneView(b, 8, {"Here"});
  MeetInRoom(a, b);
  b.engine().Destroy(bv.gameObject());
  // The destroyed object needs a step of b's engine to go away, so this runs before the call is
  // sent.
  PumpFor({&b}, 0.02);
  av.Rpc("Gone", rt::RpcTarget::All, {1});
  a.net().FindView(8)->Rpc("Here", rt::RpcTarget::All, {2});  // sent after: its arrival shows the first was handled
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return !Calls(b).empty(); }));
  EXPECT_EQ(Calls(b), (std::vector<std::string>{"call Here from 1: 2"}));
  EXPECT_EQ(b.net().FindView(6), nullptr);
}

TEST(Rpc, TheRoomBufferIsBoundedAndAnOverflowIsRefusedWithAnError) {
  net::ServerConfig config = TestServerConfig();
  config.limits.maxBufferedItems = 3;
  TestServer server(config);
  Device a(server.port()), b(server.port());
  rt::NetworkView& av = MakeSceneView(a, 1, {"Keep"});
  MakeSceneView(b, 1, {"Keep"});
  StartMatchmaking(a);
  ASSERT_TRUE(PumpUntil({&a}, [&] { return a.net().inRoom(); }));
  for (int i = 0; i < 5; ++i) av.Rpc("Keep", rt::RpcTarget::AllBuffered, {i});
  // Five calls against a limit of 3 give exactly two refusals, each reported to the sender as its
  // own error.
  ASSERT_TRUE(PumpUntil({&a}, [&] { return std::count(a.events.begin(), a.events.end(), "error 5") == 2; }));
  StartMatchmaking(b);
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Got("joined"); }));
  // A full buffer refuses the new call and keeps the old ones, so the late joiner gets 0, 1 and 2
  // and not the latest three.
  EXPECT_EQ(Calls(b), (std::vector<std::string>{"call Keep from 1: 0", "call Keep from 1: 1", "call Keep from 1: 2"}));
  EXPECT_TRUE(std::any_of(a.engine().logLines().begin(), a.engine().logLines().end(),
                          [](const std::string& l) { return l.find("buffer is full") != std::string::npos; }));
}

TEST(Rpc, CallsThatCannotBeSentAreNotRun) {
  TestServer server;
  Device a(server.port()), b(server.port());
  // "Bad name" is registered like any other method, so its refusal below comes from the name
  // itself and not from a missing handler.
  rt::NetworkView& av = MakeSceneView(a, 1, {"Bad name", "Fine"});
  rt::NetworkView& free = MakeSceneView(a, 2, {"Fine"});
  free.Rpc("Fine", rt::RpcTarget::All, {1});  // not in a room yet
  MakeSceneView(b, 1, {"Fine"});
  MeetInRoom(a, b);
  av.Rpc("Bad name", rt::RpcTarget::All);
  av.Rpc("Fine", rt::RpcTarget::All, {std::numeric_limits<float>::quiet_NaN()});
  // Parentheses make 17 arguments, each of them 1. Braces would pass just the two values 17 and 1.
  av.Rpc("Fine", rt::RpcTarget::All, rt::RpcArgs(17, 1));
  // A call with target All normally runs on the sender at once, so an empty list shows that calls
  // are checked before they run locally, and that sender and receivers stay in step.
  EXPECT_TRUE(Calls(a).empty());
  // A valid call after the refused ones shows that the view still works. As it is the only one b
  // records, none of the others was sent.
  av.Rpc("Fine", rt::RpcTarget::All, {7});
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return !Calls(b).empty(); }));
  EXPECT_EQ(Calls(b), (std::vector<std::string>{"call Fine from 1: 7"}));
}

}  // namespace
}  // namespace nettest

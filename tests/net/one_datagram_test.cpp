// What a client sends goes out in as few datagrams as it can: while its stream flows, its
// calls, its probes and ENet's acknowledgements of what came in all ride in the ticks'
// datagrams; otherwise the probes ride with the next flush of calls.
#include "net_fixture.h"

namespace nettest {
namespace {

uint64_t DatagramsOf(Device& d) { return d.net().session().datagramsSent(); }

TEST(OneDatagram, WhileTheStreamFlowsCallsProbesAndAcknowledgementsRideInTheTicks) {
  TestServer server;
  Device a(server.port()), b(server.port());
  RegisterItem(a);
  RegisterItem(b);
  rt::NetworkView& masterView = MakeSceneView(a, 7, {"Press", "Grant"});
  rt::NetworkView& otherView = MakeSceneView(b, 7, {"Press", "Grant"});
  MeetInRoom(a, b);
  a.net().SetSerializationRate(25);
  b.net().SetSerializationRate(25);
  a.net().InstantiateRoomObject("Item", rt::Vec3(0), rt::Quat(1, 0, 0, 0));  // changes every tick
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return Items(b).size() == 1; }));
  PumpFor({&a, &b}, 0.3);

  const uint64_t datagramsBefore = DatagramsOf(a);
  const uint64_t messagesBefore = a.net().streamWriter().stats().messages;
  int frame = 0, presses = 0, grants = 0;
  // The other device calls the master reliably (each one acknowledged by ENet) and the master
  // answers, many times a second, for three seconds: more than a probe interval.
  PumpUntil(
      {&a, &b},
      [&] {
        if (++frame % 7 == 0) otherView.Rpc("Press", rt::RpcTarget::MasterClient, {presses++});
        if (frame % 11 == 0) masterView.Rpc("Grant", rt::RpcTarget::All, {grants++});
        return false;
      },
      3.0);
  const uint64_t datagrams = DatagramsOf(a) - datagramsBefore;
  const uint64_t messages = a.net().streamWriter().stats().messages - messagesBefore;
  ASSERT_GT(messages, 40u);
  ASSERT_GT(presses, 20);
  // Every stream message is one datagram; what else went on its own is a small share.
  EXPECT_LE(datagrams, messages + messages / 20) << datagrams << " datagrams for " << messages << " ticks";

  // Nothing was lost on the way.
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.GotPrefix("call Grant from 1: " + std::to_string(grants - 1)); }));
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return a.GotPrefix("call Press from 2: " + std::to_string(presses - 1)); }));
}

TEST(OneDatagram, TheProbesRideWithAFlushOfCalls) {
  TestServer server;
  Device a(server.port());
  MakeSceneView(a, 7, {"Press", "Grant"});
  StartMatchmaking(a);
  ASSERT_TRUE(PumpUntil({&a}, [&] { return a.net().inRoom(); }));
  rt::NetworkView* view = a.net().FindView(7);
  ASSERT_NE(view, nullptr);
  PumpFor({&a}, 0.2);
  // Alone in the room, a call every frame and a flush every frame (the device's send rate): the
  // probes due every half second go with a frame's call, in its datagram.
  const uint64_t before = DatagramsOf(a);
  int frames = 0, stalls = 0;
  auto last = std::chrono::steady_clock::now();
  PumpUntil(
      {&a},
      [&] {
        // A frame that comes later than a probe may wait for a flush (a loaded machine) lets the
        // probe and ENet's retransmissions go on their own: count those frames apart.
        const auto now = std::chrono::steady_clock::now();
        if (now - last > std::chrono::milliseconds(50)) ++stalls;
        last = now;
        view->Rpc("Press", rt::RpcTarget::All, {frames++});
        return false;
      },
      2.2);
  EXPECT_GT(a.net().ping(), 0);  // the probes went and came back
  // ENet's own keep-alive may still take a datagram of its own now and then.
  EXPECT_LE(DatagramsOf(a) - before, static_cast<uint64_t>(frames) + 2 + 2 * static_cast<uint64_t>(stalls))
      << frames << " frames, " << stalls << " stalled";
}

TEST(OneDatagram, ENetsKeepAliveRidesInATickWhenTheServerHasBeenQuiet) {
  TestServer server;
  Device a(server.port()), b(server.port(), 10000);
  RegisterItem(a);  // the other device cannot make the item: it reads nothing and receipts nothing
  MeetInRoom(a, b);
  a.net().SetSerializationRate(25);
  b.net().SetSerializationRate(25);
  a.net().InstantiateRoomObject("Item", rt::Vec3(0), rt::Quat(1, 0, 0, 0));  // changes every tick
  PumpFor({&a, &b}, 0.3);
  // The master hears only the answers to its own probes: its ENet keep-alive falls due every
  // half second, and it goes with a tick, as the probes do.
  const uint64_t datagramsBefore = DatagramsOf(a);
  const uint64_t messagesBefore = a.net().streamWriter().stats().messages;
  PumpFor({&a, &b}, 4.0);
  const uint64_t datagrams = DatagramsOf(a) - datagramsBefore;
  const uint64_t messages = a.net().streamWriter().stats().messages - messagesBefore;
  ASSERT_GT(messages, 40u);
  // Alone, the keep-alive would take a datagram of its own about every half second (7 or 8
  // here); a frame stalled past the ride time on a loaded machine may still send one or two.
  EXPECT_LE(datagrams, messages + 3) << datagrams << " datagrams for " << messages << " ticks";
  EXPECT_TRUE(a.net().inRoom());
}

TEST(OneDatagram, AStreamingMasterStillNoticesADeadServerWithinItsTimeout) {
  TestServer server;
  constexpr uint32_t kTimeoutMs = 1500;
  Device a(server.port(), kTimeoutMs), b(server.port(), kTimeoutMs);
  RegisterItem(a);
  RegisterItem(b);
  MeetInRoom(a, b);
  a.net().InstantiateRoomObject("Item", rt::Vec3(0), rt::Quat(1, 0, 0, 0));
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return Items(b).size() == 1; }));
  PumpFor({&a, &b}, 0.7);  // past a keep-alive interval
  const auto killedAt = std::chrono::steady_clock::now();
  server.server().Kill();
  ASSERT_TRUE(PumpUntil(
      {&a}, [&] { return a.GotPrefix("disconnected"); }, 10));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - killedAt).count();
  EXPECT_TRUE(a.Got("disconnected ServerTimeout"));
  // The silence limit, plus at most one probe interval and its wait for a tick.
  EXPECT_LE(seconds, kTimeoutMs / 1000.0 + 0.6 + 0.5) << seconds;
}

}  // namespace
}  // namespace nettest

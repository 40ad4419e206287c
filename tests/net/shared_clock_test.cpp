// The room's shared clock: the clock-sync estimate, timed calls on the wire, and the bound the
// server puts on a call's time.
#include <gtest/gtest.h>

#include <cstdlib>

#include "net/protocol.h"
#include "net/shared_clock.h"
#include "net_fixture.h"

namespace nettest {
namespace {

TEST(SharedClock, TheEstimateTrustsTheSampleWithTheShortestRoundTrip) {
  net::SharedClockEstimate clock;
  EXPECT_FALSE(clock.valid());
  EXPECT_EQ(clock.ServerTimeAt(1000), 1000);
  // The server's clock runs 5000 us ahead; the slow sample's reply sat 40 ms on the way back.
  clock.AddSample(10'000, 12'000, 16'000);  // rtt 2 ms: offset 5000
  clock.AddSample(20'000, 62'000, 26'000);  // rtt 42 ms, skewed: offset -15000
  EXPECT_TRUE(clock.valid());
  EXPECT_EQ(clock.offsetUs(), 5000);
  EXPECT_EQ(clock.ServerTimeAt(100'000), 105'000);
}

TEST(SharedClock, TheServerBoundsACallsTimeToItsLast150Ms) {
  struct Case {
    uint64_t claimed, arrival, expected;
  };
  for (const Case& c : std::vector<Case>{{1'000'000, 1'050'000, 1'000'000},  // honest
                                         {500'000, 1'050'000, 900'000},      // claims too early
                                         {2'000'000, 1'050'000, 1'050'000},  // claims the future
                                         {1, 100'000, 1}})                   // early in the clock's life
    EXPECT_EQ(net::BoundCallTime(c.claimed, c.arrival), c.expected) << c.claimed;
}

TEST(SharedClock, TimedCallsRoundTripAndAZeroTimeIsMalformed) {
  net::RpcCall call{2, 1234, "HandleMouseDownOnline", {1234, 3}, 987654321};
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(net::Encode(net::ClientMessage(call), bytes));
  EXPECT_EQ(bytes[0], static_cast<uint8_t>(net::MsgType::TimedRpc));
  const auto back = net::DecodeClientMessage(bytes.data(), bytes.size());
  ASSERT_TRUE(back);
  EXPECT_TRUE(std::get<net::RpcCall>(*back) == call);
  // Untimed calls keep their old encoding.
  call.madeAtUs = 0;
  std::vector<uint8_t> plain;
  ASSERT_TRUE(net::Encode(net::ClientMessage(call), plain));
  EXPECT_EQ(plain[0], static_cast<uint8_t>(net::MsgType::Rpc));
  // A timed call whose time is 0 is malformed.
  std::vector<uint8_t> zero = plain;
  zero[0] = static_cast<uint8_t>(net::MsgType::TimedRpc);
  zero.insert(zero.end(), 8, 0);
  EXPECT_FALSE(net::DecodeClientMessage(zero.data(), zero.size()));

  std::vector<uint8_t> event;
  ASSERT_TRUE(net::EncodeRpcEvent(7, net::RpcCall{0, 1234, "M", {1}}, event, 55));
  const auto ev = net::DecodeServerMessage(event.data(), event.size());
  ASSERT_TRUE(ev);
  EXPECT_TRUE(std::get<net::RpcEvent>(*ev) == (net::RpcEvent{7, 1234, "M", {1}, 55}));
  std::vector<uint8_t> reply;
  ASSERT_TRUE(net::Encode(net::ServerMessage(net::ClockSyncReply{1, 2}), reply));
  const auto r = net::DecodeServerMessage(reply.data(), reply.size());
  ASSERT_TRUE(r);
  EXPECT_TRUE(std::get<net::ClockSyncReply>(*r) == (net::ClockSyncReply{1, 2}));
}

// Two real clients share the server's clock closely, and a timed call reaches the other with
// the time it was made.
TEST(SharedClock, ClientsAgreeOnTheClockAndTimedCallsCarryTheirTime) {
  TestServer server;
  Device a(server.port()), b(server.port());
  MakeSceneView(a, 1, {"Mark"});
  int64_t madeAt = 0;
  rt::NetworkView& bv = MakeSceneView(b, 1, {});
  a.engine().FindAll<rt::NetworkView>().front()->RegisterRpc(
      "Timed", [&](const rt::RpcArgs&, const rt::RpcInfo& info) { madeAt = info.madeAtMicros; });
  MeetInRoom(a, b);
  PumpFor({&a, &b}, 1.2);  // a few clock samples each
  EXPECT_LT(std::abs(a.net().sharedTimeMicros() - b.net().sharedTimeMicros()), 20'000);
  // Made 50 ms ago: inside the bound, so it arrives as it was sent.
  const int64_t sent = b.net().sharedTimeMicros() - 50'000;
  bv.RpcAt("Timed", rt::RpcTarget::All, {}, sent);
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return madeAt != 0; }));
  EXPECT_EQ(madeAt, sent);
}

}  // namespace
}  // namespace nettest

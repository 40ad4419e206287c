// Streamed state: written by the owner at the serialization rate, read by the others in order,
// packed into few datagrams.
#include "net_fixture.h"

namespace nettest {
namespace {

// Strictly increasing, so a value read twice fails like one read out of order: {1, 2, 4} passes,
// {1, 2, 2} does not. Gaps are fine, since state may be lost. An empty vector passes too, which is
// why the tests wait for a number of reads first.
bool Increasing(const std::vector<float>& v) {
  for (size_t i = 1; i < v.size(); ++i)
    if (!(v[i] > v[i - 1])) return false;
  return true;
}

TEST(Stream, StateReachesTheReaderInOrderBlockByBlock) {
  TestServer server;
  Device a(server.port()), b(server.port());
  RegisterItem(a);
  RegisterItem(b);
  MeetInRoom(a, b);
  a.net().SetSerializationRate(50);
  rt::GameObject* item = a.net().InstantiateRoomObject("Item", rt::Vec3(0), rt::Quat(1, 0, 0, 0));
  // Set on the writer's components only, after the instantiate call with its identity rotation, so
  // the reader can have these values only from the stream.
  item->GetComponent<CounterState>()->rotation = rt::Quat(0.5f, 0.5f, 0.5f, 0.5f);
  item->GetComponent<CounterState>()->flag = true;
  item->GetComponent<VelocityState>()->velocity = rt::Vec3(1, 2, 3);
  ASSERT_TRUE(PumpUntil(
      {&a, &b}, [&] { return Items(b).size() == 1 && Items(b)[0]->GetComponent<CounterState>()->read.size() >= 20; }));
  auto* reader = Items(b)[0]->GetComponent<CounterState>();
  EXPECT_TRUE(Increasing(reader->read));
  EXPECT_EQ(reader->rotation, rt::Quat(0.5f, 0.5f, 0.5f, 0.5f));
  EXPECT_TRUE(reader->flag);
  // The wait looked at CounterState alone; this shows that the second component is read at least
  // as often as was asked of the first.
  EXPECT_GE(Items(b)[0]->GetComponent<VelocityState>()->read.size(), 20u);
  EXPECT_EQ(Items(b)[0]->GetComponent<VelocityState>()->read.back(), rt::Vec3(1, 2, 3));
  EXPECT_EQ(item->GetComponent<CounterState>()->read.size(), 0u);  // the writer never reads its own
  EXPECT_EQ(reader->writes, 0);                                    // nor does the reader write
}

TEST(Stream, OneTickOfAHundredAndTwoItemsTravelsInOneDatagramAndEveryItemGetsItsTurn) {
  TestServer server;
  Device a(server.port()), b(server.port());
  RegisterItem(a);
  RegisterItem(b);
  MeetInRoom(a, b);
  a.net().SetSerializationRate(25);
  for (int i = 0; i < 102; ++i) a.net().InstantiateRoomObject("Item", rt::Vec3(i, 0, 0), rt::Quat(1, 0, 0, 0));
  // 102 blocks of 54 bytes (three vectors, a rotation, two flags) never fit one tick: they take turns.
  const auto everyItemReadTwice = [&] {
    // Until all 102 exist on the reader, the read counts of those already there prove nothing.
    if (Items(b).size() != 102) return false;
    for (auto* v : Items(b))
      if (v->GetComponent<CounterState>()->read.size() < 2) return false;
    return true;
  };
  ASSERT_TRUE(PumpUntil({&a, &b}, everyItemReadTwice, 20));
  server.server().Stop();
  const auto& stats = a.net().streamWriter().stats();
  // Shows that the budget really was exceeded; with a load that fits, the limits below would hold
  // without any turn-taking.
  EXPECT_GT(stats.blocksDeferred, 0u);
  EXPECT_LE(stats.bytes, stats.messages * net::limits::kStreamTickBudget);
  // One message a tick at most, each one datagram.
  const int ticks = Items(a)[0]->GetComponent<CounterState>()->writes;
  const auto forwarded = server.server().lastStats().streamForwarded;
  EXPECT_GT(forwarded, 0u);
  // An upper limit and not an equality, because a stream message may be lost before it reaches the
  // server.
  EXPECT_LE(forwarded, static_cast<uint64_t>(ticks));
  for (auto* v : Items(b)) EXPECT_TRUE(Increasing(v->GetComponent<CounterState>()->read));
}

TEST(Stream, UnderSimulatedLagJitterAndLossStateStaysInOrderAndCallsAllArrive) {
  TestServer server;
  Device a(server.port()), b(server.port());
  RegisterItem(a);
  RegisterItem(b, {"Seq"});
  RegisterItem(a, {"Seq"});
  MeetInRoom(a, b);
  rt::NetworkSimulation bad;
  // Switched on only once both are in the room, so joining runs undisturbed and the loss falls on
  // the object, its stream and the calls.
  bad.enabled = true;
  // At 50 ticks a second the blocks are 20 ms apart, less than the 30 ms of jitter, so later ones
  // can overtake earlier ones. A block passes a's outgoing and b's incoming loss: 0.8 * 0.8 =
  // 0.64, so about a third never arrive.
  bad.outgoingLagMs = bad.incomingLagMs = 20;
  bad.outgoingJitterMs = bad.incomingJitterMs = 30;
  bad.outgoingLossPercent = bad.incomingLossPercent = 20;
  a.net().SetNetworkSimulation(bad);
  b.net().SetNetworkSimulation(bad);
  a.net().SetSerializationRate(50);
  rt::GameObject* item = a.net().InstantiateRoomObject("Item", rt::Vec3(0), rt::Quat(1, 0, 0, 0));
  for (int i = 0; i < 40; ++i) item->GetComponent<rt::NetworkView>()->Rpc("Seq", rt::RpcTarget::All, {i});
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] {
    return Items(b).size() == 1 && Items(b)[0]->GetComponent<CounterState>()->read.size() >= 20 &&
           std::count_if(b.events.begin(), b.events.end(),
                         [](const std::string& e) { return e.rfind("call", 0) == 0; }) == 40;
  }));
  EXPECT_TRUE(Increasing(Items(b)[0]->GetComponent<CounterState>()->read));
  // Counts calls only, skipping other events. A missing, repeated or swapped call makes the text
  // differ from the expected number at that point.
  int expected = 0;
  for (const auto& e : b.events)
    if (e.rfind("call", 0) == 0) {
      EXPECT_EQ(e, "call Seq from 1: " + std::to_string(expected++));
    }
  // Some state was lost on the way, never reordered.
  EXPECT_LT(Items(b)[0]->GetComponent<CounterState>()->read.size(),
            static_cast<size_t>(item->GetComponent<CounterState>()->writes));
}

TEST(Stream, TheNewMasterWritesAfterAMasterSwitch) {
  TestServer server;
  Device a(server.port()), b(server.port()), c(server.port());
  for (Device* d : {&a, &b, &c}) RegisterItem(*d);
  MeetInRoom(a, b, 3);
  StartMatchmaking(c, "1.2", kModeKey, 3);
  ASSERT_TRUE(PumpUntil({&a, &b, &c}, [&] { return c.net().inRoom(); }));
  a.net().InstantiateRoomObject("Item", rt::Vec3(0), rt::Quat(1, 0, 0, 0));
  ASSERT_TRUE(PumpUntil(
      {&a, &b, &c}, [&] { return Items(c).size() == 1 && !Items(c)[0]->GetComponent<CounterState>()->read.empty(); }));
  a.net().Disconnect();
  ASSERT_TRUE(PumpUntil({&a, &b, &c}, [&] { return b.net().isMasterClient(); }));
  auto* cReader = Items(c)[0]->GetComponent<CounterState>();
  // Taken once b is master. Blocks from a may still be on their way, so the wait below also asks
  // for writes on b, which a reader never makes.
  const size_t before = cReader->read.size();
  ASSERT_TRUE(PumpUntil({&b, &c}, [&] {
    return Items(b)[0]->GetComponent<CounterState>()->writes > 5 && cReader->read.size() > before + 3;
  }));
}

}  // namespace
}  // namespace nettest

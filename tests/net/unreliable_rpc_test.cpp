// Calls that the next one supersedes (a drag target every physics step) travel unreliably: the
// receiver owes no acknowledgement for them, they never overtake the reliable calls sent before
// them, and a lost one is simply gone. Buffered calls stay reliable.
#include "net_fixture.h"
#include "raw_peer.h"

namespace nettest {
namespace {

struct Forwarded {
  std::string method;
  rt::RpcArgs args;
  bool reliable;
  uint8_t channel;
};

std::vector<Forwarded> CallsTo(const RawPeer& p) {
  std::vector<Forwarded> out;
  for (size_t i = 0; i < p.received.size(); ++i) {
    const auto m = net::DecodeServerMessage(p.received[i].data(), p.received[i].size());
    if (const auto* e = m ? std::get_if<net::RpcEvent>(&*m) : nullptr)
      out.push_back({e->method, e->args, p.receivedReliably[i], p.receivedOnChannel[i]});
  }
  return out;
}

// The master of the room is a raw peer, so what reaches it can be read as it came.
class UnreliableRpc : public ::testing::Test {
 protected:
  void SetUp() override {
    master = Greeted(server.port());
    master->Send(net::CreateRoom{2, true, true, {{kModeKey, kModeKey}}, {kModeKey}});
    ASSERT_TRUE(master->WaitFor([&] { return master->First<net::JoinEnd>().has_value(); }));
    view = &MakeSceneView(other, 7, {"Press", "Drag"});
    StartMatchmaking(other);
    ASSERT_TRUE(PumpUntil({&other}, [&] {
      master->Service();
      return other.net().inRoom();
    }));
  }
  TestServer server;
  std::unique_ptr<RawPeer> master;
  Device other{server.port()};
  rt::NetworkView* view = nullptr;
};

TEST_F(UnreliableRpc, ItReachesTheMasterUnreliablyAndAfterTheCallsSentBeforeIt) {
  view->Rpc("Press", rt::RpcTarget::MasterClient, {1});
  view->RpcUnreliable("Drag", rt::RpcTarget::MasterClient, {2.5f});
  view->Rpc("Press", rt::RpcTarget::MasterClient, {3});
  ASSERT_TRUE(PumpUntil({&other}, [&] {
    master->Service();
    return CallsTo(*master).size() == 3;
  }));
  const auto calls = CallsTo(*master);
  EXPECT_EQ(calls[0].method, "Press");
  EXPECT_EQ(calls[1].method, "Drag");
  EXPECT_EQ(calls[1].args, (rt::RpcArgs{2.5f}));
  EXPECT_EQ(calls[2].args, (rt::RpcArgs{3}));
  EXPECT_EQ((std::vector<bool>{calls[0].reliable, calls[1].reliable, calls[2].reliable}),
            (std::vector<bool>{true, false, true}));
  for (const auto& c : calls) EXPECT_EQ(c.channel, net::kChannelReliable) << c.method;
}

TEST_F(UnreliableRpc, ALostOneIsGoneWhileTheReliableOnesArrive) {
  rt::NetworkSimulation loss;
  loss.enabled = true;
  loss.outgoingLossPercent = 100;  // every datagram that may be lost is
  other.net().SetNetworkSimulation(loss);
  for (int i = 0; i < 20; ++i) view->RpcUnreliable("Drag", rt::RpcTarget::MasterClient, {i});
  view->Rpc("Press", rt::RpcTarget::MasterClient, {1});
  ASSERT_TRUE(PumpUntil({&other}, [&] {
    master->Service();
    return !CallsTo(*master).empty();
  }));
  PumpFor({&other}, 0.05);
  master->Service();
  const auto calls = CallsTo(*master);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "Press");
}

TEST_F(UnreliableRpc, ABufferedOneStaysReliable) {
  view->RpcUnreliable("Drag", rt::RpcTarget::AllBuffered, {4});
  ASSERT_TRUE(PumpUntil({&other}, [&] {
    master->Service();
    return !CallsTo(*master).empty();
  }));
  EXPECT_TRUE(CallsTo(*master)[0].reliable);
}

}  // namespace
}  // namespace nettest

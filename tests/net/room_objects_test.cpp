// Room objects: made by template name on every client, owned by the room, kept for later
// joiners, destroyed by the master client only.
#include "net_fixture.h"

namespace nettest {
namespace {

// Drives clients through a test server and compares the room objects they hold. A test acts on one
// client, pumps the devices until a condition is met, then checks both sides. Ids turns a list of
// views into their view ids in the same order, so one comparison of two id lists covers membership
// and order together. The master role decides who may create or destroy, so several tests act as
// the other client or make the master leave.
std::vector<int> Ids(const std::vector<rt::NetworkView*>& views) {
  std::vector<int> out;
  for (auto* v : views) out.push_back(v->viewId());
  return out;
}

TEST(RoomObjects, AppearOnBothClientsAndVanishOnBothWhenTheMasterDestroysThem) {
  TestServer server;
  Device a(server.port()), b(server.port());
  RegisterItem(a);
  RegisterItem(b);
  MeetInRoom(a, b);
  std::vector<rt::GameObject*> made;
  // Gives the three objects different transforms, so a mixed-up or default one shows on the other
  // side: i = 2 sits at (2, 4, -1) and is turned 180 degrees.
  for (int i = 0; i < 3; ++i)
    made.push_back(
        a.net().InstantiateRoomObject("Item", rt::Vec3(i, 2.0f * i, -1.0f), rt::EulerDegrees({0, 90.0f * i, 0})));
  ASSERT_NE(made[2], nullptr);
  // An ASSERT, because the loop below indexes three entries in b's list.
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return Items(b).size() == 3; }));
  EXPECT_EQ(Ids(Items(a)), Ids(Items(b)));
  EXPECT_GE(Items(a)[0]->viewId(), rt::kFirstRoomViewId);
  for (size_t i = 0; i < 3; ++i) {
    rt::NetworkView* mine = Items(a)[i];
    rt::NetworkView* theirs = Items(b)[i];
    EXPECT_TRUE(mine->isRoomObject() && theirs->isRoomObject());
    // Owner 0 stands for the room and not a player, so isMine cannot come from the owner id here;
    // it follows the master role.
    EXPECT_EQ(mine->ownerId(), 0);
    EXPECT_TRUE(mine->isMine());  // the master's
    EXPECT_FALSE(theirs->isMine());
    EXPECT_EQ(theirs->gameObject().position(), rt::Vec3(i, 2.0f * i, -1.0f));
    // Positions are small whole numbers and compare exactly; rotations go through trigonometry, so
    // they get a tolerance of 0.01 degrees.
    EXPECT_LT(rt::AngleDegrees(theirs->gameObject().rotation(), mine->gameObject().rotation()), 0.01f);
  }
  // A non-master may not destroy; the object stays everywhere.
  EXPECT_FALSE(b.net().Destroy(Items(b)[1]->gameObject()));
  EXPECT_EQ(b.net().InstantiateRoomObject("Item", rt::Vec3(0), rt::Quat(1, 0, 0, 0)), nullptr);
  // Read while the object is alive: after the pumping below the id is all that is left to look it
  // up by. The repeated Destroy does use made[1] again, so it has to stay before any pumping.
  const int gone = made[1]->GetComponent<rt::NetworkView>()->viewId();
  EXPECT_TRUE(a.net().Destroy(*made[1]));
  EXPECT_FALSE(a.net().Destroy(*made[1]));  // a second request does nothing
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return Items(b).size() == 2 && Items(a).size() == 2; }));
  EXPECT_EQ(b.net().FindView(gone), nullptr);
  EXPECT_EQ(a.net().FindView(gone), nullptr);
  EXPECT_EQ(Ids(Items(a)), Ids(Items(b)));
}

TEST(RoomObjects, ALateJoinerGetsLiveObjectsAndBufferedCallsInTheirOrderBeforeJoining) {
  TestServer server;
  Device a(server.port()), b(server.port());
  RegisterItem(a, {"Mark"});
  RegisterItem(b, {"Mark"});
  rt::NetworkView& av = MakeSceneView(a, 1, {"Mark"});
  MakeSceneView(b, 1, {"Mark"});
  // Record when each copy comes to life on b.
  b.engine().RegisterTemplate("Probe", [&b](rt::Engine& e) -> rt::GameObject& {
    rt::GameObject& o = e.CreateObject("Probe");
    o.AddComponent<rt::NetworkView>();
    // Shares the list with the call and joined entries, so the position of this entry tells when
    // the copy was made relative to them.
    b.events.push_back("probe");
    return o;
  });
  a.engine().RegisterTemplate("Probe", [](rt::Engine& e) -> rt::GameObject& {
    rt::GameObject& o = e.CreateObject("Probe");
    o.AddComponent<rt::NetworkView>();
    return o;
  });
  // Only a enters for now; b has its templates and scene view ready but does not connect until the
  // objects, calls and removal are done.
  StartMatchmaking(a);
  ASSERT_TRUE(PumpUntil({&a}, [&] { return a.net().inRoom(); }));
  rt::GameObject* first = a.net().InstantiateRoomObject("Item", rt::Vec3(1, 0, 0), rt::Quat(1, 0, 0, 0));
  av.Rpc("Mark", rt::RpcTarget::AllBuffered, {1});
  rt::GameObject* dropped = a.net().InstantiateRoomObject("Item", rt::Vec3(2, 0, 0), rt::Quat(1, 0, 0, 0));
  dropped->GetComponent<rt::NetworkView>()->Rpc("Mark", rt::RpcTarget::AllBuffered, {2});  // goes with its object
  a.net().InstantiateRoomObject("Probe", rt::Vec3(3, 0, 0), rt::Quat(1, 0, 0, 0));
  first->GetComponent<rt::NetworkView>()->Rpc("Mark", rt::RpcTarget::AllBuffered, {3});
  PumpFor({&a}, 0.03);
  ASSERT_TRUE(a.net().Destroy(*dropped));
  PumpFor({&a}, 0.03);
  StartMatchmaking(b);
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Got("joined"); }));
  std::vector<std::string> order;
  // Keeps only the entries whose order matters here; rfind with position 0 is a prefix test.
  for (const auto& e : b.events)
    if (e == "probe" || e.rfind("call", 0) == 0 || e == "joined") order.push_back(e);
  // The room received Item 1, Mark 1, Item 2, Mark 2, Probe, Mark 3, then the removal of Item 2.
  // That removal takes Mark 2 along, which leaves Mark 1, Probe, Mark 3, and all of it must arrive
  // before the joined notice.
  EXPECT_EQ(order, (std::vector<std::string>{"call Mark from 1: 1", "probe", "call Mark from 1: 3", "joined"}));
  ASSERT_EQ(Items(b).size(), 2u);  // Item 1 and the probe
  EXPECT_EQ(Items(b)[0]->gameObject().position(), rt::Vec3(1, 0, 0));
  EXPECT_EQ(Ids(Items(a)), Ids(Items(b)));
}

TEST(RoomObjects, StayWhenTheMasterLeavesAndBelongToTheNewMaster) {
  TestServer server;
  Device a(server.port()), b(server.port());
  RegisterItem(a);
  RegisterItem(b);
  MeetInRoom(a, b);
  a.net().InstantiateRoomObject("Item", rt::Vec3(0), rt::Quat(1, 0, 0, 0));
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return Items(b).size() == 1; }));
  EXPECT_FALSE(Items(b)[0]->isMine());
  a.net().Disconnect();
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.net().isMasterClient(); }));
  // The object must survive the change of master as it is; what changes is the answer of isMine on
  // b's existing view.
  ASSERT_EQ(Items(b).size(), 1u);
  EXPECT_TRUE(Items(b)[0]->isMine());
  EXPECT_TRUE(b.net().Destroy(Items(b)[0]->gameObject()));
}

TEST(RoomObjects, ViewIdsNeverRepeatAcrossAMasterSwitch) {
  TestServer server;
  Device a(server.port()), b(server.port());
  RegisterItem(a);
  RegisterItem(b);
  MeetInRoom(a, b);
  // Nothing is pumped between these calls and the Disconnect, so the creations still have to go
  // out ahead of the goodbye.
  for (int i = 0; i < 3; ++i) a.net().InstantiateRoomObject("Item", rt::Vec3(0), rt::Quat(1, 0, 0, 0));
  a.net().Disconnect();
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.net().isMasterClient(); }));
  rt::GameObject* next = b.net().InstantiateRoomObject("Item", rt::Vec3(0), rt::Quat(1, 0, 0, 0));
  ASSERT_NE(next, nullptr);
  // The old master used kFirstRoomViewId + 0, + 1 and + 2, so the new one must go on at + 3
  // although it created none of them.
  EXPECT_EQ(next->GetComponent<rt::NetworkView>()->viewId(), rt::kFirstRoomViewId + 3);
  // A refusal would arrive later as an error event, so the server gets time to answer before the
  // check.
  PumpFor({&b}, 0.05);
  EXPECT_FALSE(b.GotPrefix("error"));  // the server took the id
}

TEST(RoomObjects, AnObjectTheFullBufferRefusesIsRemovedFromTheMaster) {
  net::ServerConfig config = TestServerConfig();
  config.limits.maxBufferedItems = 2;
  TestServer server(config);
  Device a(server.port()), b(server.port());
  RegisterItem(a);
  RegisterItem(b);
  MeetInRoom(a, b);
  // All three calls return an object, even the third: the master makes its copy at once and learns
  // of the refusal only while pumping.
  for (int i = 0; i < 3; ++i)
    ASSERT_NE(a.net().InstantiateRoomObject("Item", rt::Vec3(0), rt::Quat(1, 0, 0, 0)), nullptr);
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return a.Got("error 5") && Items(a).size() == 2; }));
  // Extra time, so that a third object wrongly passed on to b would still show up in the
  // comparison.
  PumpFor({&a, &b}, 0.05);
  EXPECT_EQ(Ids(Items(b)), Ids(Items(a)));  // both keep the two the room took
}

}  // namespace
}  // namespace nettest

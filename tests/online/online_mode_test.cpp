// The online scene installs the online mode: its copies keep their network parts, and each
// device's match runs through that mode.
#include <gtest/gtest.h>

#include "online/online_fixture.h"
#include "online/online_mode.h"
#include "platform/network.h"

namespace quorbit::testing {
namespace {

TEST(OnlineMode, TheOnlineSceneInstallsItAndItsCopiesKeepTheirNetworkParts) {
  TwoDevices d;
  ASSERT_TRUE(d.StartMatch());
  for (Device* device : {&d.a(), &d.b()}) {
    device->Use();
    EXPECT_NE(dynamic_cast<online::OnlineMode*>(&device->gm().mode()), nullptr);
    EXPECT_EQ(device->gm().statusNetwork, StatusNetwork::Online);
    ASSERT_FALSE(device->Items().empty());
    for (Object* item : device->Items()) {
      EXPECT_NE(item->GetComponent<rt::NetworkView>(), nullptr);
      EXPECT_NE(item->GetComponent<ObjectOnline>(), nullptr);
    }
  }
  // Only the master client's physics decides the heap.
  d.a().Use();
  EXPECT_TRUE(d.a().gm().mode().DecidesHeap(d.a().gm()));
  d.b().Use();
  EXPECT_FALSE(d.b().gm().mode().DecidesHeap(d.b().gm()));
}

}  // namespace
}  // namespace quorbit::testing

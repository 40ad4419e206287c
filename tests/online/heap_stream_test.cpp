// A real heap poured on the writer and streamed, one message a tick, through a link that loses
// and reorders datagrams: the reader ends on the writer's heap within the stated bounds, no
// tick's message outgrows one datagram, and while the pour is too big for a tick every item left
// out goes out within a few ticks.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <random>
#include <vector>

#include "roomnet/room_network.h"
#include "roomnet/stream_ticks.h"
#include "online/item_network_parts.h"
#include "online/item_stream_filter.h"
#include "online/network_rigidbody.h"
#include "online/network_smoothing.h"
#include "online/stream_quantize.h"
#include "platform/physics.h"
#include "support/engine_fixture.h"

namespace quorbit {
namespace {

constexpr int kItems = 60;
constexpr int kFirstViewId = 100;
constexpr int kStepsPerTick = 2;  // 50 physics steps, 25 ticks a second
constexpr int kTicksPerSecond = 25;

rt::GameObject& MakeItem(rt::Engine& engine, int i) {
  rt::GameObject& o = engine.CreateObject("Item" + std::to_string(i));
  auto& body = o.AddComponent<rt::Rigidbody>();
  body.mass = 1.0f;
  o.AddComponent<rt::BoxCollider>().size = rt::Vec3(0.5f);
  online::AddItemNetworkParts(o);
  o.GetComponent<rt::NetworkView>()->SetViewId(kFirstViewId + i);
  return o;
}

struct InFlight {
  uint32_t tick;
  int64_t dueTick;
  std::vector<uint8_t> entries;
};

float LargestAxis(const rt::Vec3& a, const rt::Vec3& b) {
  const rt::Vec3 d = glm::abs(a - b);
  return std::max({d.x, d.y, d.z});
}

TEST(HeapStream, ALossyReorderingLinkEndsOnTheWritersHeapWithinTheBounds) {
  // The writer owns its scene views: a room-service client in offline mode.
  rt::Engine::Services services;
  services.network = net::MakeRoomNetwork();
  rt::testing::EngineFixture writer(std::move(services));
  rt::testing::EngineFixture reader;  // never in a room: its copies only read
  ASSERT_TRUE(writer.engine().network().SetOfflineMode(true));

  writer.engine().MakeCurrent();
  rt::GameObject& floor = writer.engine().CreateObject("Floor");
  floor.AddComponent<rt::BoxCollider>().size = rt::Vec3(30.0f, 1.0f, 30.0f);
  floor.SetPosition(rt::Vec3(0.0f, -0.5f, 0.0f));
  std::mt19937 rng(16);
  std::uniform_real_distribution<float> spread(-1.5f, 1.5f);
  std::vector<rt::NetworkView*> writerViews;
  for (int i = 0; i < kItems; ++i) {
    rt::GameObject& o = MakeItem(writer.engine(), i);
    o.SetPosition(rt::Vec3(spread(rng), 1.0f + 0.6f * static_cast<float>(i % 12), spread(rng)));
    o.SetRotation(glm::normalize(rt::Quat(1.0f, spread(rng), spread(rng), spread(rng))));
    auto* body = o.GetComponent<rt::Rigidbody>();
    body->SetVelocity(rt::Vec3(4.0f * spread(rng), -12.0f, 4.0f * spread(rng)));
    body->SetAngularVelocity(rt::Vec3(6.0f * spread(rng), 3.0f, 0.0f));
    writerViews.push_back(o.GetComponent<rt::NetworkView>());
  }
  reader.engine().MakeCurrent();
  std::map<uint32_t, rt::NetworkView*> readerViews;
  for (int i = 0; i < kItems; ++i)
    readerViews[static_cast<uint32_t>(kFirstViewId + i)] = MakeItem(reader.engine(), i).GetComponent<rt::NetworkView>();

  net::StreamTickWriter packer;
  std::deque<InFlight> link;
  std::bernoulli_distribution lost(0.25);
  std::uniform_int_distribution<int> delay(0, 3);  // ticks: later datagrams overtake earlier ones
  uint32_t lastRead = 0;
  std::vector<uint64_t> deferredBefore(kItems, 0);
  std::vector<int> waitedInARow(kItems, 0);
  int longestWait = 0;
  size_t largestMessage = 0;
  const int ticks = 20 * kTicksPerSecond;
  for (int tick = 1; tick <= ticks; ++tick) {
    writer.engine().MakeCurrent();
    writer.Step(kStepsPerTick, 0.02f);
    const std::vector<uint8_t>& entries = packer.Write(writerViews, 1, kTicksPerSecond, nullptr);
    if (!entries.empty()) {
      largestMessage = std::max(largestMessage, net::kStreamDataHeaderBytes + entries.size());
      if (!lost(rng)) link.push_back({static_cast<uint32_t>(tick), tick + delay(rng), entries});
    }
    reader.engine().MakeCurrent();
    for (auto it = link.begin(); it != link.end();) {
      if (it->dueTick > tick) {
        ++it;
        continue;
      }
      // The stream channel is sequenced: a datagram older than one already read is dropped.
      if (it->tick > lastRead) {
        lastRead = it->tick;
        EXPECT_TRUE(net::ReadStreamEntries(
            it->entries.data(), it->entries.size(), 1,
            [&](uint32_t id) -> rt::NetworkView* { return readerViews.count(id) ? readerViews[id] : nullptr; }));
      }
      it = link.erase(it);
    }
    // An item left out of a tick goes out soon after: count each one's ticks waited in a row.
    writer.engine().MakeCurrent();
    for (size_t i = 0; i < writerViews.size(); ++i) {
      const uint64_t deferred = writerViews[i]->gameObject().GetComponent<ItemStreamFilter>()->ticksDeferred();
      waitedInARow[i] = deferred > deferredBefore[i] ? waitedInARow[i] + 1 : 0;
      deferredBefore[i] = deferred;
      longestWait = std::max(longestWait, waitedInARow[i]);
    }
  }
  EXPECT_LE(largestMessage, net::limits::kStreamTickBudget);
  EXPECT_GT(packer.stats().blocksDeferred, 0u) << "the pour was meant to outgrow some ticks";
  EXPECT_LE(longestWait, kTicksPerSecond / 2) << "an item waited more than half a second to be sent";

  for (int i = 0; i < kItems; ++i) {
    writer.engine().MakeCurrent();
    const rt::GameObject& w = writerViews[static_cast<size_t>(i)]->gameObject();
    const rt::Rigidbody& wb = *w.GetComponent<rt::Rigidbody>();
    reader.engine().MakeCurrent();
    const rt::GameObject& r = readerViews[static_cast<uint32_t>(kFirstViewId + i)]->gameObject();
    const auto& smoothing = *r.GetComponent<NetworkSmoothing>();
    const auto& body = *r.GetComponent<NetworkRigidbody>();
    EXPECT_LE(LargestAxis(smoothing.realPos, w.position()), stream::kPositionErrorBound) << i;
    EXPECT_LE(stream::AngleBetweenDegrees(smoothing.realRot, w.rotation()), stream::kRotationErrorDegrees) << i;
    EXPECT_LE(LargestAxis(body.velocityReceived, wb.velocity()), stream::kVelocityErrorBound) << i;
    EXPECT_LE(LargestAxis(body.angularVelocityReceived, wb.angularVelocity()), stream::kAngularVelocityErrorBound) << i;
    EXPECT_EQ(r.GetComponent<rt::Rigidbody>()->useGravity(), wb.useGravity()) << i;
    EXPECT_EQ(r.GetComponent<ItemStreamFilter>()->blocksRejected(), 0u);
  }
}

// A damaged block is dropped on its own: the parts keep their values and the next good block
// is read as usual.
TEST(HeapStream, ADamagedBlockIsDroppedAndTheNextOneRead) {
  rt::testing::EngineFixture reader;
  rt::GameObject& o = MakeItem(reader.engine(), 0);
  auto& filter = *o.GetComponent<ItemStreamFilter>();
  auto& smoothing = *o.GetComponent<NetworkSmoothing>();
  rt::NetworkView* view = o.GetComponent<rt::NetworkView>();
  const auto read = [&](const std::vector<uint8_t>& bytes) {
    rt::Stream s = rt::Stream::Reader(bytes.data(), bytes.size());
    filter.OnSerializeView(s, rt::StreamInfo{view, 1});
  };
  stream::Schema schema;
  for (auto f : {stream::Field::Position, stream::Field::Rotation, stream::Field::Velocity,
                 stream::Field::AngularVelocity, stream::Field::Gravity})
    schema.Add(f);
  stream::ItemState state;
  state.position = rt::Vec3(1.0f, 2.0f, 3.0f);
  std::vector<uint8_t> good;
  stream::EncodeItemBlock(schema, schema.all(), state, good);
  std::vector<uint8_t> cut(good.begin(), good.end() - 2);
  read(cut);
  EXPECT_EQ(filter.blocksRejected(), 1u);
  EXPECT_EQ(smoothing.realPos, rt::Vec3(0.0f));
  read(good);
  EXPECT_LE(LargestAxis(smoothing.realPos, state.position), stream::kPositionErrorBound);
}

}  // namespace
}  // namespace quorbit

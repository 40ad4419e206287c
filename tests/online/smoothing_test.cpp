// The reader's smoothing of streamed item motion and the body streamer.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "roomnet/room_network.h"
#include "online/item_network_parts.h"
#include "online/item_stream_filter.h"
#include "online/network_rigidbody.h"
#include "online/network_smoothing.h"
#include "online/stream_quantize.h"
#include "platform/physics.h"
#include "support/engine_fixture.h"

namespace quorbit {
namespace {

constexpr float kStep = 0.02f;
constexpr int kPing = 100;  // ms: long enough not to cap intervals of a few steps

// One block as a writer would send it: position then rotation.
void Feed(NetworkSmoothing& s, const rt::Vec3& position, const rt::Quat& rotation = rt::Quat(1, 0, 0, 0)) {
  std::vector<uint8_t> bytes;
  rt::Stream w = rt::Stream::Writer(bytes);
  w.SendNext(position);
  w.SendNext(rotation);
  rt::Stream r = rt::Stream::Reader(bytes.data(), bytes.size());
  s.OnSerializeView(r, rt::StreamInfo{});
}

// Samples every other step, each a little further, until the interval is measured; the copy
// ends on the last one.
void WarmUp(NetworkSmoothing& s) {
  for (int step = 0; step < 12; ++step) {
    if (step % 2 == 0) Feed(s, rt::Vec3(1e-3f * static_cast<float>(step + 1), 0, 0));
    s.Smooth(kStep, kPing);
  }
  Feed(s, rt::Vec3(0.0f));
  s.Smooth(kStep, kPing);
  s.gameObject().SetPosition(rt::Vec3(0.0f));
  s.Smooth(kStep, kPing);
}

class SmoothingTest : public ::testing::Test {
 protected:
  NetworkSmoothing& Make() {
    rt::GameObject& o = f_.engine().CreateObject("Copy");
    return o.AddComponent<NetworkSmoothing>();
  }
  rt::testing::EngineFixture f_;
};

TEST_F(SmoothingTest, FactorsFollowTheSampleInterval) {
  const struct {
    int every;
    std::vector<float> cycle;  // factors from a sample step on
  } cases[] = {
      {1, {1.0f}},
      {2, {2.0f / 7.0f, 2.0f / 7.0f}},
      {3, {1.0f / 7.0f, 2.0f / 7.0f, 1.0f / 7.0f}},
  };
  for (const auto& c : cases) {
    NetworkSmoothing& s = Make();
    std::vector<float> factors;
    for (int step = 0; step < 30; ++step) {
      if (step % c.every == 0) Feed(s, rt::Vec3(0.1f * static_cast<float>(step + 1), 0, 0));
      s.Smooth(kStep, kPing);
      factors.push_back(s.speedLerpPosition);
    }
    // After the first intervals have been measured the factors repeat with the samples.
    for (int step = 18; step < 30; ++step)
      EXPECT_NEAR(factors[static_cast<size_t>(step)], c.cycle[static_cast<size_t>(step % c.every)], 1e-6f)
          << "every " << c.every << " step " << step;
  }
}

TEST_F(SmoothingTest, FirstSampleIsAppliedInFull) {
  NetworkSmoothing& s = Make();
  Feed(s, rt::Vec3(0.5f, 0.2f, 0.0f));
  s.Smooth(kStep, kPing);
  EXPECT_FLOAT_EQ(s.speedLerpPosition, 1.0f);
  EXPECT_EQ(s.gameObject().position(), rt::Vec3(0.5f, 0.2f, 0.0f));
}

TEST_F(SmoothingTest, EveryOtherStepTheCopyCoversTwoSeventhsOfTheWay) {
  NetworkSmoothing& s = Make();
  WarmUp(s);
  Feed(s, rt::Vec3(0.7f, 0, 0));
  s.Smooth(kStep, kPing);
  EXPECT_NEAR(s.gameObject().position().x, 0.2f, 1e-5f);
  s.Smooth(kStep, kPing);
  EXPECT_NEAR(s.gameObject().position().x, 0.2f + 0.5f * 2.0f / 7.0f, 1e-5f);
}

TEST_F(SmoothingTest, JumpsToASampleStillMoreThanOneUnitAwayAtTheNextStep) {
  const struct {
    float distance;
    bool local;
    bool jumps;
  } cases[] = {{5.0f, false, true}, {1.2f, false, false}, {5.0f, true, false}};
  for (const auto& c : cases) {
    NetworkSmoothing& s = Make();
    s.isLocalPosition = c.local;
    WarmUp(s);
    Feed(s, rt::Vec3(c.distance, 0, 0));
    s.Smooth(kStep, kPing);
    const float afterMove = c.distance * 2.0f / 7.0f;
    EXPECT_NEAR(s.gameObject().position().x, afterMove, 1e-4f);
    EXPECT_EQ(s.isTeleport, c.jumps) << c.distance;
    s.Smooth(kStep, kPing);
    if (c.jumps) EXPECT_FLOAT_EQ(s.gameObject().position().x, c.distance);
    else EXPECT_LT(s.gameObject().position().x, c.distance - 1e-3f);
  }
}

TEST_F(SmoothingTest, MoveTowardsAndRotateTowardsNeverOvershoot) {
  NetworkSmoothing& s = Make();
  s.isLocalPosition = true;  // no jumps
  s.typeSyncPosition = TypeSyncPosition::MoveTowards;
  s.typeSyncRotation = TypeSyncRotation::RotateTowards;
  const rt::Quat target = glm::angleAxis(glm::radians(2.5f), rt::Vec3(0, 1, 0));
  Feed(s, rt::Vec3(2.5f, 0, 0), target);
  const float expected[] = {1.0f, 2.0f, 2.5f, 2.5f};
  for (const float x : expected) {
    s.Smooth(kStep, kPing);
    EXPECT_NEAR(s.gameObject().localPosition().x, x, 1e-5f);
  }
  EXPECT_NEAR(rt::AngleDegrees(s.gameObject().rotation(), target), 0.0f, 1e-2f);
}

TEST_F(SmoothingTest, ZeroPingAppliesEverySampleInFull) {
  NetworkSmoothing& s = Make();
  for (int step = 0; step < 20; ++step) {
    if (step % 2 == 0) Feed(s, rt::Vec3(0.1f * static_cast<float>(step), 0, 0));
    s.Smooth(kStep, 0);
    EXPECT_FLOAT_EQ(s.speedLerpPosition, 1.0f);
  }
}

TEST_F(SmoothingTest, ARotationAndItsNegationCountAsDifferent) {
  NetworkSmoothing& s = Make();
  const rt::Quat q = glm::angleAxis(glm::radians(30.0f), rt::Vec3(0, 0, 1));
  Feed(s, rt::Vec3(0.0f), q);
  s.Smooth(kStep, kPing);
  s.Smooth(kStep, kPing);
  EXPECT_FLOAT_EQ(s.timeLerpRot, kStep);
  Feed(s, rt::Vec3(0.0f), -q);
  s.Smooth(kStep, kPing);
  EXPECT_FLOAT_EQ(s.timeLerpRot, 0.0f);
  EXPECT_FLOAT_EQ(s.timeLerpRot2, kStep);
}

TEST_F(SmoothingTest, ADamagedBlockChangesNothing) {
  NetworkSmoothing& s = Make();
  Feed(s, rt::Vec3(1, 2, 3));
  const uint8_t shortBlock[5] = {1, 2, 3, 4, 5};
  rt::Stream r = rt::Stream::Reader(shortBlock, sizeof shortBlock);
  s.OnSerializeView(r, rt::StreamInfo{});
  EXPECT_EQ(s.realPos, rt::Vec3(1, 2, 3));
}

TEST(SmoothingRates, SendRatesFollowThePhysicsStep) {
  const auto at50 = NetworkSmoothing::RatesForStep(0.02f);
  EXPECT_EQ(at50.send, 50);
  EXPECT_EQ(at50.serialization, 25);
  const auto at60 = NetworkSmoothing::RatesForStep(1.0f / 60.0f);
  EXPECT_EQ(at60.send, 59);
  EXPECT_EQ(at60.serialization, 29);
}

class BodyStreamTest : public ::testing::Test {
 protected:
  BodyStreamTest() {
    rt::GameObject& o = f_.engine().CreateObject("Copy");
    body_ = &o.AddComponent<rt::Rigidbody>();
    o.AddComponent<rt::SphereCollider>();
    view_ = &o.AddComponent<rt::NetworkView>();
    streamer_ = &o.AddComponent<NetworkRigidbody>();
  }
  void Read(const std::vector<uint8_t>& bytes) {
    rt::Stream r = rt::Stream::Reader(bytes.data(), bytes.size());
    streamer_->OnSerializeView(r, rt::StreamInfo{view_, 7});
  }
  rt::testing::EngineFixture f_;
  rt::Rigidbody* body_ = nullptr;
  rt::NetworkView* view_ = nullptr;
  NetworkRigidbody* streamer_ = nullptr;
};

TEST_F(BodyStreamTest, TheReaderBodyTakesTheReceivedVelocitiesEveryStep) {
  std::vector<uint8_t> bytes;
  rt::Stream w = rt::Stream::Writer(bytes);
  w.SendNext(rt::Vec3(1, 2, 3));
  w.SendNext(rt::Vec3(0, 4, 0));
  w.SendNext(false);
  Read(bytes);
  EXPECT_FALSE(body_->useGravity());  // applied at once
  for (int i = 0; i < 3; ++i) {
    streamer_->FixedUpdate();
    EXPECT_EQ(body_->velocity(), rt::Vec3(1, 2, 3));
    EXPECT_EQ(body_->angularVelocity(), rt::Vec3(0, 4, 0));
    f_.Step(1, 0.02f);
  }
}

TEST_F(BodyStreamTest, WithoutVelocityInTheStreamTheReaderBodyIsHeldStill) {
  streamer_->m_SynchronizeVelocity = false;
  body_->SetVelocity(rt::Vec3(5, 0, 0));
  std::vector<uint8_t> bytes;
  rt::Stream w = rt::Stream::Writer(bytes);
  w.SendNext(rt::Vec3(0, 1, 0));
  w.SendNext(true);
  Read(bytes);
  streamer_->FixedUpdate();
  EXPECT_EQ(body_->velocity(), rt::Vec3(0.0f));
  EXPECT_EQ(body_->angularVelocity(), rt::Vec3(0, 1, 0));
}

TEST_F(BodyStreamTest, ABlockForAnotherViewIsIgnored) {
  std::vector<uint8_t> bytes;
  rt::Stream w = rt::Stream::Writer(bytes);
  w.SendNext(rt::Vec3(1, 2, 3));
  w.SendNext(rt::Vec3(0.0f));
  w.SendNext(true);
  rt::GameObject& other = f_.engine().CreateObject("Other");
  auto& otherView = other.AddComponent<rt::NetworkView>();
  otherView.SetViewId(5);
  rt::Stream r = rt::Stream::Reader(bytes.data(), bytes.size());
  streamer_->OnSerializeView(r, rt::StreamInfo{&otherView, 7});
  EXPECT_EQ(streamer_->velocityReceived, rt::Vec3(0.0f));
}

// The filter on a writer: a room-service client in offline mode owns its scene views.
TEST(ItemStreamFilter, LeavesOutAnUnmovedItemAndSendsEveryRealMove) {
  rt::Engine::Services services;
  services.network = net::MakeRoomNetwork();
  rt::testing::EngineFixture f(std::move(services));
  ASSERT_TRUE(f.engine().network().SetOfflineMode(true));
  rt::GameObject& o = f.engine().CreateObject("Item");
  auto& body = o.AddComponent<rt::Rigidbody>();
  o.AddComponent<rt::SphereCollider>();
  online::AddItemNetworkParts(o);
  rt::NetworkView& view = *o.GetComponent<rt::NetworkView>();
  view.SetViewId(5);
  ItemStreamFilter& filter = *o.GetComponent<ItemStreamFilter>();
  std::vector<bool> sent;
  const auto tick = [&] {
    std::vector<uint8_t> bytes;
    rt::Stream w = rt::Stream::Writer(bytes);
    filter.OnSerializeView(w, rt::StreamInfo{&view, 0});
    sent.push_back(!bytes.empty());
    return bytes.size();
  };
  // On a point the stream carries exactly, so the creeps below are measured from the reader's copy.
  o.SetPosition(stream::RoundTripPosition(rt::Vec3(1.0f, 1.0f, 1.0f)));
  // Five field bits, position (3 x 15 bits), rotation (2 + 3 x 12), velocity and angular velocity
  // of a body at rest (1 + 3 x 5 each) and the gravity switch: 121 bits.
  EXPECT_EQ(tick(), 16u);
  for (int i = 1; i < 60; ++i) tick();
  // The first tick, three repeats, then one in fifty.
  for (int i = 0; i < 60; ++i) EXPECT_EQ(sent[static_cast<size_t>(i)], i <= 3 || i == 53) << i;

  const struct {
    const char* change;
    std::function<void()> apply;
    bool sends;
  } moves[] = {
      {"creeps 0.3 mm", [&] { o.SetPosition(o.position() + rt::Vec3(0.0003f, 0, 0)); }, false},
      {"creeps 0.3 mm more", [&] { o.SetPosition(o.position() + rt::Vec3(0.0003f, 0, 0)); }, true},
      {"turns 0.05 degrees",
       [&] { o.SetRotation(glm::angleAxis(glm::radians(0.05f), rt::Vec3(0, 1, 0)) * o.rotation()); }, false},
      {"turns 0.1 degrees more",
       [&] { o.SetRotation(glm::angleAxis(glm::radians(0.1f), rt::Vec3(0, 1, 0)) * o.rotation()); }, true},
      {"speeds up by 2 cm/s", [&] { body.SetVelocity(rt::Vec3(0, 0, 0.02f)); }, true},
      {"switches gravity off", [&] { body.SetUseGravity(false); }, true},
  };
  for (const auto& m : moves) {
    for (int i = 0; i < 10; ++i) tick();  // past the repeats of any earlier move
    const uint64_t before = filter.ticksSent();
    m.apply();
    tick();
    EXPECT_EQ(filter.ticksSent() - before, m.sends ? 1u : 0u) << m.change;
  }
}

// Receipts the test hands out: every tick read, except the ones it names lost or in flight.
class ScriptedReceipts : public rt::StreamReceipts {
 public:
  std::vector<uint32_t> lost, inFlight;
  uint32_t gen = 1;
  [[nodiscard]] bool tracking() const override { return true; }
  [[nodiscard]] uint32_t generation() const override { return gen; }
  [[nodiscard]] rt::StreamDelivery DeliveryOf(uint32_t tick) const override {
    if (std::find(lost.begin(), lost.end(), tick) != lost.end()) return rt::StreamDelivery::Lost;
    if (std::find(inFlight.begin(), inFlight.end(), tick) != inFlight.end()) return rt::StreamDelivery::InFlight;
    return rt::StreamDelivery::Read;
  }
};

// With the readers' receipts a field goes again only when it changes or its tick was lost: no
// repeats, no refreshes.
TEST(ItemStreamFilter, WithReceiptsAFieldGoesAgainOnlyWhenItChangesOrItsTickWasLost) {
  rt::Engine::Services services;
  services.network = net::MakeRoomNetwork();
  rt::testing::EngineFixture f(std::move(services));
  ASSERT_TRUE(f.engine().network().SetOfflineMode(true));
  rt::GameObject& o = f.engine().CreateObject("Item");
  o.AddComponent<rt::Rigidbody>();
  o.AddComponent<rt::SphereCollider>();
  online::AddItemNetworkParts(o);
  rt::NetworkView& view = *o.GetComponent<rt::NetworkView>();
  view.SetViewId(5);
  ItemStreamFilter& filter = *o.GetComponent<ItemStreamFilter>();
  ScriptedReceipts receipts;
  uint32_t tickNumber = 0;
  const auto tick = [&] {
    std::vector<uint8_t> bytes;
    rt::Stream w = rt::Stream::Writer(bytes);
    filter.OnSerializeView(w, rt::StreamInfo{&view, 0, ++tickNumber, &receipts});
    return !bytes.empty();
  };
  o.SetPosition(stream::RoundTripPosition(rt::Vec3(1.0f, 1.0f, 1.0f)));
  receipts.inFlight = {1};
  EXPECT_TRUE(tick());                               // the first block
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(tick());  // on its way: nothing again
  receipts.inFlight.clear();
  for (int i = 0; i < 80; ++i) EXPECT_FALSE(tick()) << i;  // read: no repeats, no refresh

  // A move goes once; its tick is lost: the move goes again, once.
  o.SetPosition(o.position() + rt::Vec3(0.01f, 0, 0));
  EXPECT_TRUE(tick());
  receipts.lost = {tickNumber};
  EXPECT_TRUE(tick());
  EXPECT_EQ(filter.fieldsResent(), 1u);  // the position alone
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(tick());

  // Other readers: what the earlier ones read says nothing of theirs, so every field goes again.
  receipts.gen = 2;
  receipts.lost = {1, tickNumber - 10};
  EXPECT_TRUE(tick());
  EXPECT_FALSE(tick());
}

}  // namespace
}  // namespace quorbit

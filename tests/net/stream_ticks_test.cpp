// Packing one tick of owned views: one message within the tick's budget, ids in order, the most
// urgent views first, every view in its turn, and a block too big for any tick left out with a
// log line instead of a message the server would refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/protocol.h"
#include "roomnet/room_network.h"
#include "roomnet/stream_ticks.h"
#include "platform/network.h"
#include "support/engine_fixture.h"

namespace nettest {
namespace {

// Writes `size` bytes a tick with a fixed urgency and remembers whether they went out.
class Blob : public rt::Component, public rt::StreamObserver {
 public:
  size_t size = 20;
  float urgency = 1.0f;
  std::vector<bool> outcomes;
  void OnSerializeView(rt::Stream& s, const rt::StreamInfo&) override {
    if (!s.IsWriting()) return;
    const std::vector<uint8_t> bytes(size, 0x5a);
    s.SendBytes(bytes.data(), bytes.size());
  }
  float StreamUrgency() const override { return urgency; }
  void OnStreamSent(bool sent) override { outcomes.push_back(sent); }
};

class StreamTicks : public ::testing::Test {
 protected:
  StreamTicks() : f_(Services()) { (void)f_.engine().network().SetOfflineMode(true); }
  static rt::Engine::Services Services() {
    rt::Engine::Services s;
    s.network = net::MakeRoomNetwork();
    return s;
  }
  Blob& Add(int viewId, size_t size, float urgency = 1.0f) {
    rt::GameObject& o = f_.engine().CreateObject(std::to_string(viewId));
    auto& view = o.AddComponent<rt::NetworkView>();
    view.SetViewId(viewId);
    auto& blob = o.AddComponent<Blob>();
    blob.size = size;
    blob.urgency = urgency;
    view.AddObserved(blob);
    views_.push_back(&view);
    return blob;
  }
  std::vector<uint32_t> Ids(const std::vector<uint8_t>& entries) {
    std::vector<uint32_t> ids;
    EXPECT_TRUE(net::ForEachStreamEntry(entries.data(), entries.size(),
                                        [&](const net::StreamEntry& e) { ids.push_back(e.viewId); }));
    return ids;
  }
  rt::testing::EngineFixture f_;
  std::vector<rt::NetworkView*> views_;
  std::vector<std::string> log_;
  net::StreamTickWriter writer_{net::StreamTickWriter::Settings{100, 0}};
  std::function<void(const std::string&)> Log() {
    return [this](const std::string& l) { log_.push_back(l); };
  }
};

TEST_F(StreamTicks, TheMostUrgentGoFirstInIdOrderAndEveryViewGetsItsTurn) {
  Blob& low = Add(10, 20, 1.0f);
  Add(11, 20, 5.0f);
  Add(12, 20, 1.0f);
  Add(13, 20, 9.0f);
  Add(14, 20, 1.0f);
  // 100 bytes: the message header and four entries of 21 bytes.
  EXPECT_EQ(Ids(writer_.Write(views_, 1, 25, Log())), (std::vector<uint32_t>{10, 11, 12, 13}));
  // The one left out has gathered urgency: it goes now, before a still item's.
  const std::vector<uint32_t> second = Ids(writer_.Write(views_, 1, 25, Log()));
  EXPECT_NE(std::find(second.begin(), second.end(), 14u), second.end());
  EXPECT_EQ(low.outcomes.size(), 2u);
  for (int tick = 0; tick < 20; ++tick) {
    const std::vector<uint8_t>& entries = writer_.Write(views_, 1, 25, Log());
    EXPECT_LE(net::kStreamDataHeaderBytes + entries.size(), 100u);
  }
  for (rt::NetworkView* v : views_) {
    const auto& outcomes = v->gameObject().GetComponent<Blob>()->outcomes;
    int inARow = 0, most = 0;
    for (bool sent : outcomes) most = std::max(most, inARow = sent ? 0 : inARow + 1);
    EXPECT_LE(most, 9) << v->viewId();  // a still view waits at most as long as a mover gathers
  }
  EXPECT_TRUE(log_.empty());
}

TEST_F(StreamTicks, ABlockTooBigForAnyTickIsLeftOutWithALogLine) {
  writer_.SetSettings(net::StreamTickWriter::Settings{net::limits::kStreamTickBudget, 0});
  Add(5, 10);
  Blob& big = Add(6, net::limits::kMaxStreamEntryBytes + 1);
  Add(7, 10);
  const std::vector<uint8_t> entries = writer_.Write(views_, 1, 25, Log());
  EXPECT_EQ(Ids(entries), (std::vector<uint32_t>{5, 7}));
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_NE(log_[0].find("view 6 streams 1025 bytes a tick"), std::string::npos) << log_[0];
  EXPECT_EQ(big.outcomes, std::vector<bool>{false});
  // What goes out is a message the server takes.
  std::vector<uint8_t> message;
  ASSERT_TRUE(net::Encode(net::ClientMessage(net::StreamData{1, entries.data(), entries.size()}), message));
  EXPECT_TRUE(net::DecodeClientMessage(message.data(), message.size()));
}

TEST_F(StreamTicks, TheByteRateSpreadsAFullHeapOverTicks) {
  writer_.SetSettings(net::StreamTickWriter::Settings{net::limits::kStreamTickBudget, 2500});
  for (int i = 0; i < 60; ++i) Add(100 + i, 18);
  size_t bytes = 0;
  for (int tick = 0; tick < 250; ++tick) {
    const std::vector<uint8_t>& entries = writer_.Write(views_, 1, 25, Log());
    if (!entries.empty()) bytes += net::kStreamDataHeaderBytes + entries.size();
  }
  // Ten seconds at 2,500 bytes a second, and the one datagram's worth it may start with.
  EXPECT_LE(bytes, 10u * 2500u + net::limits::kStreamTickBudget);
  EXPECT_GT(bytes, 9u * 2500u);
  EXPECT_EQ(writer_.stats().messages, 250u);
}

}  // namespace
}  // namespace nettest

#include "compact_stream_load.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "net/protocol.h"
#include "online/item_block.h"
#include "platform/network.h"

namespace benchload {

std::vector<std::vector<uint8_t>> CompactTickPackets(uint32_t tick, int64_t nowUs, int items) {
  using quorbit::stream::Field;
  quorbit::stream::Schema schema;
  for (Field f : {Field::Position, Field::Rotation, Field::Velocity, Field::AngularVelocity, Field::Gravity})
    schema.Add(f);
  // Every field of every item changes every tick: the most a tick can hold.
  std::vector<std::vector<uint8_t>> blocks(static_cast<size_t>(items));
  for (int i = 0; i < items; ++i) {
    const float t = static_cast<float>(tick) * 0.04f + static_cast<float>(i);
    quorbit::stream::ItemState s;
    s.position = rt::Vec3(3.0f * std::sin(t), 1.0f + std::fabs(std::cos(t)), 3.0f * std::cos(t * 0.7f));
    s.rotation = glm::normalize(rt::Quat(std::cos(t), std::sin(t), 0.3f, -0.2f));
    s.velocity = rt::Vec3(21.0f * std::cos(t), -9.0f, 4.0f * std::sin(t));
    s.angularVelocity = rt::Vec3(5.0f, -3.0f * std::sin(t), 2.0f);
    s.gravity = (i % 2) == 0;
    quorbit::stream::EncodeItemBlock(schema, schema.all(), s, blocks[static_cast<size_t>(i)]);
  }
  // Items take turns: this tick's share starts where the last tick's ended.
  std::vector<int> chosen;
  size_t used = net::kStreamDataHeaderBytes;
  const int first = items > 0 ? static_cast<int>((tick * 47u) % static_cast<uint32_t>(items)) : 0;
  for (int k = 0; k < items; ++k) {
    const int i = (first + k) % items;
    const auto id = static_cast<uint32_t>(rt::kFirstRoomViewId + i);
    const size_t need = net::StreamEntrySize(id - 1, id, blocks[static_cast<size_t>(i)].size());
    if (used + need > net::limits::kStreamTickBudget) break;
    used += need;
    chosen.push_back(i);
  }
  // The first entry (and the one after a wrap) takes the long form: make room for it.
  const auto exact = [&](std::vector<int> ids) {
    std::sort(ids.begin(), ids.end());
    size_t total = net::kStreamDataHeaderBytes;
    uint32_t previous = 0;
    for (int i : ids) {
      const auto id = static_cast<uint32_t>(rt::kFirstRoomViewId + i);
      total += net::StreamEntrySize(previous, id, blocks[static_cast<size_t>(i)].size());
      previous = id;
    }
    return total;
  };
  while (!chosen.empty() && exact(chosen) > net::limits::kStreamTickBudget) chosen.pop_back();
  std::sort(chosen.begin(), chosen.end());
  std::vector<uint8_t> entries;
  uint32_t previous = 0;
  for (size_t k = 0; k < chosen.size(); ++k) {
    std::vector<uint8_t>& block = blocks[static_cast<size_t>(chosen[k])];
    if (k == 0 && block.size() >= sizeof nowUs) std::memcpy(block.data(), &nowUs, sizeof nowUs);
    const auto id = static_cast<uint32_t>(rt::kFirstRoomViewId + chosen[k]);
    if (net::AppendStreamEntry(entries, previous, id, block.data(), block.size())) previous = id;
  }
  std::vector<std::vector<uint8_t>> out(1);
  if (!net::Encode(net::ClientMessage(net::StreamData{tick, entries.data(), entries.size()}), out.back())) out.clear();
  return out;
}

}  // namespace benchload

namespace benchload {

namespace {
// A send time no real clock shows, to find where a recorded tick carries it.
constexpr int64_t kTimeMark = 0x5a17'3c0f'e1d2'9b84;
constexpr size_t kTickAt = 1;  // after the message type, little-endian as the wire writes it
}  // namespace

RecordedStream::RecordedStream(int items) {
  // The items take turns by the tick times 47 modulo their count: that many ticks hold every turn.
  const int turns = std::max(1, items);
  for (int t = 0; t < turns; ++t) {
    std::vector<std::vector<uint8_t>> packets = CompactTickPackets(static_cast<uint32_t>(t), kTimeMark, items);
    Tick tick;
    if (!packets.empty()) tick.bytes = std::move(packets.front());
    uint8_t mark[sizeof kTimeMark];
    std::memcpy(mark, &kTimeMark, sizeof mark);
    const auto at = std::search(tick.bytes.begin(), tick.bytes.end(), std::begin(mark), std::end(mark));
    tick.timeAt = at == tick.bytes.end() ? 0 : static_cast<size_t>(at - tick.bytes.begin());
    largest_ = std::max(largest_, tick.bytes.size());
    ticks_.push_back(std::move(tick));
  }
}

size_t RecordedStream::Write(uint32_t tick, int64_t nowUs, uint8_t* out) const {
  const Tick& t = ticks_[tick % ticks_.size()];
  if (t.bytes.size() < kTickAt + 4) return 0;
  std::memcpy(out, t.bytes.data(), t.bytes.size());
  for (int i = 0; i < 4; ++i) out[kTickAt + size_t(i)] = static_cast<uint8_t>(tick >> (8 * i));
  if (t.timeAt) std::memcpy(out + t.timeAt, &nowUs, sizeof nowUs);
  return t.bytes.size();
}

}  // namespace benchload

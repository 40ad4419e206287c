// libFuzzer target for the room service's message decoder: any bytes, from a client or from a
// server, must decode or be refused without reading out of bounds; whatever decodes the encoder
// must take (the limits are one on both sides), and its bytes decode to an equal message whose
// bytes are the same again.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "net/protocol.h"
#include "platform/network.h"

namespace {

template <class M, class Decode>
void RoundTrip(const M& m, Decode decode) {
  std::vector<uint8_t> once;
  if (!net::Encode(m, once)) std::abort();
  const auto again = decode(once.data(), once.size());
  if (!again || !(*again == m)) std::abort();
  std::vector<uint8_t> twice;
  if (!net::Encode(*again, twice) || twice != once) std::abort();
}

}  // namespace

/// One well-formed message of each kind and direction, for the replay without libFuzzer.
std::vector<std::vector<uint8_t>> FuzzSeeds() {
  static const uint8_t entries[] = {0x07, 0xe8, 0x07, 0x03, 1, 2, 3, 0x0e, 9};
  const net::ClientMessage client[] = {
      net::Hello{net::kProtocolVersion, "1.2"},
      net::JoinRandom{2, 1, {{"QuorbitTypeGamePVPSizeRoom2", "QuorbitTypeGamePVPSizeRoom2"}}},
      net::CreateRoom{2, true, false, {{"k", "v"}}, {"k"}},
      net::RpcCall{1, 1000, "SetIDPlayer", {7, -5, 1.5f, true, false}},
      net::RpcCall{2, 1001, "SyncPosMouseWorld", {-1.25f, 0.0f, 3.0f}, 123456789},
      net::InstantiateRequest{1234, 3, "Item_7", {{1, 2, 3}, {0, 0.7071f, 0, 0.7071f}}, 0},
      net::DestroyRequest{1234},
      net::StreamData{77, entries, sizeof entries},
      net::ClaimSeat{{1, 2, 3}, "room-0a1b2c"},
      net::Ping{42},
  };
  const net::ServerMessage server[] = {
      net::Refused{6, "the server speaks protocol 1"},
      net::JoinBegin{"room-abc", 2, 1, 2, true, false, {{"k", "v"}}, {"k"}, {1, 2}, 1005},
      net::PlayerLeft{1, 2},
      net::RpcEvent{2, 1000, "HandleDestroy", {1, 2.5f, true}, 99},
      net::InstantiateEvent{1000, 1, "Item", {{-1, 0, 1}, {0, 0, 0, 1}}, 0},
      net::StreamEvent{3, 77, entries, sizeof entries},
      net::ErrorEvent{5, 7, 1000, "the room's buffer is full"},
      net::SeatReserved{"room-0a1b2c", "game1.example.net", 47810, {9, 8, 7}},
      net::ClockSyncReply{1, 2},
  };
  std::vector<std::vector<uint8_t>> seeds;
  for (const auto& m : client)
    if (seeds.emplace_back(); !net::Encode(m, seeds.back())) std::abort();
  for (const auto& m : server)
    if (seeds.emplace_back(); !net::Encode(m, seeds.back())) std::abort();
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (const auto m = net::DecodeClientMessage(data, size)) RoundTrip(*m, net::DecodeClientMessage);
  if (const auto m = net::DecodeServerMessage(data, size)) RoundTrip(*m, net::DecodeServerMessage);
  size_t total = 0;
  (void)net::ForEachStreamEntry(data, size, [&](const net::StreamEntry& e) {  // malformed input is the point
    total += e.size;
    // A reader takes typed values from each block until it runs dry.
    rt::Stream s = rt::Stream::Reader(e.data, e.size);
    for (size_t i = 0; s.ok() && i < e.size; ++i) {
      switch ((e.data[0] + i) % 3) {
        case 0: (void)s.ReceiveVec3(); break;
        case 1: (void)s.ReceiveQuat(); break;
        default: (void)s.ReceiveBool(); break;
      }
    }
  });
  if (total > size) std::abort();
  return 0;
}

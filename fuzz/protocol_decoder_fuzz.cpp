// libFuzzer target for the room service's message decoder: any bytes, from a client or from a
// server, must decode or be refused without reading out of bounds; whatever decodes must encode
// back to something that decodes to the same bytes again.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "net/protocol.h"

namespace {

template <class M, class Decode>
void RoundTrip(const M& m, Decode decode) {
  std::vector<uint8_t> once;
  net::Encode(m, once);
  const auto again = decode(once.data(), once.size());
  if (!again) std::abort();
  std::vector<uint8_t> twice;
  net::Encode(*again, twice);
  if (twice != once) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (const auto m = net::DecodeClientMessage(data, size)) RoundTrip(*m, net::DecodeClientMessage);
  if (const auto m = net::DecodeServerMessage(data, size)) RoundTrip(*m, net::DecodeServerMessage);
  size_t total = 0;
  net::ForEachStreamEntry(data, size, [&](const net::StreamEntry& e) {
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

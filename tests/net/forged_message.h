#pragma once
// Bytes a well-behaved encoder would refuse to write: a message run through its own Serialize
// with the limits switched off, to show that the decoder refuses it too (and a server drops the
// peer that sends it).
#include <cstdint>
#include <variant>
#include <vector>

#include "net/message_serialize.h"
#include "net/protocol.h"
#include "net/wire_stream.h"

namespace nettest {

template <class Variant>
std::vector<uint8_t> Forged(const Variant& m) {
  const net::MsgType type = net::MessageType(m);
  std::vector<uint8_t> out{static_cast<uint8_t>(type)};
  net::WireOut s(out, type, /*checked=*/false);
  std::visit([&](const auto& x) { (void)net::wire::Serialize(s, const_cast<std::decay_t<decltype(x)>&>(x)); }, m);
  return out;
}

inline std::vector<uint8_t> Forged(const net::ClientMessage& m) { return Forged<net::ClientMessage>(m); }
inline std::vector<uint8_t> Forged(const net::ServerMessage& m) { return Forged<net::ServerMessage>(m); }

}  // namespace nettest

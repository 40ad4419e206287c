// The wire protocol: every message survives a round trip; the decoder refuses anything
// truncated, padded, oversized or out of range; stream values keep their types and order.
#include <gtest/gtest.h>

#include <limits>

#include "net/protocol.h"
#include "net/wire.h"

namespace nettest {
namespace {

using Bytes = std::vector<uint8_t>;

template <class M>
Bytes Enc(const M& m) {
  Bytes b;
  net::Encode(m, b);
  return b;
}

std::vector<net::ClientMessage> SampleClientMessages() {
  return {
      net::Hello{net::kProtocolVersion, "1.2"},
      net::JoinLobby{},
      net::JoinRandom{2, 1, {{"QuorbitTypeGamePVPSizeRoom2", "QuorbitTypeGamePVPSizeRoom2"}}},
      net::CreateRoom{2, true, false, {{"k", "v"}, {"k2", ""}}, {"k"}},
      net::Leave{},
      net::SetRoomOpen{false},
      net::RpcCall{1, 1000, "SetIDPlayer", {7, -2147483647 - 1, 1.5f, true, false}},
      net::InstantiateRequest{1234, 3, "Item_7", {{1, 2, 3}, {0, 0.7071f, 0, 0.7071f}}, 0},
      net::DestroyRequest{1234},
      net::Ping{0xfedcba9876543210ull},
  };
}

std::vector<net::ServerMessage> SampleServerMessages() {
  return {
      net::Welcome{},
      net::Refused{static_cast<uint8_t>(rt::DisconnectCause::IncompatibleProtocol), "the server speaks protocol 1"},
      net::LobbyJoined{},
      net::JoinRandomFailed{1, "no open room matches"},
      net::CreateFailed{6, "too many"},
      net::JoinBegin{"room-abc", 2, 1, 2, true, false, {{"k", "v"}}, {"k"}, {1, 2}, 1005},
      net::JoinEnd{},
      net::PlayerJoined{3},
      net::PlayerLeft{1, 2},
      net::RoomOpenChanged{false},
      net::RpcEvent{2, 1000, "HandleDestroy", {1, 2, 3}},
      net::InstantiateEvent{1000, 1, "Item", {{-1, 0, 1}, {0, 0, 0, 1}}, 0},
      net::DestroyEvent{1000},
      net::Pong{42},
      net::ErrorEvent{5, static_cast<uint8_t>(net::MsgType::Rpc), 1000, "the room's buffer is full"},
  };
}

TEST(Protocol, EveryMessageSurvivesARoundTrip) {
  for (const auto& m : SampleClientMessages()) {
    const Bytes b = Enc(m);
    const auto back = net::DecodeClientMessage(b.data(), b.size());
    ASSERT_TRUE(back) << net::MsgTypeName(b[0]);
    EXPECT_EQ(back->index(), m.index());
    EXPECT_EQ(Enc(*back), b) << net::MsgTypeName(b[0]);
  }
  for (const auto& m : SampleServerMessages()) {
    const Bytes b = Enc(m);
    const auto back = net::DecodeServerMessage(b.data(), b.size());
    ASSERT_TRUE(back) << net::MsgTypeName(b[0]);
    EXPECT_EQ(back->index(), m.index());
    EXPECT_EQ(Enc(*back), b) << net::MsgTypeName(b[0]);
  }
  const net::RpcCall sample = std::get<net::RpcCall>(SampleClientMessages()[6]);
  Bytes forwarded;
  net::EncodeRpcEvent(3, sample, forwarded);
  EXPECT_EQ(forwarded, Enc(net::ServerMessage(net::RpcEvent{3, sample.viewId, sample.method, sample.args})));
  const auto rpc = net::DecodeClientMessage(Enc(SampleClientMessages()[6]).data(), Enc(SampleClientMessages()[6]).size());
  const auto& call = std::get<net::RpcCall>(*rpc);
  EXPECT_EQ(call.method, "SetIDPlayer");
  EXPECT_EQ(call.args, (rt::RpcArgs{7, -2147483647 - 1, 1.5f, true, false}));
}

TEST(Protocol, ATruncatedOrPaddedMessageDoesNotDecode) {
  for (const auto& m : SampleClientMessages()) {
    const Bytes b = Enc(m);
    for (size_t len = 0; len < b.size(); ++len)
      EXPECT_FALSE(net::DecodeClientMessage(b.data(), len)) << net::MsgTypeName(b[0]) << " cut to " << len;
    Bytes padded = b;
    padded.push_back(0);
    EXPECT_FALSE(net::DecodeClientMessage(padded.data(), padded.size())) << net::MsgTypeName(b[0]);
  }
  for (const auto& m : SampleServerMessages()) {
    const Bytes b = Enc(m);
    for (size_t len = 0; len < b.size(); ++len)
      EXPECT_FALSE(net::DecodeServerMessage(b.data(), len)) << net::MsgTypeName(b[0]) << " cut to " << len;
  }
}

TEST(Protocol, ValuesOutsideTheLimitsDoNotDecode) {
  const auto rpc = [](const std::string& method, rt::RpcArgs args, uint32_t view = 5, uint8_t target = 0) {
    return Enc(net::ClientMessage(net::RpcCall{target, view, method, std::move(args)}));
  };
  Bytes nanFloat = rpc("M", {1.0f});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::memcpy(&nanFloat[nanFloat.size() - 4], &nan, 4);
  Bytes badTag = rpc("M", {true});
  badTag.back() = 9;
  Bytes badBool = Enc(net::ClientMessage(net::SetRoomOpen{true}));
  badBool.back() = 2;
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"unknown type", {0xee}},
      {"server type from a client", Enc(net::ServerMessage(net::Welcome{}))},
      {"zero view id", rpc("M", {}, 0)},
      {"view id too large", rpc("M", {}, net::limits::kMaxViewId + 1)},
      {"unknown target", rpc("M", {}, 5, 3)},
      {"empty method", rpc("", {})},
      {"method with a space", rpc("A B", {})},
      {"method too long", rpc(std::string(65, 'a'), {})},
      {"too many arguments", rpc("M", rt::RpcArgs(17, 1))},
      {"NaN argument", nanFloat},
      {"unknown argument tag", badTag},
      {"bool byte 2", badBool},
      {"version too long", Enc(net::ClientMessage(net::Hello{1, std::string(65, 'v')}))},
      {"control character", Enc(net::ClientMessage(net::Hello{1, "1.\n2"}))},
      {"too many properties", Enc(net::ClientMessage(net::JoinRandom{2, 1, rt::RoomProperties(17, {"k", "v"})}))},
      {"unknown matchmaking mode", Enc(net::ClientMessage(net::JoinRandom{2, 3, {}}))},
      {"no views", Enc(net::ClientMessage(net::InstantiateRequest{1000, 0, "Item", {}, 0}))},
      {"too many views", Enc(net::ClientMessage(net::InstantiateRequest{1000, 17, "Item", {}, 0}))},
      {"overlong varint", {static_cast<uint8_t>(net::MsgType::Destroy), 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}},
      {"varint above 32 bits", {static_cast<uint8_t>(net::MsgType::Destroy), 0xff, 0xff, 0xff, 0xff, 0x1f}},
      {"over the message limit", Bytes(net::limits::kMaxMessageBytes + 1, static_cast<uint8_t>(net::MsgType::Leave))},
  };
  for (const auto& c : cases) EXPECT_FALSE(net::DecodeClientMessage(c.bytes.data(), c.bytes.size())) << c.what;
}

TEST(Protocol, StreamEntriesAreCheckedAndWalkedInOrder) {
  Bytes entries;
  const uint8_t a[3] = {1, 2, 3}, b[1] = {9};
  net::AppendStreamEntry(entries, 0, 1000, a, 3);
  net::AppendStreamEntry(entries, 1000, 1007, b, 1);
  EXPECT_EQ(entries.size(), net::StreamEntrySize(0, 1000, 3) + net::StreamEntrySize(1000, 1007, 1));
  EXPECT_EQ(net::StreamEntrySize(1000, 1007, 1), 2u);  // step and length in one byte
  EXPECT_EQ(net::StreamEntrySize(0, 1000, 3), 7u);      // a long step: the byte 7, two varints
  std::vector<std::pair<uint32_t, size_t>> seen;
  EXPECT_TRUE(net::ForEachStreamEntry(entries.data(), entries.size(), [&](const net::StreamEntry& e) { seen.emplace_back(e.viewId, e.size); }));
  EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, size_t>>{{1000, 3}, {1007, 1}}));
  for (size_t len = 1; len < entries.size(); ++len)
    if (len != net::StreamEntrySize(0, 1000, 3)) {
      EXPECT_FALSE(net::ValidStreamEntries(entries.data(), len)) << len;
    }
  Bytes zeroId = {7, 0, 0};
  EXPECT_FALSE(net::ValidStreamEntries(zeroId.data(), zeroId.size()));
  Bytes sameIdTwice = {7, 5, 0, 7, 0, 0};  // a step of 0: one view twice in a tick
  EXPECT_FALSE(net::ValidStreamEntries(sameIdTwice.data(), sameIdTwice.size()));
  Bytes pastTheLastId = {4, 7, 0xff, 0xff, 0xff, 0xff, 0x03, 0};
  EXPECT_FALSE(net::ValidStreamEntries(pastTheLastId.data(), pastTheLastId.size()));
  Bytes longHeaderWithJunk = {0x0f, 5, 0};  // the long form's byte is exactly 7
  EXPECT_FALSE(net::ValidStreamEntries(longHeaderWithJunk.data(), longHeaderWithJunk.size()));
  Bytes msg;
  net::Encode(net::ClientMessage(net::StreamData{77, entries.data(), entries.size()}), msg);
  const auto back = net::DecodeClientMessage(msg.data(), msg.size());
  ASSERT_TRUE(back);
  EXPECT_EQ(std::get<net::StreamData>(*back).tick, 77u);
  EXPECT_EQ(std::get<net::StreamData>(*back).size, entries.size());
}

TEST(Protocol, StreamValuesKeepTheirTypesAndOrder) {
  Bytes data;
  rt::Stream w = rt::Stream::Writer(data);
  EXPECT_TRUE(w.IsWriting());
  w.SendNext(rt::Vec3(1.5f, -2, 3));
  w.SendNext(rt::Quat(0.5f, 0.1f, 0.2f, 0.3f));  // glm: w, x, y, z
  w.SendNext(true);
  EXPECT_EQ(data.size(), 12u + 16u + 1u);
  float firstX;
  std::memcpy(&firstX, &data[12], 4);
  EXPECT_EQ(firstX, 0.1f);  // x, y, z, w on the wire
  rt::Stream r = rt::Stream::Reader(data.data(), data.size());
  EXPECT_TRUE(r.IsReading());
  EXPECT_EQ(r.ReceiveVec3(), rt::Vec3(1.5f, -2, 3));
  EXPECT_EQ(r.ReceiveQuat(), rt::Quat(0.5f, 0.1f, 0.2f, 0.3f));
  EXPECT_TRUE(r.ReceiveBool());
  EXPECT_TRUE(r.ok());
  // Past the end: neutral values and a failed stream.
  EXPECT_EQ(r.ReceiveVec3(), rt::Vec3(0));
  EXPECT_FALSE(r.ok());
  // A non-finite value is refused.
  Bytes bad(12, 0);
  const float inf = std::numeric_limits<float>::infinity();
  std::memcpy(&bad[4], &inf, 4);
  rt::Stream rb = rt::Stream::Reader(bad.data(), bad.size());
  EXPECT_EQ(rb.ReceiveVec3(), rt::Vec3(0));
  EXPECT_FALSE(rb.ok());
}

TEST(Protocol, TheReaderNeverReadsPastItsEnd) {
  const uint8_t bytes[] = {0x05, 'a', 'b'};
  net::WireReader r(bytes, sizeof bytes);
  std::string s;
  EXPECT_FALSE(r.String(s, 64));  // claims 5 bytes, has 2
  uint8_t x;
  EXPECT_FALSE(r.U8(x));  // stays failed
  EXPECT_EQ(r.remaining(), 0u);
}

}  // namespace
}  // namespace nettest

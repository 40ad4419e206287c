// The wire protocol: every message survives a round trip by value, in the very bytes peers
// speak; the encoder refuses what the decoder refuses; the decoder refuses anything truncated,
// padded, oversized or out of range; stream values keep their types and order.
#include <gtest/gtest.h>

#include <limits>

#include "net/forged_message.h"
#include "net/protocol.h"
#include "net/wire.h"
#include "platform/network.h"

namespace nettest {
namespace {

using Bytes = std::vector<uint8_t>;

// Pins the wire format from both ends: golden messages are encoded, compared with fixed hex,
// decoded and encoded again, while damaged or out-of-range bytes are fed to the decoders. Enc is
// for messages that must encode and records a failure if Encode refuses; Forged supplies the bytes
// Encode would not write. The golden lists and the hex arrays are paired by index, so an entry is
// added to or moved in both together. The last tests go below whole messages, to stream entries,
// rt::Stream and WireReader.
template <class M>
Bytes Enc(const M& m) {
  Bytes b;
  EXPECT_TRUE(net::Encode(m, b)) << net::MsgTypeName(static_cast<uint8_t>(net::MessageType(m)));
  return b;
}

// Two lowercase digits per byte, high half first, so the text reads in wire order: 0x0a gives
// "0a", never a lone "a".
std::string Hex(const Bytes& b) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t x : b) {
    s += digits[x >> 4];
    s += digits[x & 15];
  }
  return s;
}

// Every message type, with each branch of its encoding (flags, timed calls, argument kinds,
// long varints, stream entries of both forms).
const uint8_t kEntries[] = {0x07, 0xe8, 0x07, 0x03, 1, 2, 3, 0x0e, 9};  // 1000 (3 bytes), 1007 (1 byte)
std::vector<net::ClientMessage> GoldenClientMessages() {
  return {
      net::Hello{net::kProtocolVersion, "1.2"},
      net::Hello{7, ""},
      net::JoinLobby{},
      net::JoinRandom{2, 1, {{"QuorbitTypeGamePVPSizeRoom2", "QuorbitTypeGamePVPSizeRoom2"}}},
      net::JoinRandom{0, 0, {}},
      net::JoinRandom{8, 2, {}},
      net::CreateRoom{2, true, false, {{"k", "v"}, {"k2", ""}}, {"k"}},
      net::CreateRoom{0, false, true, {}, {}},
      net::Leave{},
      net::SetRoomOpen{false},
      net::SetRoomOpen{true},
      net::RpcCall{1, 1000, "SetIDPlayer", {7, -2147483647 - 1, 1.5f, true, false}},
      net::RpcCall{2, 1u << 30, "SyncPosMouseWorld", {-1.25f, 0.0f, 3e7f, 2147483647, -1}, 0x0123456789abcdefull},
      net::RpcCall{0, 1, "M", {}},
      net::InstantiateRequest{1234, 3, "Item_7", {{1, 2, 3}, {0, 0.7071f, 0, 0.7071f}}, 0},
      net::InstantiateRequest{1, 16, "a.b-c", {{-0.0f, 1e-30f, -5}, {1, 0, 0, 0}}, 200},
      net::DestroyRequest{1234},
      net::DestroyRequest{127},
      net::DestroyRequest{128},
      net::StreamData{77, kEntries, sizeof kEntries},
      net::StreamData{0xffffffffu, nullptr, 0},
      net::Ping{0xfedcba9876543210ull},
      net::ClaimSeat{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 255}, "room-0a1b2c"},
      net::ClockSync{123456789},
      net::StreamAck{77, 5},
      net::CheatReport{"score"},
  };
}
std::vector<net::ServerMessage> GoldenServerMessages() {
  return {
      net::Welcome{},
      net::Refused{static_cast<uint8_t>(rt::DisconnectCause::IncompatibleProtocol), "the server speaks protocol 1"},
      net::LobbyJoined{},
      net::JoinRandomFailed{1, "no open room matches"},
      net::JoinRandomFailed{-32768, ""},
      net::CreateFailed{6, "too many"},
      net::JoinBegin{"room-abc", 2, 1, 2, true, false, {{"k", "v"}}, {"k"}, {1, 2}, 1005},
      net::JoinBegin{"r", 300, 300, 0, false, true, {}, {}, {300}, (1u << 30) + 1},
      net::JoinEnd{},
      net::PlayerJoined{3},
      net::PlayerLeft{1, 2},
      net::RoomOpenChanged{false},
      net::RoomOpenChanged{true},
      net::RpcEvent{2, 1000, "HandleDestroy", {1, 2, 3}},
      net::RpcEvent{1u << 30, 5, "HandleMouseDownOnline", {4.5f, false}, 99},
      net::InstantiateEvent{1000, 1, "Item", {{-1, 0, 1}, {0, 0, 0, 1}}, 0},
      net::DestroyEvent{1000},
      net::StreamEvent{3, 77, kEntries, sizeof kEntries},
      net::StreamEvent{1, 0, nullptr, 0},
      net::Pong{42},
      net::ErrorEvent{5, static_cast<uint8_t>(net::MsgType::Rpc), 1000, "the room's buffer is full"},
      net::ErrorEvent{-1, 0, 0, ""},
      net::SeatReserved{"room-0a1b2c", "game1.example.net", 47810, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6}},
      net::SeatRefused{static_cast<uint8_t>(net::SeatRefusal::Expired), "token expired"},
      net::ClockSyncReply{1, 0xffffffffffffffffull},
      net::StreamAckEvent{2, 77, 0x80000001u},
  };
}

// What each of them is on the wire, as the clients and servers of this protocol version speak it.
const char* const kGoldenClientBytes[] = {
    "01020003312e32",
    "01070000",
    "02",
    "030201011b51756f726269745479706547616d6550565053697a65526f6f6d321b51756f726269745479706547616d6550565053697a65526f"
    "6f6d32",
    "03000000",
    "03080200",
    "04020102016b0176026b320001016b",
    "0400020000",
    "05",
    "0600",
    "0601",
    "0701e8070b5365744944506c6179657205000e00ffffffff0f010000c03f0302",
    "150280808080041153796e63506f734d6f757365576f726c6405010000a0bf010000000001c0e1e44b00feffffff0f0001efcdab896745230"
    "1",
    "070001014d00",
    "08d20903064974656d5f370000803f0000004000004040000000008104353f000000008104353f00",
    "08011005612e622d63000000806042a20d0000a0c00000803f000000000000000000000000c8",
    "09d209",
    "097f",
    "098001",
    "0a4d00000007e807030102030e09",
    "0affffffff",
    "0b1032547698badcfe",
    "1e0102030405060708090a0b0c0d0e0fff0b726f6f6d2d306131623263",
    "1415cd5b0700000000",
    "0c4d00000005000000",
    "0d0573636f7265",
};
// Reading one entry: 4a is the type, 02 the sender, e807 view 1000, 0d the length of the 13-letter
// method name, then 03 arguments. Each integer argument is a tag 00 and a zigzag varint, so 1, 2
// and 3 appear as 02, 04 and 06.
const char* const kGoldenServerBytes[] = {
    "400200",
    "41061c7468652073657276657220737065616b732070726f746f636f6c2031",
    "42",
    "430100146e6f206f70656e20726f6f6d206d617463686573",
    "43008000",
    "44060008746f6f206d616e79",
    "4508726f6f6d2d6162630201020201016b017601016b020102ed07",
    "450172ac02ac020001000001ac028180808004",
    "46",
    "4703",
    "480102",
    "4900",
    "4901",
    "4a02e8070d48616e646c6544657374726f7903000200040006",
    "5b8080808004051548616e646c654d6f757365446f776e4f6e6c696e65020100009040026300000000000000",
    "4be80701044974656d000080bf000000000000803f0000000000000000000000000000803f00",
    "4ce807",
    "4d034d00000007e807030102030e09",
    "4d0100000000",
    "4e2a00000000000000",
    "4f050007e8071974686520726f6f6d2773206275666665722069732066756c6c",
    "4fffff000000",
    "640b726f6f6d2d3061316232631167616d65312e6578616d706c652e6e6574c2ba09080706050403020100010203040506",
    "65030d746f6b656e2065787069726564",
    "5a0100000000000000ffffffffffffffff",
    "50024d00000001000080",
};

TEST(Protocol, EveryMessageSurvivesARoundTripByValue) {
  for (const auto& m : GoldenClientMessages()) {
    const Bytes b = Enc(m);
    const auto back = net::DecodeClientMessage(b.data(), b.size());
    ASSERT_TRUE(back) << net::MsgTypeName(b[0]);
    EXPECT_TRUE(*back == m) << net::MsgTypeName(b[0]);
    EXPECT_EQ(Enc(*back), b) << net::MsgTypeName(b[0]);
  }
  for (const auto& m : GoldenServerMessages()) {
    const Bytes b = Enc(m);
    const auto back = net::DecodeServerMessage(b.data(), b.size());
    ASSERT_TRUE(back) << net::MsgTypeName(b[0]);
    EXPECT_TRUE(*back == m) << net::MsgTypeName(b[0]);
    EXPECT_EQ(Enc(*back), b) << net::MsgTypeName(b[0]);
  }
  // The server's forwarding of a call without copying it is the RpcEvent's encoding.
  for (uint64_t madeAt : {uint64_t{0}, uint64_t{12345}}) {
    // The call's target has no place in an RpcEvent, so the expected message is built from the
    // view, method and arguments alone. The loop covers a call without a time and one with a time,
    // which use different message types.
    const net::RpcCall call{1, 1000, "SetIDPlayer", {7, -2147483647 - 1, 1.5f, true, false}};
    Bytes forwarded;
    ASSERT_TRUE(net::EncodeRpcEvent(3, call, forwarded, madeAt));
    EXPECT_EQ(forwarded, Enc(net::ServerMessage(net::RpcEvent{3, call.viewId, call.method, call.args, madeAt})));
  }
}

TEST(Protocol, TheBytesAreTheOnesPeersSpeak) {
  const auto client = GoldenClientMessages();
  ASSERT_EQ(client.size(), std::size(kGoldenClientBytes));
  for (size_t i = 0; i < client.size(); ++i)
    EXPECT_EQ(Hex(Enc(client[i])), kGoldenClientBytes[i]) << "client message " << i;
  const auto server = GoldenServerMessages();
  ASSERT_EQ(server.size(), std::size(kGoldenServerBytes));
  for (size_t i = 0; i < server.size(); ++i)
    EXPECT_EQ(Hex(Enc(server[i])), kGoldenServerBytes[i]) << "server message " << i;
}

TEST(Protocol, TheEncoderRefusesWhatTheDecoderRefuses) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const auto call = [](std::string method, rt::RpcArgs args, uint32_t view = 5, uint8_t target = 0) {
    return net::RpcCall{target, view, std::move(method), std::move(args)};
  };
  const std::vector<uint8_t> tooManyEntries(net::limits::kMaxStreamMessageBytes, 0x08);  // 1-byte blocks, steps of 1
  const uint8_t badEntries[] = {7, 0, 0};                                                // a step of 0
  const struct {
    const char* what;
    net::ClientMessage message;
  } client[] = {
      {"zero view id", call("M", {}, 0)},
      {"view id too large", call("M", {}, net::limits::kMaxViewId + 1)},
      {"unknown target", call("M", {}, 5, 3)},
      {"empty method", call("", {})},
      {"method with a space", call("A B", {})},
      {"method too long", call(std::string(65, 'a'), {})},
      {"too many arguments", call("M", rt::RpcArgs(17, 1))},
      {"more arguments than a byte counts", call("M", rt::RpcArgs(300, 1))},
      {"NaN argument", call("M", {nan})},
      {"infinite argument", call("M", {1.0f, -inf})},
      {"version too long", net::Hello{1, std::string(65, 'v')}},
      {"control character", net::Hello{1, "1.\n2"}},
      {"too many properties", net::JoinRandom{2, 1, rt::RoomProperties(17, {"k", "v"})}},
      {"more properties than a byte counts", net::JoinRandom{2, 1, rt::RoomProperties(257, {"k", "v"})}},
      {"property value too long", net::JoinRandom{2, 1, {{"k", std::string(257, 'v')}}}},
      {"unknown matchmaking mode", net::JoinRandom{2, 3, {}}},
      {"too many lobby keys", net::CreateRoom{2, true, true, {}, std::vector<std::string>(17, "k")}},
      {"property key too long", net::CreateRoom{2, true, true, {{std::string(65, 'k'), "v"}}, {}}},
      {"no views", net::InstantiateRequest{1000, 0, "Item", {}, 0}},
      {"too many views", net::InstantiateRequest{1000, 17, "Item", {}, 0}},
      {"views past the last id", net::InstantiateRequest{net::limits::kMaxViewId, 2, "Item", {}, 0}},
      {"NaN position", net::InstantiateRequest{1000, 1, "Item", {{0, nan, 0}, {0, 0, 0, 1}}, 0}},
      {"template with a slash", net::InstantiateRequest{1000, 1, "../Item", {}, 0}},
      {"destroy of view 0", net::DestroyRequest{0}},
      {"stream over one datagram", net::StreamData{1, tooManyEntries.data(), tooManyEntries.size()}},
      {"stream entries malformed", net::StreamData{1, badEntries, sizeof badEntries}},
      {"claim for an empty room name", net::ClaimSeat{{}, ""}},
  };
  for (const auto& c : client) {
    Bytes out = {0xaa};
    EXPECT_FALSE(net::Encode(c.message, out)) << c.what;
    EXPECT_EQ(out, Bytes{0xaa}) << c.what << ": nothing of it is written";
    const Bytes forged = Forged(c.message);
    EXPECT_FALSE(net::DecodeClientMessage(forged.data(), forged.size())) << c.what;
  }
  const struct {
    const char* what;
    net::ServerMessage message;
  } server[] = {
      {"unknown cause", net::Refused{200, "?"}},
      {"message too long", net::JoinRandomFailed{1, std::string(201, 'x')}},
      {"message with a newline", net::CreateFailed{1, "a\nb"}},
      {"player 0", net::PlayerJoined{0}},
      {"master 0", net::PlayerLeft{1, 0}},
      {"more players than a byte counts",
       net::JoinBegin{"r", 1, 1, 2, true, true, {}, {}, std::vector<uint32_t>(256, 1), 1000}},
      {"next view id past the last", net::JoinBegin{"r", 1, 1, 2, true, true, {}, {}, {1}, net::limits::kMaxViewId + 2}},
      {"room name too long", net::JoinBegin{std::string(65, 'r'), 1, 1, 2, true, true, {}, {}, {1}, 1000}},
      {"sender 0", net::RpcEvent{0, 5, "M", {}}},
      {"error on a view past the last", net::ErrorEvent{1, 7, net::limits::kMaxViewId + 1, ""}},
      {"port 0", net::SeatReserved{"room-1", "127.0.0.1", 0, {}}},
      {"host with a space", net::SeatReserved{"room-1", "bad host", 1, {}}},
      {"unknown refusal", net::SeatRefused{0, "?"}},
      {"stream from player 0", net::StreamEvent{0, 1, nullptr, 0}},
  };
  for (const auto& c : server) {
    Bytes out;
    EXPECT_FALSE(net::Encode(c.message, out)) << c.what;
    EXPECT_TRUE(out.empty()) << c.what;
    const Bytes forged = Forged(c.message);
    EXPECT_FALSE(net::DecodeServerMessage(forged.data(), forged.size())) << c.what;
  }
  Bytes forwarded;
  EXPECT_FALSE(net::EncodeRpcEvent(0, call("M", {}), forwarded)) << "forwarded for player 0";
  EXPECT_FALSE(net::EncodeRpcEvent(2, call("M", {nan}), forwarded)) << "forwarded with a NaN";
  EXPECT_TRUE(forwarded.empty());
}

TEST(Protocol, ATruncatedOrPaddedMessageDoesNotDecode) {
  for (const auto& m : GoldenClientMessages()) {
    if (std::holds_alternative<net::StreamData>(m)) continue;  // its entries run to the end: a cut is a shorter stream
    const Bytes b = Enc(m);
    // Starts at 0, so the empty message is tried as well. No proper prefix may decode, which is
    // why a call's time is announced by the type byte: were it an optional tail, a timed call cut
    // by eight bytes would pass as an untimed one.
    for (size_t len = 0; len < b.size(); ++len)
      EXPECT_FALSE(net::DecodeClientMessage(b.data(), len)) << net::MsgTypeName(b[0]) << " cut to " << len;
    Bytes padded = b;
    // A single zero byte after a complete message must be refused, so the decoder has to check
    // that it used up its input.
    padded.push_back(0);
    EXPECT_FALSE(net::DecodeClientMessage(padded.data(), padded.size())) << net::MsgTypeName(b[0]);
  }
  for (const auto& m : GoldenServerMessages()) {
    if (std::holds_alternative<net::StreamEvent>(m)) continue;
    const Bytes b = Enc(m);
    for (size_t len = 0; len < b.size(); ++len)
      EXPECT_FALSE(net::DecodeServerMessage(b.data(), len)) << net::MsgTypeName(b[0]) << " cut to " << len;
  }
}

TEST(Protocol, ValuesOutsideTheLimitsDoNotDecode) {
  // Goes through Forged because Enc would record a failure for these values.
  const auto rpc = [](const std::string& method, rt::RpcArgs args, uint32_t view = 5, uint8_t target = 0) {
    return Forged(net::ClientMessage(net::RpcCall{target, view, method, std::move(args)}));
  };
  Bytes nanFloat = rpc("M", {1.0f});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The float is the sole argument and so the last four bytes of the message. Overwriting them
  // leaves everything before them well formed.
  std::memcpy(&nanFloat[nanFloat.size() - 4], &nan, 4);
  Bytes badTag = rpc("M", {true});
  // A bool argument has no byte besides its tag (3 for true, 2 for false), so the last byte of
  // this message is the tag itself.
  badTag.back() = 9;
  Bytes badBool = Enc(net::ClientMessage(net::SetRoomOpen{true}));
  // In this message the flag is a byte of its own, 06 01 for open. Values other than 0 and 1 are
  // refused, so a flag has one encoding per meaning.
  badBool.back() = 2;
  // The two varint rows test different limits. The overlong one still has its continuation bit set
  // in the fifth byte, although five bytes are enough for 32 bits. The other stops at five bytes,
  // but its last byte 0x1f, shifted by 28, sets bit 32; 0x0f is the largest fifth byte that fits.
  // The last row begins with the type of a valid one-byte message and is too long as a whole.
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
      {"version too long", Forged(net::ClientMessage(net::Hello{1, std::string(65, 'v')}))},
      {"control character", Forged(net::ClientMessage(net::Hello{1, "1.\n2"}))},
      {"too many properties", Forged(net::ClientMessage(net::JoinRandom{2, 1, rt::RoomProperties(17, {"k", "v"})}))},
      {"unknown matchmaking mode", Forged(net::ClientMessage(net::JoinRandom{2, 3, {}}))},
      {"no views", Forged(net::ClientMessage(net::InstantiateRequest{1000, 0, "Item", {}, 0}))},
      {"too many views", Forged(net::ClientMessage(net::InstantiateRequest{1000, 17, "Item", {}, 0}))},
      {"overlong varint", {static_cast<uint8_t>(net::MsgType::Destroy), 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}},
      {"varint above 32 bits", {static_cast<uint8_t>(net::MsgType::Destroy), 0xff, 0xff, 0xff, 0xff, 0x1f}},
      {"over the message limit", Bytes(net::limits::kMaxMessageBytes + 1, static_cast<uint8_t>(net::MsgType::Leave))},
  };
  for (const auto& c : cases) EXPECT_FALSE(net::DecodeClientMessage(c.bytes.data(), c.bytes.size())) << c.what;
}

TEST(Protocol, StreamEntriesAreCheckedAndWalkedInOrder) {
  Bytes entries;
  const uint8_t a[3] = {1, 2, 3}, b[1] = {9};
  ASSERT_TRUE(net::AppendStreamEntry(entries, 0, 1000, a, 3));
  ASSERT_TRUE(net::AppendStreamEntry(entries, 1000, 1007, b, 1));
  // What the reader refuses is never appended: an id not above the one before, one past the
  // last view id, a block over the entry limit.
  const Bytes big(net::limits::kMaxStreamEntryBytes + 1, 0);
  Bytes refused;
  EXPECT_FALSE(net::AppendStreamEntry(refused, 1007, 1007, b, 1));
  EXPECT_FALSE(net::AppendStreamEntry(refused, 1007, 1000, b, 1));
  EXPECT_FALSE(net::AppendStreamEntry(refused, 0, net::limits::kMaxViewId + 1, b, 1));
  EXPECT_FALSE(net::AppendStreamEntry(refused, 0, 5, big.data(), big.size()));
  EXPECT_TRUE(refused.empty());
  EXPECT_EQ(entries.size(), net::StreamEntrySize(0, 1000, 3) + net::StreamEntrySize(1000, 1007, 1));
  EXPECT_EQ(net::StreamEntrySize(1000, 1007, 1), 2u);  // step and length in one byte
  EXPECT_EQ(net::StreamEntrySize(0, 1000, 3), 7u);     // a long step: the byte 7, two varints
  std::vector<std::pair<uint32_t, size_t>> seen;
  EXPECT_TRUE(net::ForEachStreamEntry(entries.data(), entries.size(),
                                      [&](const net::StreamEntry& e) { seen.emplace_back(e.viewId, e.size); }));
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
  const Bytes msg = Enc(net::ClientMessage(net::StreamData{77, entries.data(), entries.size()}));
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
  // The values are packed without tags or padding, 29 bytes in all. Nothing in the data says what
  // comes next, so the reader must make the same calls in the same order as the writer.
  EXPECT_EQ(data.size(), 12u + 16u + 1u);
  float firstX;
  // Offset 12 is where the quaternion starts, right after the vector's three floats.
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
  // ok() is how a caller tells a real zero vector from one returned for missing data.
  EXPECT_FALSE(r.ok());
  // A non-finite value is refused.
  Bytes bad(12, 0);
  const float inf = std::numeric_limits<float>::infinity();
  // Offset 4 is y, the middle component. The x before it is valid, yet the whole vector comes back
  // as zero, so no partly read value escapes.
  std::memcpy(&bad[4], &inf, 4);
  rt::Stream rb = rt::Stream::Reader(bad.data(), bad.size());
  EXPECT_EQ(rb.ReceiveVec3(), rt::Vec3(0));
  EXPECT_FALSE(rb.ok());
}

TEST(Protocol, TheReaderNeverReadsPastItsEnd) {
  const uint8_t bytes[] = {0x05, 'a', 'b'};
  net::WireReader r(bytes, sizeof bytes);
  std::string s;
  // The claimed length of 5 is well within the limit of 64, so the refusal comes from the end of
  // the buffer.
  EXPECT_FALSE(r.String(s, 64));  // claims 5 bytes, has 2
  uint8_t x;
  // Two bytes are still unread in the buffer, but the failure is sticky: later reads fail as well
  // and remaining() drops to 0. A decoder can therefore chain reads and still notice an early
  // failure at the end.
  EXPECT_FALSE(r.U8(x));  // stays failed
  EXPECT_EQ(r.remaining(), 0u);
}

}  // namespace
}  // namespace nettest

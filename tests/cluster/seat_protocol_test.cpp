// The messages of the way through a master: a seat, its claim and its refusal survive the
// encoding by value, and whatever the limits refuse neither encodes nor decodes.
#include <gtest/gtest.h>

#include "net/forged_message.h"
#include "net/protocol.h"
#include "net/seat_token.h"
#include "net/sha256.h"
#include "net/server_config.h"

namespace clustertest {
namespace {

// Round-trips seat messages through the encoder and decoder, then hands the decoder damaged ones.
// SomeToken gives a repeatable token whose bytes all differ (3, 20, 37 and so on; the last, 15 *
// 17 + 3 = 258, wraps to 2), so a shifted or swapped byte shows up in a comparison. The token
// tests draw from NewSeatToken instead and check the hex form and the stored key. The last test
// parses server command lines, where a non-empty error string means refusal. The tests share no
// state and can run in any order.
net::SeatToken SomeToken() {
  net::SeatToken t{};
  for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint8_t>(i * 17 + 3);
  return t;
}

TEST(SeatProtocol, SeatClaimAndRefusalRoundTrip) {
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(net::Encode(net::ServerMessage(net::SeatReserved{"room-0a1b2c", "game1.example.net", 47810, SomeToken()}),
                          bytes));
  const auto seat = net::DecodeServerMessage(bytes.data(), bytes.size());
  ASSERT_TRUE(seat);
  // std::get throws if another message type was decoded, so this line checks the type as well as
  // unpacking it.
  const auto& s = std::get<net::SeatReserved>(*seat);
  EXPECT_EQ(s.roomName, "room-0a1b2c");
  EXPECT_EQ(s.host, "game1.example.net");
  EXPECT_EQ(s.port, 47810);
  EXPECT_EQ(s.token, SomeToken());
  EXPECT_TRUE(s == (net::SeatReserved{"room-0a1b2c", "game1.example.net", 47810, SomeToken()}));

  // Starts from an empty buffer, so bytes[0] below is this message's first byte whether Encode
  // appends or overwrites.
  bytes.clear();
  ASSERT_TRUE(net::Encode(net::ClientMessage(net::ClaimSeat{SomeToken(), "room-0a1b2c"}), bytes));
  // Pins the type byte on the wire. Renumbering it in encoder and decoder together would still
  // pass a round trip, but would fail here.
  EXPECT_EQ(bytes[0], 30);
  const auto claim = net::DecodeClientMessage(bytes.data(), bytes.size());
  ASSERT_TRUE(claim);
  EXPECT_TRUE(std::get<net::ClaimSeat>(*claim) == (net::ClaimSeat{SomeToken(), "room-0a1b2c"}));

  bytes.clear();
  ASSERT_TRUE(net::Encode(
      net::ServerMessage(net::SeatRefused{static_cast<uint8_t>(net::SeatRefusal::Expired), "token expired"}), bytes));
  EXPECT_EQ(bytes[0], 101);
  const auto refused = net::DecodeServerMessage(bytes.data(), bytes.size());
  ASSERT_TRUE(refused);
  EXPECT_TRUE(std::get<net::SeatRefused>(*refused) ==
              (net::SeatRefused{static_cast<uint8_t>(net::SeatRefusal::Expired), "token expired"}));
}

TEST(SeatProtocol, MalformedSeatMessagesDoNotDecode) {
  struct Case {
    const char* what;
    net::ServerMessage message;
  };
  // Each seat entry spoils one field and keeps the others acceptable, so a refusal points at that
  // field. The two refusal codes lie on either side of the known range.
  const std::vector<Case> server{
      {"port 0", net::SeatReserved{"room-1", "127.0.0.1", 0, SomeToken()}},
      {"host with a space", net::SeatReserved{"room-1", "bad host", 1, SomeToken()}},
      {"empty room", net::SeatReserved{"", "127.0.0.1", 1, SomeToken()}},
      {"unknown refusal", net::SeatRefused{0, "?"}},
      {"refusal past the last", net::SeatRefused{200, "?"}},
  };
  for (const Case& c : server) {
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(net::Encode(c.message, bytes)) << c.what << ": the encoder refuses it too";
    // The encoder will not produce these bytes, so they are forged. Decoding the buffer of a
    // failed Encode would prove nothing about the field.
    bytes = nettest::Forged(c.message);
    EXPECT_FALSE(net::DecodeServerMessage(bytes.data(), bytes.size())) << c.what;
  }
  std::vector<uint8_t> claim;
  ASSERT_TRUE(net::Encode(net::ClientMessage(net::ClaimSeat{SomeToken(), "room-1"}), claim));
  // Tries each proper prefix, from one byte up to one byte short of the whole message.
  for (size_t cut = 1; cut < claim.size(); ++cut)
    EXPECT_FALSE(net::DecodeClientMessage(claim.data(), cut)) << "cut at " << cut;
  claim.push_back(0);
  EXPECT_FALSE(net::DecodeClientMessage(claim.data(), claim.size())) << "trailing byte";
}

TEST(SeatProtocol, TokensAreFreshAndReadBackFromHex) {
  const auto a = net::NewSeatToken();
  const auto b = net::NewSeatToken();
  // Both results are optional and are dereferenced below, so the test must stop here if either is
  // empty.
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  const std::string hex = net::TokenHex(*a);
  EXPECT_EQ(hex.size(), 32u);
  // The parsed result is compared with the optional itself, so a failed parse counts as unequal.
  EXPECT_EQ(net::TokenFromHex(hex), a);
  for (const char* bad : {"", "00", "zz000000000000000000000000000000", "000000000000000000000000000000000"})
    EXPECT_FALSE(net::TokenFromHex(bad)) << bad;
}

// What the directory keeps of a token is its SHA-256: the standard's own examples, across the
// one- and two-block tails, and a token's digest is not the token.
TEST(SeatProtocol, TokensAreStoredAsTheirSha256) {
  // Padding adds at least 9 bytes to a 64-byte block: "abc" fits in one (3 + 9 = 12), while the
  // 56-byte text needs a second (56 + 9 = 65). A million bytes fill exactly 15625 blocks, which
  // leaves a final block of padding alone.
  const struct {
    std::string in, digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) EXPECT_EQ(net::Sha256Hex(c.in), c.digest) << c.in.size() << " bytes";
  const auto token = net::NewSeatToken();
  ASSERT_TRUE(token);
  const std::string key = net::StoredTokenKey(*token);
  // The key is the digest of the raw token bytes, not of their hex text. Building the string from
  // iterators keeps any zero bytes.
  EXPECT_EQ(key, net::Sha256Hex(std::string(token->begin(), token->end())));
  EXPECT_EQ(key.find(net::TokenHex(*token)), std::string::npos);
}

TEST(ServerRoleArgs, ReadsEachRoleAndRefusesWhatARoleLacks) {
  // The public address is split at its colon into host and port. The public port and the listening
  // port are separate settings that happen to be equal here.
  const auto game = net::ParseServerArgs({"--role", "game", "--directory", "unix:/run/r.sock", "--public-address",
                                          "game1.example.net:47810", "--threads", "8", "--metrics-port", "9480",
                                          "--drain-seconds", "30", "--port", "47810"});
  ASSERT_TRUE(game.error.empty()) << game.error;
  EXPECT_EQ(game.role.role, net::ServerRole::Game);
  EXPECT_EQ(game.role.publicHost, "game1.example.net");
  EXPECT_EQ(game.role.publicPort, 47810);
  EXPECT_EQ(game.role.threads, 8u);
  EXPECT_EQ(game.role.metricsPort, 9480);
  EXPECT_EQ(game.role.drainSeconds, 30);
  EXPECT_EQ(game.config.port, 47810);
  const auto master = net::ParseServerArgs({"--role", "master", "--directory", "redis://10.0.0.2:6379"});
  ASSERT_TRUE(master.error.empty()) << master.error;
  EXPECT_EQ(master.role.role, net::ServerRole::Master);
  EXPECT_EQ(net::ParseServerArgs({}).role.role, net::ServerRole::All);
  // Covers unknown or missing values, options a role needs or does not take, and numbers out of
  // range, such as 70000 for a 16-bit port. Just the presence of an error is checked, not its
  // wording.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"--role", "boss"},
           {"--role"},
           {"--role", "master"},
           {"--role", "game", "--directory", "unix:/r"},
           {"--role", "all", "--directory", "unix:/r"},
           {"--threads", "4"},
           {"--role", "game", "--directory", "unix:/r", "--public-address", "h", "--threads", "0"},
           {"--directory", "http://h:1"},
           {"--metrics-port", "70000"},
           {"--drain-seconds", "-1"}})
    EXPECT_FALSE(net::ParseServerArgs(bad).error.empty()) << testing::PrintToString(bad);
}

}  // namespace
}  // namespace clustertest

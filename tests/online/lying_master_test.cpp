// A room's master that lies about the score, played by a bare client of the protocol against a
// real game: it makes the room, announces itself as the game does, spawns nothing and then says
// its side scored 26. The honest game takes no score it did not see earned: the match ends void
// there, with no rating change, the reason shown, and the room service told.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "match/end_reason.h"
#include "net/raw_peer.h"
#include "online/online_fixture.h"
#include "platform/pref_keys.h"
#include "platform/prefs.h"

namespace quorbit::testing {
namespace {

const std::string kMode = "QuorbitTypeGamePVPSizeRoom2";

TEST(LyingMaster, AScoreTheMasterNeverEarnedEndsTheMatchVoidOnTheHonestSideAndIsReported) {
  net::EmbeddedServer server;
  net::ServerConfig config;
  config.port = 0;
  config.logLevel = net::LogLevel::Warn;
  std::vector<std::string> log;
  std::mutex logMutex;
  ASSERT_TRUE(server.Start(config, [&](net::LogLevel, std::string_view line) {
    std::lock_guard<std::mutex> lock(logMutex);
    log.emplace_back(line);
  }));

  // The liar makes the room the game looks for and announces itself, buffered, as the game does.
  nettest::RawPeer liar(server.port());
  ASSERT_TRUE(liar.WaitFor([&] { return liar.connected; }));
  liar.Send(net::Hello{net::kProtocolVersion, "1.3"});  // the game version of this build's online scene
  liar.Send(net::CreateRoom{2, true, true, {{kMode, kMode}}, {kMode}});
  ASSERT_TRUE(liar.WaitFor([&] { return liar.First<net::JoinEnd>().has_value(); }));
  liar.Send(net::RpcCall{static_cast<uint8_t>(rt::RpcTarget::AllBuffered), 1, "SetIDPlayer", {1}});

  Device honest(server.port());
  const int32_t elo = honest.engine().prefs().Get(pref::kElo);
  honest.LoadOnlineScene();
  const auto stepUntil = [&](const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < end) {
      honest.Step(1.0f / 60.0f);
      liar.Service();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  };
  ASSERT_TRUE(stepUntil([&] { return honest.gm().statusGame == StatusGame::Playing; }, 60));
  ASSERT_EQ(honest.gm().mainPlayer.get(), honest.gm().player2.get());

  // "Player 1 scored 26", with no item in play.
  liar.Send(net::RpcCall{static_cast<uint8_t>(rt::RpcTarget::All), 2, "SyncScore", {2, 26}});
  ASSERT_TRUE(stepUntil([&] { return honest.gm().statusGame == StatusGame::End; }, 60));
  stepUntil([] { return false; }, 0.2);  // the result panel
  GameManager& gm = honest.gm();
  EXPECT_EQ(gm.endReason, EndReason::OpponentCheated);
  EXPECT_FALSE(gm.isWin);
  EXPECT_EQ(gm.player1->score, 0);
  EXPECT_EQ(honest.engine().prefs().Get(pref::kElo), elo);
  ASSERT_NE(gm.resultReasonText.get(), nullptr);
  EXPECT_EQ(gm.resultReasonText->text, "OPPONENT CHEATED");
  EXPECT_EQ(gm.eloText->text, "ELO: " + std::to_string(elo));

  // The room service heard it from the honest side.
  const auto reported = [&] {
    std::lock_guard<std::mutex> lock(logMutex);
    return std::any_of(log.begin(), log.end(),
                       [](const std::string& l) { return l.find("claimed a score") != std::string::npos; });
  };
  EXPECT_TRUE(stepUntil(reported, 10));
  server.Stop();
  EXPECT_EQ(server.lastStats().cheatReports, 1u);
}

}  // namespace
}  // namespace quorbit::testing

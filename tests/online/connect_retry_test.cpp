// The search's retry pause: it grows from half a second to at most 30 s, the count of attempts
// goes on until the search gets into a room, and a window (when set) ends the retrying.
#include <gtest/gtest.h>

#include <vector>

#include "online/connect_retry.h"
#include "online/search_backoff.h"
#include "support/engine_fixture.h"

namespace quorbit::online {
namespace {

// The pauses planned after each of `n` failures, each attempt made the moment it is due.
std::vector<float> Pauses(ConnectRetry& r, int n, float window = 0.0f, float start = 100.0f) {
  std::vector<float> out;
  float now = start;
  for (int i = 0; i < n; ++i) {
    if (!r.Failed(rt::DisconnectCause::DisconnectByServerLogic, now, window)) break;
    float due = now;
    while (!r.TakeDue(due)) due += 0.25f;
    out.push_back(due - now);
    now = due;
  }
  return out;
}

TEST(ConnectRetry, ThePauseGrowsToThirtySecondsAndStaysThere) {
  ConnectRetry r;
  const std::vector<float> p = Pauses(r, 10);
  EXPECT_EQ(p, (std::vector<float>{0.5f, 1, 2, 4, 8, 16, 30, 30, 30, 30}));
  EXPECT_EQ(r.failures(), 10);
}

TEST(ConnectRetry, TheCountGoesOnUntilTheSearchGetsIntoARoom) {
  ConnectRetry r;
  Pauses(r, 3);
  // A master that takes the connection and then refuses the join is one more failure, not a first.
  ASSERT_TRUE(r.Failed(rt::DisconnectCause::DisconnectByServerLogic, 200.0f, 0.0f));
  EXPECT_EQ(r.failures(), 4);
  EXPECT_EQ(r.SecondsLeft(200.0f), 4);  // the fourth pause: 0.5, 1, 2, then 4 s
  EXPECT_EQ(r.StatusText(200.0f), "  RETRYING IN 4 S");
  r.Succeeded();
  EXPECT_EQ(r.failures(), 0);
  EXPECT_TRUE(r.StatusText(200.0f).empty());
  EXPECT_EQ(Pauses(r, 1).front(), 0.5f);
}

TEST(ConnectRetry, AWindowEndsTheRetryingAndSomeCausesAreNeverRetried) {
  ConnectRetry r;
  EXPECT_EQ(Pauses(r, 10, 5.0f).size(), 3u);  // 0.5, 1 and 2 s fit in 5 s; 4 s more would not
  ConnectRetry wrong;
  EXPECT_FALSE(wrong.Failed(rt::DisconnectCause::InvalidServerAddress, 0.0f, 0.0f));
  EXPECT_FALSE(wrong.waiting());
}

TEST(SearchBackoff, IsKeptAcrossALoadThatGoesOnWithTheSearchAndClearedByAnyOther) {
  rt::testing::EngineFixture fx;
  SearchBackoff& b = SearchBackoff::Of(fx.engine());
  EXPECT_EQ(&SearchBackoff::Of(fx.engine()), &b);
  EXPECT_TRUE(b.retry.Failed(rt::DisconnectCause::ServerTimeout, 0.0f, 0.0f));
  b.ResumeWithNextLoad();
  EXPECT_TRUE(b.TakeResume());
  EXPECT_EQ(b.retry.failures(), 1);
  EXPECT_FALSE(b.TakeResume());  // the next load is a new search
  EXPECT_EQ(b.retry.failures(), 0);
}

}  // namespace
}  // namespace quorbit::online

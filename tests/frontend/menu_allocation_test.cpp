// The main menu at rest allocates nothing a frame: counted with a replaced global operator new
// on the frame loop's thread while whole frames run (the ad SDK's worker is not counted).
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "frontend_fixture.h"
#include "platform/pref_keys.h"

namespace {
thread_local bool tCounting = false;
thread_local long tAllocations = 0;
}  // namespace

// The sanitizers bring their own allocator; counting runs in the plain builds.
#if !defined(__SANITIZE_ADDRESS__)
#define QUORBIT_COUNT_ALLOCATIONS 1
void* operator new(std::size_t n) {
  if (tCounting) ++tAllocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// These replacements pair malloc with free themselves; GCC sees only the free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
#endif

namespace quorbit::testing {
namespace {

struct RestCase {
  const char* name;
  bool videoReady;  // the watch buttons' indicators read a ready video, or none
  friend std::ostream& operator<<(std::ostream& out, const RestCase& c) { return out << c.name; }
};

class MenuAllocationTest : public FrontendTest, public ::testing::WithParamInterface<RestCase> {
 protected:
  long AllocationsOver(int frames) {
    tAllocations = 0;
    tCounting = true;
    StepFrames(frames);
    tCounting = false;
    return tAllocations;
  }
};

TEST_P(MenuAllocationTest, SteadyFramesAllocateNothing) {
#if !defined(QUORBIT_COUNT_ALLOCATIONS)
  GTEST_SKIP() << "allocation counting needs the plain allocator";
#endif
  if (!GetParam().videoReady) {
    rt::adsdk::SimulatedAdSettings noFill = DefaultAdSettings();
    noFill.fillRate = 0.0;
    MakeEngine(noFill);
  }
  Load("MainMenu");
  AdvanceAds(1.5);
  // The decorative heap is poured and has come to rest, the fade-in is over.
  StepSeconds(20.0);
  ASSERT_EQ(prefs().IsSet(pref::kRequestRewardAds), GetParam().videoReady);
  EXPECT_EQ(AllocationsOver(120), 0);
}

INSTANTIATE_TEST_SUITE_P(Rest, MenuAllocationTest,
                         ::testing::Values(RestCase{"VideoReady", true}, RestCase{"NoVideo", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorbit::testing

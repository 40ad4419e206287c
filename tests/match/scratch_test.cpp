/*
 * Lets an AutoPlayer play level 0 for 840 frames, then prints where each remaining item lies and
 * whether it can be pressed; the output is for reading, as nothing is asserted.
 */
#include <cstdio>
#include "match_fixture.h"
#include "quorbit/autoplay.h"
namespace quorbit::testing {
TEST_F(MatchTest, Scratch) {
  LoadLevel(0);
  auto& helper = engine().CreateObject("bot");
  auto& bot = helper.AddComponent<app::AutoPlayer>();
  engine().DontDestroyOnLoad(helper);
  bot.trace = stdout;
  for (int i = 0; i < 60*14; ++i) Step();
  for (Object* o : Items()) {
    auto p = o->gameObject().position();
    rt::Vec2 s = ScreenOf(p); rt::Vec2 q; bool vis = PressPointOf(*o, q);
    std::printf("id %d pos %.2f %.2f %.2f screen %.0f %.0f vis %d handle %d grav %d\n", o->id, p.x, p.y, p.z, s.x, s.y, vis, o->isHandle, o->rigidbody->useGravity());
  }
}
}

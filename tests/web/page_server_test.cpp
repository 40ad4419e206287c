// Which room server a page reaches: its ?server= address, else the host that served it, with
// wss:// wherever the page came over https.
#include <gtest/gtest.h>

#include "web/page_server.h"

namespace quorbit::web {
namespace {

TEST(PageServer, ComesFromTheAddressOrThePagesOwnHost) {
  struct Case {
    const char* asked;
    const char* protocol;
    const char* host;
    const char* chosen;  // nullptr: refused
  };
  const Case cases[] = {
      {"", "http:", "127.0.0.1", "ws://127.0.0.1:47801"},
      {"", "https:", "play.example.org", "wss://play.example.org:47801"},
      {"", "http:", "[::1]", "ws://[::1]:47801"},
      {"ws://10.0.0.5:9000", "http:", "127.0.0.1", "ws://10.0.0.5:9000"},
      {"ws://10.0.0.5:9000/", "http:", "127.0.0.1", "ws://10.0.0.5:9000"},
      {"wss://rooms.example.org", "https:", "play.example.org", "wss://rooms.example.org:47801"},
      {"wss://rooms.example.org:443", "http:", "localhost", "wss://rooms.example.org:443"},
      {"rooms.example.org:5000", "http:", "x", "ws://rooms.example.org:5000"},
      {"rooms.example.org", "https:", "x", "wss://rooms.example.org:47801"},
      {"ws://[::1]:8080", "http:", "x", "ws://[::1]:8080"},
      // A page over https cannot open ws://: refused here with a reason, not left to fail.
      {"ws://rooms.example.org:5000", "https:", "x", nullptr},
      {"", "file:", "", nullptr},
      {"http://rooms.example.org", "http:", "x", nullptr},
      {"ws://:5000", "http:", "x", nullptr},
      {"ws://host:0", "http:", "x", nullptr},
      {"ws://host:70000", "http:", "x", nullptr},
      {"ws://us@er:5", "http:", "x", nullptr},
      {"ws://a b:5", "http:", "x", nullptr},
      {"ws://host\t:5", "http:", "x", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("asked \"") + c.asked + "\" on " + c.protocol + "//" + c.host);
    PageServer server;
    std::string error;
    const bool ok = ChoosePageServer(c.asked, c.protocol, c.host, server, error);
    if (!c.chosen) {
      EXPECT_FALSE(ok) << Describe(server);
      EXPECT_FALSE(error.empty());
      continue;
    }
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(Describe(server), c.chosen);
  }
}

}  // namespace
}  // namespace quorbit::web

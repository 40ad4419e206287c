// The service's own processes under attack by a client of the bare protocol: slow metrics
// scrapers, a directory reached without its credentials, tokens read out of Redis. Each case
// checks the bounded outcome; how fast it is belongs to scripts/attack-set.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>

#include "cluster/cluster_fixture.h"

namespace clustertest {
namespace {

uint16_t MetricsPortOf(ServerProcess& p, std::string* address = nullptr) {
  std::smatch m;
  const std::string out = p.out();
  if (!std::regex_search(out, m, std::regex("metrics (\\S+) (\\d+)"))) return 0;
  if (address) *address = m[1].str();
  return static_cast<uint16_t>(std::stoi(m[2].str()));
}

// TCP connections that send half a request line and then nothing.
class SlowScrapers {
 public:
  SlowScrapers(uint16_t port, int count) {
    for (int i = 0; i < count; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(port);
      ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
      (void)::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
      (void)::send(fd, "GET /met", 8, MSG_NOSIGNAL);
      fds_.push_back(fd);
    }
  }
  ~SlowScrapers() {
    for (int fd : fds_) ::close(fd);
  }

 private:
  std::vector<int> fds_;
};

TEST(Hostile, AScrapeIsAnsweredWithTwoHundredSlowConnectionsOpen) {
  Scratch dir;
  ServerProcess all(dir, "all", {"--port", "0", "--metrics-port", "0"});
  ASSERT_TRUE(all.WaitListening());
  const uint16_t port = MetricsPortOf(all);
  ASSERT_NE(port, 0);
  SlowScrapers slow(port, 200);
  // HttpGet gives up after 2 s without an answer; one slow connection at a time would hold a
  // scrape for minutes.
  const std::string page = HttpGet(port, "/metrics");
  EXPECT_NE(page.find("HTTP/1.1 200 OK"), std::string::npos) << page;
  EXPECT_NE(page.find("quorbit_clients"), std::string::npos);
}

TEST(Hostile, MetricsStayOnLoopbackWhateverTheGamePortBindsTo) {
  Scratch dir;
  ServerProcess all(dir, "all", {"--port", "0", "--bind", "0.0.0.0", "--metrics-port", "0"});
  ASSERT_TRUE(all.WaitListening());
  std::string address;
  ASSERT_NE(MetricsPortOf(all, &address), 0);
  EXPECT_EQ(address, "127.0.0.1");
  ServerProcess told(dir, "told", {"--port", "0", "--metrics-port", "0", "--metrics-bind", "127.0.0.2"});
  ASSERT_TRUE(told.WaitListening());
  EXPECT_NE(MetricsPortOf(told, &address), 0);
  EXPECT_EQ(address, "127.0.0.2");
}

}  // namespace
}  // namespace clustertest

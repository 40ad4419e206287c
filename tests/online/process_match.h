#pragma once
// A room server process and copies of the game as processes of their own, with the waits the
// process tests share: a line in a file, the end of a match.
#include <chrono>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/processes.h"

namespace quorbit::testing {

/// A server on a free port and games against it, all writing into one scratch directory.
class GameProcesses {
 public:
  bool StartServer() {
    server_ = std::make_unique<Process>(BuildBinary("quorbit-server"),
                                        std::vector<std::string>{"--port", "0", "--log-level", "warn"},
                                        dir_.File("server.out"), dir_.File("server.err"));
    if (!WaitForFileText(dir_.File("server.out"), "listening", 10)) return false;
    std::smatch m;
    const std::string out = ReadWholeFile(dir_.File("server.out"));
    if (!std::regex_search(out, m, std::regex("listening \\S+ (\\d+)"))) return false;
    port_ = std::stoi(m[1]);
    return true;
  }
  void KillServer() {
    server_->Signal(9);
    (void)server_->WaitFor(10);
  }

  /// An autoplayed online match with `prefs` (a file name in the scratch directory).
  void StartOnline(const std::string& name, const std::string& prefs) {
    Start(name,
          {"--headless", "--autoplay", "--autoplay-hints", "--scene", "GameplayOnline", "--server",
           "127.0.0.1:" + std::to_string(port_), "--seconds", "400", "--report", Report(name), "--prefs", File(prefs)});
  }
  /// A game with any arguments.
  void Start(const std::string& name, const std::vector<std::string>& args) {
    games_[name] = std::make_unique<Process>(BuildBinary("quorbit"), args, Out(name), File(name + ".err"));
  }

  [[nodiscard]] std::string File(const std::string& name) const { return dir_.File(name); }
  [[nodiscard]] std::string Out(const std::string& name) const { return dir_.File(name + ".out"); }
  [[nodiscard]] std::string Report(const std::string& name) const { return dir_.File(name + ".json"); }
  [[nodiscard]] std::string Err(const std::string& name) const { return ReadWholeFile(dir_.File(name + ".err")); }
  Process& game(const std::string& name) { return *games_.at(name); }

 private:
  ScratchDir dir_;
  std::unique_ptr<Process> server_;
  int port_ = 0;
  std::map<std::string, std::unique_ptr<Process>> games_;
};

}  // namespace quorbit::testing

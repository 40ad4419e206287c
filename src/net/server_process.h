#pragma once
// The room server a game starts for a local or LAN match, run as a `quorbit-server` child
// process of its own: it lives in a session of its own (a closed terminal or a killed game
// does not take it along) and ends by itself once no client has been connected for a while,
// so a match goes on when the game that started the server dies.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace net {

class ServerProcess {
 public:
  /// Where the server's log lines go ("" = this process's standard error). A server that
  /// outlives the game must not keep writing to the terminal the game ran in.
  std::string logFile;
  ServerProcess() = default;
  /// Collects the child if it has ended; a running server is left running on purpose.
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  /// Starts `program` listening on `bind`:`port`, stopping after `idleSeconds` without clients,
  /// and waits (bounded) until it listens. False with `error` set when it could not start or
  /// ended before it listened (for one, when another server holds the port).
  [[nodiscard]] bool Start(const std::string& program, const std::string& bind, uint16_t port, uint32_t idleSeconds,
                           size_t maxClients, std::string& error);
  /// True while the child started last is still running.
  [[nodiscard]] bool running();
  /// The port it listens on.
  [[nodiscard]] uint16_t port() const { return port_; }
  /// Its process id (0 when none was started).
  [[nodiscard]] pid_t pid() const { return pid_; }

 private:
  void Reap();
  pid_t pid_ = 0;
  uint16_t port_ = 0;
};

/// The `quorbit-server` beside the running program (the build tree and an installed bin/ both
/// hold the two side by side); "" when there is none.
[[nodiscard]] std::string ServerProgramBesideThisProgram();

}  // namespace net

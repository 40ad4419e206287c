#pragma once
// The command-line settings that pick the server's role and what the role needs.
#include <cstdint>
#include <string>

namespace net {

/// all: matchmaking and rooms in one process; master: matchmaking only; game: rooms only.
enum class ServerRole { All, Master, Game };

struct RoleOptions {
  ServerRole role = ServerRole::All;
  std::string directory;  ///< redis://HOST:PORT or unix:PATH (master and game)
  /// The file of the directory's user and password (its path only: the secret stays out of the
  /// command line, the process list and the logs).
  std::string directoryAuthFile;
  std::string publicHost;                 ///< game: the address clients are sent to
  uint16_t publicPort = 0;                ///< game: the first host's public port
  size_t threads = 1;                     ///< game: hosts, one per thread
  int metricsPort = -1;                   ///< -1: no metrics; 0: any free port
  std::string metricsBind = "127.0.0.1";  ///< the metrics' address: the loopback unless told
  double drainSeconds = -1;               ///< -1: the role's default
};

/// Takes one role option (`name` with `value`); returns false with `error` set when the value
/// is wrong, and sets `known` to false for an option that is not a role option.
[[nodiscard]] bool ParseRoleOption(const std::string& name, const std::string& value, RoleOptions& out, bool& known,
                                   std::string& error);
/// Checks the options together (a master needs a directory, ...); empty when fine.
[[nodiscard]] std::string CheckRoleOptions(const RoleOptions& o);
/// The --help lines of the role options.
[[nodiscard]] std::string RoleUsage();

}  // namespace net

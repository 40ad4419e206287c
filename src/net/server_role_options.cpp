/*
 * Turns command-line name and value pairs into a RoleOptions, then judges the result as a whole.
 * ParseRoleOption looks at one value at a time and cannot tell whether the options fit together,
 * so CheckRoleOptions belongs after the last option has been parsed. Numbers go through Unsigned,
 * which takes plain decimal digits within a given range. RoleUsage is fixed text that repeats some
 * defaults by hand.
 */
#include "net/server_role_options.h"

#include <charconv>

#include "net/directory_redis.h"

namespace net {

namespace {

bool Unsigned(const std::string& s, unsigned long lo, unsigned long hi, unsigned long& out) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size() && out >= lo && out <= hi;
}

}  // namespace

// error must come in empty, because the result is read from it at the end and text left by an
// earlier option would fail a good one. An unknown name can return true, so callers have to look
// at known too.
bool ParseRoleOption(const std::string& name, const std::string& value, RoleOptions& out, bool& known,
                     std::string& error) {
  known = true;
  unsigned long n = 0;
  if (name == "--role") {
    if (value == "all") out.role = ServerRole::All;
    else if (value == "master") out.role = ServerRole::Master;
    else if (value == "game") out.role = ServerRole::Game;
    else error = "--role needs all, master or game, not \"" + value + "\"";
  } else if (name == "--directory") {
    if (!ParseRedisAddress(value, error)) {
      // The right side is built first, so the parser's reason is copied into the message before
      // error is replaced.
      error = "--directory needs redis://HOST:PORT or unix:PATH, not \"" + value + "\" (" + error + ")";
      return false;
    }
    out.directory = value;
  } else if (name == "--directory-auth") {
    if (value.empty()) error = "--directory-auth needs the path of a file";
    else out.directoryAuthFile = value;
  } else if (name == "--public-address") {
    // HOST alone (or HOST:0): clients are sent to the ports the hosts bound.
    const size_t colon = value.rfind(':');
    // Stays 0 when there is no colon. "host:7000" gives "host" and 7000, while "host:" fails
    // because Unsigned refuses an empty string.
    unsigned long port = 0;
    out.publicHost = value.substr(0, colon);
    if (out.publicHost.empty() || (colon != std::string::npos && !Unsigned(value.substr(colon + 1), 0, 65535, port)))
      error = "--public-address needs HOST or HOST:PORT, not \"" + value + "\"";
    out.publicPort = static_cast<uint16_t>(port);
  } else if (name == "--threads") {
    if (Unsigned(value, 1, 64, n)) out.threads = n;
    else error = "--threads needs a count from 1 to 64, not \"" + value + "\"";
  } else if (name == "--metrics-port") {
    if (Unsigned(value, 0, 65535, n)) out.metricsPort = static_cast<int>(n);
    else error = "--metrics-port needs a port from 0 to 65535, not \"" + value + "\"";
  } else if (name == "--metrics-bind") {
    if (value.empty() || value.find(':') != std::string::npos)
      error = "--metrics-bind needs an IPv4 address or host name, not \"" + value + "\"";
    else out.metricsBind = value;
  } else if (name == "--drain-seconds") {
    // 0 is a real setting here, distinct from the -1 that leaves the choice to the role.
    if (Unsigned(value, 0, 86400, n)) out.drainSeconds = static_cast<double>(n);
    else error = "--drain-seconds needs seconds from 0 to 86400, not \"" + value + "\"";
  } else {
    known = false;
  }
  return error.empty();
}

std::string CheckRoleOptions(const RoleOptions& o) {
  if (o.role != ServerRole::All && o.directory.empty()) return "--role master and --role game need --directory";
  // Past this test a directory is set exactly when the role is master or game.
  if (o.role == ServerRole::All && !o.directory.empty()) return "--directory is for --role master or game";
  if (o.directory.empty() && !o.directoryAuthFile.empty()) return "--directory-auth goes with --directory";
  if (o.role == ServerRole::Game && o.publicHost.empty()) return "--role game needs --public-address HOST:PORT";
  // Compares with the default count, so an explicit --threads 1 passes for every role and
  // --threads 2 only for game.
  if (o.role != ServerRole::Game && (!o.publicHost.empty() || o.threads != 1))
    return "--public-address and --threads are for --role game";
  return {};
}

std::string RoleUsage() {
  return "  --role R            all (default: matchmaking and rooms), master (matchmaking only) or game (rooms only)\n"
         "  --directory URL     the shared room directory: redis://HOST:PORT or unix:PATH (master, game)\n"
         "  --directory-auth F  the directory's user=NAME and password=SECRET lines, read from file F\n"
         "                      (readable by its owner and group only)\n"
         "  --public-address A  game: HOST[:PORT] clients are sent to (the other threads' ports follow PORT;\n"
         "                      without it, the bound ports)\n"
         "  --threads N         game: hosts on consecutive ports from --port, one thread each (default 1)\n"
         "  --metrics-port N    serve GET /metrics (Prometheus text) on this TCP port\n"
         "  --metrics-bind ADDR the metrics' address (default 127.0.0.1, whatever --bind says)\n"
         "  --drain-seconds S   on SIGTERM take no new rooms and stop when they are empty or after S seconds\n"
         "                      (default 120 for game, 0 for all and master)\n";
}

}  // namespace net

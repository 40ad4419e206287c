/*
 * Turns the command line into a ServerArgs and supplies the help text. ParseServerArgs walks the
 * arguments once: flags without a value come first, then role options, then options that take a
 * value. The first wrong argument ends the walk with a message in error, leaving the settings only
 * partly filled, so callers must look at error before using them. Checks that involve several
 * options wait until the walk is over.
 */
#include "net/server_config.h"

#include <algorithm>
#include <charconv>

namespace net {

// Matches the exact lower-case words, so "INFO" or an empty string gives nullopt.
std::optional<LogLevel> ParseLogLevel(std::string_view s) {
  if (s == "error") return LogLevel::Error;
  if (s == "warn") return LogLevel::Warn;
  if (s == "info") return LogLevel::Info;
  if (s == "debug") return LogLevel::Debug;
  return std::nullopt;
}

namespace {

// Accepts plain decimal digits only: a sign, a leading space or trailing text such as "80x" fails,
// and so does a number too large for the type. out may already hold a value outside the range when
// this returns false, so callers use it only after true.
bool ParseNumber(const std::string& s, unsigned long long lo, unsigned long long hi, unsigned long long& out) {
  if (s.empty()) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && out >= lo && out <= hi;
}

}  // namespace

ServerArgs ParseServerArgs(const std::vector<std::string>& args) {
  ServerArgs out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      out.help = true;
      continue;
    }
    if (a == "--version") {
      out.version = true;
      continue;
    }
    if (a == "--ws-insecure") {
      out.config.ws.insecure = true;
      continue;
    }
    {
      bool known = false;
      // The role parser sees each remaining argument before the options below. When nothing
      // follows, it is handed an empty string instead of a read past the end.
      if (!ParseRoleOption(a, i + 1 < args.size() ? args[i + 1] : std::string(), out.role, known, out.error))
        return out;
      if (known) {
        // Skips the value that belongs to the role option.
        ++i;
        continue;
      }
    }
    // Checked before the value is fetched, so an unknown option in last place is reported as
    // unknown and not as lacking a value. The final else further down takes whatever is left to be
    // --log-level, so a new option needs both a name here and a branch of its own.
    if (a != "--bind" && a != "--port" && a != "--max-clients" && a != "--log-level" && a != "--exit-when-idle" &&
        a != "--max-per-address" && a != "--ws-port" && a != "--tls-cert" && a != "--tls-key" && a != "--ws-origin") {
      out.error = "unknown option \"" + a + "\"";
      return out;
    }
    if (i + 1 >= args.size()) {
      out.error = a + " needs a value";
      return out;
    }
    // Moves on to the value, and the loop's own increment then reaches the next option. The value
    // is taken as it stands even if it looks like an option: "--port --help" is a bad port, not a
    // request for help.
    const std::string& v = args[++i];
    unsigned long long n = 0;
    if (a == "--bind") {
      if (v.empty()) {
        out.error = "--bind needs an address";
        return out;
      }
      // The room service speaks IPv4 only (its network library binds one IPv4 address).
      if (v.find(':') != std::string::npos) {
        out.error = "--bind needs an IPv4 address or host name (the server is IPv4 only), not \"" + v + "\"";
        return out;
      }
      out.config.bindAddress = v;
    } else if (a == "--port") {
      if (!ParseNumber(v, 0, 65535, n)) {
        out.error = "--port needs a port from 0 to 65535, not \"" + v + "\"";
        return out;
      }
      // The range check above makes the narrowing lossless; the same holds for the other casts
      // here.
      out.config.port = static_cast<uint16_t>(n);
    } else if (a == "--max-clients") {
      if (!ParseNumber(v, 1, 4000, n)) {
        out.error = "--max-clients needs a count from 1 to 4000, not \"" + v + "\"";
        return out;
      }
      out.config.maxClients = static_cast<size_t>(n);
    } else if (a == "--exit-when-idle") {
      if (!ParseNumber(v, 1, 86400, n)) {
        out.error = "--exit-when-idle needs seconds from 1 to 86400, not \"" + v + "\"";
        return out;
      }
      out.exitWhenIdleSeconds = static_cast<uint32_t>(n);
    } else if (a == "--ws-port") {
      // Port 0 in the config means any free port, but a typed 0 means no door. The word "any"
      // therefore switches the door on with port 0, while a typed 0 leaves enabled false.
      if (v == "any") {
        out.config.ws.enabled = true;
        out.config.ws.port = 0;
      } else if (ParseNumber(v, 0, 65535, n)) {
        out.config.ws.enabled = n != 0;
        out.config.ws.port = static_cast<uint16_t>(n);
      } else {
        out.error = "--ws-port must be 0..65535 or any";
        return out;
      }
    } else if (a == "--tls-cert" || a == "--tls-key") {
      if (v.empty()) {
        out.error = a + " needs a file";
        return out;
      }
      (a == "--tls-cert" ? out.config.ws.tlsCert : out.config.ws.tlsKey) = v;
    } else if (a == "--ws-origin") {
      for (size_t at = 0; at <= v.size();) {
        const size_t comma = std::min(v.find(',', at), v.size());
        const std::string origin = v.substr(at, comma - at);
        if (origin.empty() || origin.find_first_of(" \t\"") != std::string::npos ||
            (origin != "*" && origin.find("://") == std::string::npos)) {
          out.error = "--ws-origin takes origins like https://example.org, comma-separated";
          return out;
        }
        out.config.ws.origins.push_back(origin);
        at = comma + 1;
      }
    } else if (a == "--max-per-address") {
      if (!ParseNumber(v, 1, 4000, n)) {
        out.error = "--max-per-address needs a count from 1 to 4000, not \"" + v + "\"";
        return out;
      }
      out.config.limits.maxConnectionsPerAddress = static_cast<size_t>(n);
    } else {
      const auto level = ParseLogLevel(v);
      if (!level) {
        out.error = "--log-level needs error, warn, info or debug, not \"" + v + "\"";
        return out;
      }
      out.config.logLevel = *level;
    }
  }
  // Runs after the loop because options may come in any order. Each check needs an empty error, so
  // the first message is kept. Asking for help skips the role check only.
  if (out.error.empty() && !out.help) out.error = CheckRoleOptions(out.role);
  // Unequal means that just one of the two was given. Past this check, looking at the certificate
  // alone is enough for the next one.
  if (out.error.empty() && (out.config.ws.tlsCert.empty() != out.config.ws.tlsKey.empty()))
    out.error = "--tls-cert and --tls-key go together";
  if (out.error.empty() && !out.config.ws.tlsCert.empty() && !out.config.ws.enabled)
    out.error = "--tls-cert is for the WebSocket door: give --ws-port too";
  return out;
}

// Only the default port is taken from its constant. The other defaults are typed into the text, so
// a change to one in ServerConfig or ServerLimits has to be repeated here. The role options
// describe themselves through RoleUsage at the end.
std::string ServerUsage() {
  return "usage: quorbit-server [--role all|master|game] [--bind ADDR] [--port N] [--max-clients N] [--log-level L] "
         "...\n"
         "  --bind ADDR        address to listen on (default 127.0.0.1; 0.0.0.0 for every interface)\n"
         "  --port N           UDP port (default " +
         std::to_string(kDefaultPort) +
         "; 0 picks a free one)\n"
         "  --max-clients N    connections at once (default 1250)\n"
         "  --max-per-address N  connections at once from one address (default 8)\n"
         "  --log-level L      error, warn, info or debug (default info)\n"
         "  --ws-port N        WebSocket port for browsers and networks that block UDP (default 0: none;\n"
         "                     any picks a free one); every role: a master matchmakes its WebSocket\n"
         "                     players too and sends them to game servers with a WebSocket port\n"
         "  --tls-cert FILE    PEM certificate chain: the WebSocket door speaks wss:// only\n"
         "  --tls-key FILE     its PEM private key\n"
         "  --ws-origin LIST   pages that may connect, comma-separated (https://example.org); without it\n"
         "                     only pages on this machine may (clients that send no Origin always may)\n"
         "  --ws-insecure      take plain ws:// from other machines too (default: this machine only)\n"
         "  --exit-when-idle S stop once no client has been connected for S seconds (the server a\n"
         "                     game starts for itself ends this way after its last match)\n"
         "  --help             show this text\n"
         "  --version          print the release number and the room protocol\n" +
         RoleUsage();
}

}  // namespace net

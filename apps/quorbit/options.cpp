/*
 * Turns the program's argument strings into an Options value, or into one message about the first
 * bad argument. ParseOptions walks the arguments once and passes values to small strict parsers,
 * which accept a text only when all of it is used up. The server address parsers stand apart from
 * the flag loop because the service set-up also runs one on an address taken from the environment.
 * Nothing here prints or exits; a caller has to look at the error before it uses the options.
 */
#include "options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

#include "match/level_rules.h"
#include "net/ws_support.h"

namespace quorbit::app {

namespace {

// from_chars takes no leading space or plus sign, and a minus only for signed types, so "-1" fails
// for the unsigned seed. A number too large for Int fails too. The end test refuses "12x", but by
// then `out` already holds 12, so use `out` only after a true result.
template <class Int>
bool ParseInt(const std::string& text, Int& out) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end;
}

// strtod also reads "inf" and "nan" and turns "1e999" into infinity; the finite test refuses all
// three, so the range checks of the callers never meet a NaN.
bool ParseDouble(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(out);
}

// Splits at the first x: "800x600" gives 800 and 600, while "800x600x2" leaves "600x2" for the
// height and fails. Both limits are inclusive, and w and h may already be changed when the result
// is false.
bool ParseSize(const std::string& text, int& w, int& h) {
  const size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  return ParseInt(text.substr(0, x), w) && ParseInt(text.substr(x + 1), h) && w >= 64 && h >= 64 && w <= 8192 &&
         h <= 8192;
}

}  // namespace

bool ParseServerAddress(const std::string& text, std::string& host, uint16_t& port) {
  // The last colon splits the text, so "::1:7000" gives host "::1" and port 7000. A colon at
  // position 0 would mean an empty host.
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  host = text.substr(0, colon);
  // Refuses spaces, control characters and DEL. Where plain char is signed, bytes from 0x80 up
  // compare as negative and are refused as well.
  for (const char c : host)
    if (c <= ' ' || c == 0x7f) return false;
  // Parsing into an int lets 0, -5 and 70000 reach the range test, after which the cast to 16 bits
  // loses nothing. The port is written only on success, the host earlier.
  int value = 0;
  if (!ParseInt(text.substr(colon + 1), value) || value < 1 || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

bool ParseServerChoice(const std::string& text, ServerChoice& out) {
  // Clearing `out` first means the plain HOST:PORT path leaves webSocket and tls false, whatever
  // the caller passed in.
  out = ServerChoice{};
  if (!text.starts_with("ws://") && !text.starts_with("wss://")) return ParseServerAddress(text, out.host, out.port);
  net::ServerAddress a;
  std::string error;
  if (!net::ParseServerAddress(text, a, error) || a.port == 0) return false;
  // Holds the host from the URL form to the same character rule as the plain form.
  for (const char c : a.host)
    if (c <= ' ' || c == 0x7f) return false;
  out.host = a.host;
  out.port = a.port;
  out.webSocket = true;
  out.tls = a.door == net::ServerAddress::Door::Wss;
  return true;
}

// The ranges and defaults in this text are typed by hand, so a limit changed in ParseOptions or a
// default changed in Options has to be changed here too.
std::string HelpText() {
  return "Usage: quorbit [options]\n"
         "\n"
         "A 3D pair-matching puzzle: drag two equal items onto the table to clear them.\n"
         "\n"
         "Options:\n"
         "  --headless            run without a window (simulated time, as fast as it goes)\n"
         "  --scene NAME          start in scene NAME: Splash, MainMenu, GameplayOffline, GameplayOnline\n"
         "  --prefs FILE          keep the preferences in FILE (else $QUORBIT_PREFS, else the player's own;\n"
         "                        headless and built-in player runs without either use a scratch profile\n"
         "                        that saves nothing)\n"
         "  --seed N              seed the random numbers (repeatable runs)\n"
         "  --start-level N       store \"Level\" = N (0..139) before the scene starts\n"
         "  --frame-time S        simulated frame length of headless runs (default 1/60 s)\n"
         "  --seconds S           stop after S seconds (simulated; real seconds in GameplayOnline)\n"
         "  --server HOST:PORT    play online through this room server (else $QUORBIT_SERVER; with\n"
         "                        neither, the one on this machine's default port, started if needed);\n"
         "                        ws://HOST:PORT or wss://HOST:PORT goes through its WebSocket door, for\n"
         "                        networks that block UDP ($QUORBIT_TLS_CA: a PEM file of authorities\n"
         "                        to trust for wss:// besides the system's own)\n"
         "  --network-simulation LOSS,LAG,JITTER\n"
         "                        simulate a bad network: LOSS % of state datagrams lost and LAG +- JITTER ms\n"
         "                        added each way\n"
         "  --report FILE         write a JSON report of the match and preferences at exit\n"
         "  --autoplay            let the built-in player play the level (starts in GameplayOffline)\n"
         "  --autoplay-hints      let the built-in player use hints too (implies --autoplay)\n"
         "  --autoplay-levels N   play N levels in a row with the result panel's buttons (implies --autoplay)\n"
         "  --watch-heap          print the heap's deepest overlaps at each level end (for soaks)\n"
         "  --screenshot FILE     window: save the last frame as a PNG and exit\n"
         "  --no-fps              leave the frame-rate chip off the splash and the menu\n"
         "  --quality L           store graphics quality L (0..3) before the first scene\n"
         "  --size WxH            window size in pixels (default 540x960)\n"
         "  --help                show this text\n"
         "  --version             print the release, the room protocol and the match version\n";
}

// The first error ends the parse, and the options then hold whatever came before it. A repeated
// flag overwrites its earlier value. --help does not stop the loop, so a bad argument after it is
// still reported.
ParseResult ParseOptions(const std::vector<std::string>& args) {
  ParseResult result;
  Options& o = result.options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    // Every flag below except the switches takes one value.
    auto value = [&](std::string& out) {
      // Sets the error itself, so a caller only has to return when this gives false.
      if (i + 1 >= args.size()) {
        result.error = flag + " needs a value";
        return false;
      }
      // Moving i here keeps the loop from reading the value as a flag. The value is taken even if
      // it starts with a dash, so "--seconds -1" reaches its own range check.
      out = args[++i];
      return true;
    };
    std::string v;
    if (flag == "--help" || flag == "-h") {
      o.help = true;
    } else if (flag == "--version") {
      o.version = true;
    } else if (flag == "--no-fps") {
      o.fpsLabel = false;
    } else if (flag == "--headless") {
      o.headless = true;
    } else if (flag == "--autoplay") {
      o.autoplay = true;
    } else if (flag == "--autoplay-hints") {
      o.autoplay = true;
      o.autoplayHints = true;
    } else if (flag == "--watch-heap") {
      o.watchHeap = true;
    } else if (flag == "--scene") {
      if (!value(o.scene)) return result;
      // An empty scene in Options means the default, so an explicit empty value is refused instead
      // of passing for a flag that was not given.
      if (o.scene.empty()) result.error = "--scene needs a scene name";
    } else if (flag == "--prefs") {
      if (!value(o.prefsPath)) return result;
      if (o.prefsPath.empty()) result.error = "--prefs needs a file name";
    } else if (flag == "--report") {
      if (!value(o.reportPath)) return result;
      if (o.reportPath.empty()) result.error = "--report needs a file name";
    } else if (flag == "--screenshot") {
      if (!value(o.screenshotPath)) return result;
      if (o.screenshotPath.empty()) result.error = "--screenshot needs a file name";
    } else if (flag == "--seed") {
      if (!value(v)) return result;
      uint64_t seed = 0;
      if (!ParseInt(v, seed)) result.error = "--seed needs a whole number >= 0, not \"" + v + "\"";
      else o.seed = seed;
    } else if (flag == "--start-level") {
      if (!value(v)) return result;
      // Parsed into a local first, so the optional is filled only by a level in range and
      // otherwise stays unset.
      int32_t level = 0;
      if (!ParseInt(v, level) || level < 0 || level > level::kLastLevel)
        result.error = "--start-level needs a level from 0 to 139, not \"" + v + "\"";
      else o.startLevel = level;
    } else if (flag == "--quality") {
      if (!value(v)) return result;
      int32_t q = 0;
      if (!ParseInt(v, q) || q < 0 || q > 3) result.error = "--quality needs a level from 0 to 3, not \"" + v + "\"";
      else o.quality = q;
    } else if (flag == "--autoplay-levels") {
      if (!value(v)) return result;
      int n = 0;
      if (!ParseInt(v, n) || n < 1) {
        result.error = "--autoplay-levels needs a count of 1 or more, not \"" + v + "\"";
      } else {
        o.autoplay = true;
        o.autoplayLevels = n;
      }
    } else if (flag == "--frame-time") {
      if (!value(v)) return result;
      double s = 0.0;
      if (!ParseDouble(v, s) || s <= 0.0 || s > 1.0)
        result.error = "--frame-time needs seconds above 0 and at most 1, not \"" + v + "\"";
      else o.frameTime = s;
    } else if (flag == "--seconds") {
      if (!value(v)) return result;
      double s = 0.0;
      // Zero is accepted and differs from the default of -1, which means no limit.
      if (!ParseDouble(v, s) || s < 0.0) result.error = "--seconds needs seconds >= 0, not \"" + v + "\"";
      else o.seconds = s;
    } else if (flag == "--server") {
      if (!value(o.server)) return result;
      // The parsed choice serves only as a check; Options keeps the text, which must be parsed
      // again where the connection is set up.
      ServerChoice choice;
      if (!ParseServerChoice(o.server, choice))
        result.error =
            "--server needs HOST:PORT, ws://HOST:PORT or wss://HOST:PORT with a port from 1 to 65535, not \"" +
            o.server + "\"";
    } else if (flag == "--network-simulation") {
      if (!value(v)) return result;
      // With no first comma b is npos as well, so testing b alone covers both. For "5,100,20" a is
      // 1 and b is 5, which cuts out "5", "100" (b - a - 1 = 3 characters) and "20".
      const size_t a = v.find(','), b = a == std::string::npos ? a : v.find(',', a + 1);
      double loss = 0.0;
      int lag = 0, jitter = 0;
      // The test of b has to come first, because the cuts below it need both commas. A fourth
      // field stays in the jitter text and fails there. Jitter may not exceed lag, so lag minus
      // jitter never drops below zero.
      if (b == std::string::npos || !ParseDouble(v.substr(0, a), loss) || loss < 0.0 || loss > 100.0 ||
          !ParseInt(v.substr(a + 1, b - a - 1), lag) || lag < 0 || lag > 10000 || !ParseInt(v.substr(b + 1), jitter) ||
          jitter < 0 || jitter > lag) {
        result.error =
            "--network-simulation needs LOSS,LAG,JITTER (loss 0..100 %, lag 0..10000 ms, jitter "
            "0..lag ms), not \"" +
            v + "\"";
      } else {
        o.simulateNetwork = true;
        o.lossPercent = static_cast<float>(loss);
        o.lagMs = lag;
        o.jitterMs = jitter;
      }
    } else if (flag == "--size") {
      if (!value(v)) return result;
      if (!ParseSize(v, o.windowWidth, o.windowHeight))
        result.error = "--size needs WIDTHxHEIGHT in pixels (64..8192), not \"" + v + "\"";
    } else {
      result.error = "unknown option \"" + flag + "\"";
    }
    // One check serves every branch above, so a new flag only has to set the error.
    if (!result.error.empty()) return result;
  }
  return result;
}

}  // namespace quorbit::app

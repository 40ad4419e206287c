/*
 * Describes the current state of a run as JSON text and writes it to a file. BuildReport joins the
 * text by hand from the live match controller, the scene's objects and the preferences, with small
 * helpers that turn strings, numbers and flags into valid JSON. It reads the engine directly, so
 * it has to run while the engine and the scene still exist. WriteReport adds the file handling and
 * reports failure.
 */
#include "report.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "match/game_manager.h"
#include "match/object.h"
#include "match/player.h"
#include "platform/prefs.h"

namespace quorbit::app {

namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0.
size_t Utf8Length(const std::string& s, size_t i) {
  // Read as unsigned, since a signed char would make 0xC3 negative and let it pass as ASCII below.
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  size_t n = 0;
  uint32_t cp = 0;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) {
    n = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4;
    cp = c & 0x07;
  } else return 0;
  // Must come before the loop, which would otherwise read past the end on a sequence cut short.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // Smallest code point for each length, indexed by n. C3 A9 gives 0xE9 and passes; C0 AF gives
  // 0x2F, which fits in one byte, and is refused as overlong. Surrogates and values above 0x10FFFF
  // are refused too.
  const uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// JSON has no NaN or infinity, hence null. Nine significant digits are enough to restore any float
// exactly.
std::string Number(double v) {
  if (!std::isfinite(v)) return "null";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

const char* Bool(bool b) { return b ? "true" : "false"; }

}  // namespace

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      const size_t n = Utf8Length(text, i);
      if (n == 0) {
        out += "\\ufffd";
        ++i;
        continue;
      }
      out.append(text, i, n);
      i += n;
      continue;
    }
    ++i;
  }
  out += '"';
  return out;
}

// Every member before "prefs" ends with a comma and "prefs" closes the object, so new members
// belong ahead of it.
std::string BuildReport(rt::Engine& engine) {
  std::string j = "{\n";
  j += "  \"scene\": " + JsonString(engine.sceneName()) + ",\n";
  const GameManager* gm = GameManager::Instance.get();
  if (gm) {
    j += "  \"statusGame\": " + JsonString(StatusGameName(gm->statusGame)) + ",\n";
    j += std::string("  \"isWin\": ") + Bool(gm->isWin) + ",\n";
    j += "  \"endReason\": " + JsonString(EndReasonText(gm->endReason)) + ",\n";
    j += "  \"time\": " + Number(gm->time) + ",\n";
    j += "  \"maxTime\": " + Number(gm->maxTime) + ",\n";
    j += "  \"numberHint\": " + std::to_string(gm->numberHint) + ",\n";
    j += "  \"numberExtraTime\": " + std::to_string(gm->numberExtraTime) + ",\n";
    if (gm->statusNetwork == StatusNetwork::Online) {
      const Player* p1 = gm->player1.get();
      const Player* p2 = gm->player2.get();
      const char* side = !gm->mainPlayer ? "none" : gm->mainPlayer == gm->player1 ? "player1" : "player2";
      j += "  \"mainPlayer\": " + JsonString(side) + ",\n";
      j += "  \"scorePlayer1\": " + (p1 ? std::to_string(p1->score) : std::string("null")) + ",\n";
      j += "  \"scorePlayer2\": " + (p2 ? std::to_string(p2->score) : std::string("null")) + ",\n";
      j += "  \"listIDDestroy\": [";
      for (size_t i = 0; i < gm->listIDDestroy.size(); ++i) j += (i ? ", " : "") + std::to_string(gm->listIDDestroy[i]);
      j += "],\n";
    }
  } else {
    for (const char* key : {"statusGame", "isWin", "time", "maxTime", "numberHint", "numberExtraTime"})
      j += std::string("  \"") + key + "\": null,\n";
  }
  // Objects already marked for destruction are still found but no longer count as live. Sorting
  // makes the list independent of the order in which they are found.
  std::vector<int32_t> ids;
  for (const Object* o : engine.FindAll<Object>())
    if (!o->gameObject().destroyPending()) ids.push_back(o->id);
  std::sort(ids.begin(), ids.end());
  j += "  \"liveItemCount\": " + std::to_string(ids.size()) + ",\n";
  j += "  \"liveItemIds\": [";
  for (size_t i = 0; i < ids.size(); ++i) j += (i ? ", " : "") + std::to_string(ids[i]);
  j += "],\n";
  j += "  \"prefs\": {";
  const auto entries = engine.prefs().Entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    const rt::Prefs::Entry& e = entries[i];
    j += (i ? ",\n    " : "\n    ") + JsonString(e.key) + ": ";
    // The key is already written at this point, so an entry type without a case here would leave
    // it without a value and break the JSON.
    switch (e.type) {
      case rt::Prefs::Entry::Type::Int: j += std::to_string(e.i); break;
      case rt::Prefs::Entry::Type::Float: j += Number(e.f); break;
      case rt::Prefs::Entry::Type::String: j += JsonString(e.s); break;
    }
  }
  j += entries.empty() ? "}\n" : "\n  }\n";
  j += "}\n";
  return j;
}

bool WriteReport(rt::Engine& engine, const std::string& path) {
  const std::string text = BuildReport(engine);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out << text;
  // Pushes the buffered text out before the stream is tested; otherwise a full disk could show up
  // only in the destructor, after success was returned.
  out.flush();
  if (!out) {
    std::fprintf(stderr, "quorbit: could not write the report to %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace quorbit::app

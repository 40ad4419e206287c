/*
 * Builds JSON text about the running game and hands it to the page's script as C strings.
 * SetQueryEngine has to store the engine first; until then both exported functions answer with an
 * empty object. quorbit_query assembles its answer piece by piece, with Quoted escaping the
 * strings and Point giving positions, while quorbit_report passes on the text from BuildReport.
 * Each function keeps its answer in a static string of its own, so the caller must not free the
 * pointer and should copy the text before calling the same function again.
 */
#include "page_query.h"

#include <emscripten.h>

#include <cstdio>
#include <string>

#include "match/game_manager.h"
#include "match/object.h"
#include "match/player.h"
#include "platform/pref_keys.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "quorbit/autoplay_vision.h"
#include "quorbit/report.h"

namespace quorbit::web {
namespace {

rt::Engine* g_engine = nullptr;
std::string g_json;

std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (const unsigned char c : s) {
    if (c == '"' || c == '\\') out += '\\', out += char(c);
    else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else out += char(c);
  }
  return out + "\"";
}

// Canvas pixels from the top-left, as the page's events give them.
std::string Point(rt::Engine& engine, rt::Vec2 p) {
  // The engine's y grows upwards, so it is flipped: with a height of 720, y 700 becomes 20.0. The
  // result has no braces, so callers can place it among other fields.
  char buf[64];
  std::snprintf(buf, sizeof buf, "\"x\":%.1f,\"y\":%.1f", p.x, float(engine.screen().height) - p.y);
  return buf;
}

}  // namespace

void SetQueryEngine(rt::Engine* engine) { g_engine = engine; }

}  // namespace quorbit::web

extern "C" EMSCRIPTEN_KEEPALIVE const char* quorbit_query() {
  using namespace quorbit;
  rt::Engine* engine = web::g_engine;
  if (!engine) return "{}";
  std::string& j = web::g_json;
  j = "{\"scene\":" + web::Quoted(engine->sceneName());
  j += ",\"width\":" + std::to_string(engine->screen().width) + ",\"height\":" + std::to_string(engine->screen().height);
  j += ",\"level\":" + std::to_string(engine->prefs().Get(pref::kLevel));
  j += ",\"buttons\":[";
  bool first = true;
  for (rt::Button* b : engine->FindAll<rt::Button>()) {
    if (!b->enabled() || !b->gameObject().activeInHierarchy()) continue;
    std::string label;
    // Only the first text under the button becomes its label; a button without one gets an empty
    // label.
    for (rt::Text* t : b->gameObject().GetComponentsInChildren<rt::Text>()) {
      label = t->text;
      break;
    }
    j += first ? "" : ",";
    first = false;
    j += "{\"name\":" + web::Quoted(b->gameObject().name()) + ",\"label\":" + web::Quoted(label) +
         ",\"interactable\":" + (b->interactable ? "true" : "false") + "," +
         web::Point(*engine, app::CenterOf(b->gameObject())) + "}";
  }
  j += "],\"fields\":[";
  first = true;
  for (rt::InputField* f : engine->FindAll<rt::InputField>()) {
    if (!f->enabled() || !f->gameObject().activeInHierarchy()) continue;
    j += first ? "" : ",";
    first = false;
    j += "{\"name\":" + web::Quoted(f->gameObject().name()) + ",\"text\":" + web::Quoted(f->text) +
         ",\"focused\":" + (f->focused ? "true" : "false") + "," + web::Point(*engine, app::CenterOf(f->gameObject())) +
         "}";
  }
  j += "]";
  // The room service's lines on screen: the ping, and the connection's state while matching.
  j += ",\"texts\":{";
  first = true;
  for (const char* name : {"PingText", "StatusNetworkText"}) {
    const rt::GameObject* o = engine->FindObject(name);
    // A missing or inactive object leaves its name out of "texts" altogether, rather than giving
    // an empty string.
    const rt::Text* t = o && o->activeInHierarchy() ? o->GetComponent<rt::Text>() : nullptr;
    if (!t) continue;
    j += std::string(first ? "" : ",") + web::Quoted(name) + ":" + web::Quoted(t->text);
    first = false;
  }
  j += "}";
  if (GameManager* gm = GameManager::Instance.get()) {
    j += ",\"match\":{\"status\":" + web::Quoted(StatusGameName(gm->statusGame));
    const Player* side = gm->mainPlayer.get();
    const rt::Camera* camera = gm->mainCamera.get();
    // "table" is the midpoint of the two slot anchors on screen, so it and the slots are left out
    // unless both anchors and the camera exist.
    if (side && camera && side->SlotAnchor(0) && side->SlotAnchor(1)) {
      const rt::Vec3 mid = 0.5f * (side->SlotAnchor(0)->position() + side->SlotAnchor(1)->position());
      j += ",\"table\":{" + web::Point(*engine, app::ScreenPoint(*camera, mid)) + "}";
      // -1 marks an empty slot.
      j += ",\"slot1\":" + std::to_string(side->object1.get() ? side->object1.get()->id : -1);
      j += ",\"slot2\":" + std::to_string(side->object2.get() ? side->object2.get()->id : -1);
    }
    j += ",\"items\":[";
    first = true;
    if (camera) {
      for (const app::Sighting& s : app::LookAtItems(*engine, *camera)) {
        if (!s.item || s.item->gameObject().destroyPending()) continue;
        j += first ? "" : ",";
        first = false;
        // The key is the item's address, which tells apart items with equal ids for as long as
        // they exist.
        j += "{\"id\":" + std::to_string(s.item->id) + ",\"key\":" + std::to_string(reinterpret_cast<uintptr_t>(s.item)) +
             ",\"visible\":" + (s.visible ? "true" : "false") + ",\"held\":" + (s.item->isHandle ? "true" : "false") +
             ",\"withSide\":" + (s.item->player.get() ? "true" : "false") + ",\"inSlot\":" +
             (side && (side->object1.get() == s.item || side->object2.get() == s.item) ? "true" : "false") + "," +
             web::Point(*engine, s.visible ? s.pressAt : s.center) + "}";
      }
    }
    j += "]}";
  }
  j += "}";
  return j.c_str();
}

// The same report the desktop program writes with --report, for tests that compare the two.
extern "C" EMSCRIPTEN_KEEPALIVE const char* quorbit_report() {
  static std::string report;
  report = quorbit::web::g_engine ? quorbit::app::BuildReport(*quorbit::web::g_engine) : "{}";
  return report.c_str();
}

// The page's services: links opened in a new tab, the console for log lines, and the
// preferences' storage in IndexedDB (the page's script runs the transactions).
#include <emscripten.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "web/browser/page.h"
#include "web/page_prefs.h"

namespace quorbit::web {
namespace {

// The page's script is JavaScript, which the C++ formatter would rewrite.
// clang-format off
EM_JS(void, page_open_url, (const char* url), {
  // A new tab with no opener: the store page cannot reach back into the game.
  window.open(UTF8ToString(url), "_blank", "noopener,noreferrer");
});
EM_JS(void, page_log, (const char* line), { console.log(UTF8ToString(line)); });
// The text the page's script read from IndexedDB before the game started; NULL on a first visit.
EM_JS(char*, page_stored_prefs, (), {
  const text = Module.quorbitStoredPrefs;
  if (text === undefined || text === null) return 0;
  const size = lengthBytesUTF8(text) + 1;
  const at = _malloc(size);
  stringToUTF8(text, at, size);
  return at;
});
EM_JS(void, page_begin_save, (), { Module.quorbitSavePrefs(); });
// clang-format on

class PageOs : public rt::Os {
 public:
  void OpenURL(const std::string& url) override {
    opened_.push_back(url);
    // Only web links leave the game; anything else is no link of ours.
    if (url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0) page_open_url(url.c_str());
    else LogToConsole("os: not opening \"" + url + "\" (not a web link)");
  }
  [[nodiscard]] const std::vector<std::string>& openedUrls() const override { return opened_; }

 private:
  std::vector<std::string> opened_;
};

class IndexedDbStorage : public PrefsStorage {
 public:
  void BeginSave() override { page_begin_save(); }
};

IndexedDbStorage g_storage;
PagePrefs* g_prefs = nullptr;  // the page's one store (the engine owns it)
std::string g_composed;

}  // namespace

void LogToConsole(std::string_view line) { page_log(std::string(line).c_str()); }

std::unique_ptr<rt::Prefs> MakePagePrefs(rt::LogSink log) {
  std::optional<std::string> stored;
  if (char* text = page_stored_prefs()) {
    stored = std::string(text);
    std::free(text);
  }
  auto prefs = std::make_unique<PagePrefs>(stored, std::move(log));
  prefs->SetStorage(&g_storage);
  g_prefs = prefs.get();
  return prefs;
}

std::unique_ptr<rt::Os> MakePageOs() { return std::make_unique<PageOs>(); }

}  // namespace quorbit::web

// The save transaction, called by the page's script inside it: the text to store over what is
// stored (`stored` NULL when nothing is), whether the stored text must be kept aside first, and
// the end of the transaction.
extern "C" {

EMSCRIPTEN_KEEPALIVE const char* quorbit_prefs_compose(const char* stored, int* keepAside) {
  using namespace quorbit::web;
  if (!g_prefs) return nullptr;
  bool aside = false;
  g_composed = g_prefs->ComposeSave(stored ? std::optional<std::string>(stored) : std::nullopt, aside);
  if (keepAside) *keepAside = aside ? 1 : 0;
  return g_composed.c_str();
}

EMSCRIPTEN_KEEPALIVE void quorbit_prefs_saved(int ok, const char* error) {
  using namespace quorbit::web;
  if (g_prefs) g_prefs->SaveDone(ok != 0, error ? error : "");
}

}  // extern "C"

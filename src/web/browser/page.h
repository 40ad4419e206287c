#pragma once
// The game in a browser page: the canvas and its WebGL 2 context, the page's pointer, keys and
// text input, Web Audio, the page's life (hidden, shown, resized) and the frame loop on the
// browser's animation frames. The page's script (web/page.js) owns the elements and the events
// and calls in through the exported quorbit_* functions.
#include <memory>
#include <optional>
#include <string>

#include "platform/engine.h"
#include "platform/log_sink.h"
#include "platform/os.h"
#include "platform/prefs.h"

namespace quorbit::web {

/// The preferences the page stored (read by the page's script before the game starts), in the
/// store that saves back through IndexedDB.
[[nodiscard]] std::unique_ptr<rt::Prefs> MakePagePrefs(rt::LogSink log);
/// Opens links in a new tab of the browser (no opener handed over).
[[nodiscard]] std::unique_ptr<rt::Os> MakePageOs();
/// Log lines to the browser's console.
void LogToConsole(std::string_view line);

/// Starts the frame loop on the browser's animation frames and returns at once: the page runs
/// the engine from then on (it is never destroyed). False with a reason when WebGL 2 is missing.
[[nodiscard]] bool StartPage(rt::Engine& engine, std::string& error);

}  // namespace quorbit::web

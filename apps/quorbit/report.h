#pragma once
// The JSON report of a run: the match as it stands and every preference.
#include <string>

#include "platform/engine.h"

namespace quorbit::app {

/// One JSON object: scene, statusGame, isWin, time, maxTime, numberHint, numberExtraTime,
/// (online: mainPlayer, scorePlayer1, scorePlayer2 and the controller's listIDDestroy),
/// liveItemCount, liveItemIds (sorted) and prefs (every key with its value). The match fields
/// are null when the scene has no match controller.
[[nodiscard]] std::string BuildReport(rt::Engine& engine);

/// Writes the report to `path`; false (with a line on stderr) when the file cannot be written.
bool WriteReport(rt::Engine& engine, const std::string& path);

/// `text` as a JSON string literal (quotes included); invalid UTF-8 becomes U+FFFD.
[[nodiscard]] std::string JsonString(const std::string& text);

}  // namespace quorbit::app

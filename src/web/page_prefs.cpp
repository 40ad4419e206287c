#include "web/page_prefs.h"

#include <utility>

#include "engine/prefs_format.h"

namespace quorbit::web {

PagePrefs::PagePrefs(const std::optional<std::string>& stored, rt::LogSink log) : log_(std::move(log)) {
  if (!stored) return;  // first visit: defaults
  rt::prefs_format::ParseResult parsed = rt::prefs_format::Parse(*stored);
  if (!parsed.values) {
    // Kept aside by the first save; until then it stays where it is, untouched.
    Log("prefs: the stored preferences are damaged (" + parsed.error +
        "); starting from defaults, the damaged copy is kept");
    return;
  }
  base_ = *parsed.values;
  ReplaceValues(std::move(*parsed.values));
}

void PagePrefs::Log(const std::string& line) const {
  if (log_) log_(line);
}

bool PagePrefs::Flush() {
  if (!dirty()) return !failing_;
  if (!storage_) return false;
  if (saving_) {
    saveAgain_ = true;
    return !failing_;
  }
  saving_ = true;
  composed_ = false;
  saveAgain_ = false;
  storage_->BeginSave();
  return !failing_;
}

std::string PagePrefs::ComposeSave(const std::optional<std::string>& stored, bool& keepAside) {
  keepAside = false;
  Values merged;
  if (!stored) {
    merged = values();  // nothing there to keep
  } else if (rt::prefs_format::ParseResult parsed = rt::prefs_format::Parse(*stored); parsed.values) {
    merged = std::move(*parsed.values);
    // Only what this tab changed since it last read the store goes on top.
    for (const auto& [key, value] : values()) {
      const auto was = base_.find(key);
      if (was == base_.end() || !SameValue(was->second, value)) merged.insert_or_assign(key, value);
    }
  } else {
    keepAside = true;  // damaged since: kept under another name, like a damaged file
    merged = values();
  }
  composedBase_ = base_;
  composed_ = true;
  base_ = merged;
  ReplaceValues(std::move(merged));  // also takes on what other tabs stored meanwhile
  return rt::prefs_format::Serialize(base_);
}

void PagePrefs::SaveDone(bool ok, const std::string& error) {
  saving_ = false;
  if (ok) {
    if (failing_) Log("prefs: saved again");
    failing_ = false;
  } else {
    // The values stay; what this tab changed since it last really stored is written next time.
    if (composed_) base_ = composedBase_;
    set_dirty(true);
    if (!failing_) Log("prefs: cannot save the preferences (" + error + "); keeping them in memory, will retry");
    failing_ = true;
    return;
  }
  if (saveAgain_ || dirty()) (void)Flush();
}

}  // namespace quorbit::web

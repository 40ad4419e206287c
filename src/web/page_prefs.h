#pragma once
// The preferences in the page's own storage (IndexedDB): the same text as the desktop's file,
// the same merge of several running copies (tabs), written by a storage that answers later.
//
// Saving is a transaction the storage runs: it reads what is stored now, asks ComposeSave for
// the text to store (what is stored, with only the keys this tab changed since it last read it
// on top), stores it, and reports SaveDone. Tabs' transactions take turns, so no save of one tab
// lands in the middle of another's and nobody's progress is lost. A stored text that does not
// parse is kept aside by the storage (never overwritten) and the tab starts from defaults.
#include <memory>
#include <optional>
#include <string>

#include "engine/prefs_memory.h"
#include "platform/log_sink.h"

namespace quorbit::web {

/// Where the page keeps the preferences' text; the browser layer implements it.
class PrefsStorage {
 public:
  virtual ~PrefsStorage() = default;
  /// Starts a save transaction; it calls ComposeSave and then SaveDone on the store.
  virtual void BeginSave() = 0;
};

class PagePrefs : public rt::MemoryPrefs {
 public:
  /// A store from the text stored when the page started (nothing on a first visit).
  PagePrefs(const std::optional<std::string>& stored, rt::LogSink log);
  /// The storage that saves (none: values stay in memory, as a store that cannot save).
  void SetStorage(PrefsStorage* storage) { storage_ = storage; }

  /// Starts a save when dirty and none runs; a save asked for while one runs follows it.
  /// False while saves fail (logged once until one succeeds) or when there is no storage.
  [[nodiscard]] bool Flush() override;

  /// Inside the storage's transaction: the text to store over `stored` (what the storage holds
  /// now). `keepAside` says the stored text is damaged and must be kept under another name.
  [[nodiscard]] std::string ComposeSave(const std::optional<std::string>& stored, bool& keepAside);
  /// The transaction ended: stored (`ok`) or not (the values stay and the next flush retries).
  void SaveDone(bool ok, const std::string& error);

  /// True while a save transaction runs.
  [[nodiscard]] bool saving() const { return saving_; }

 private:
  void Log(const std::string& line) const;

  rt::LogSink log_;
  PrefsStorage* storage_ = nullptr;
  Values base_;          // the values as this tab last read or stored them
  Values composedBase_;  // base_ before the running save composed (restored when it fails)
  bool saving_ = false;
  bool composed_ = false;  // the running save has composed its text
  bool saveAgain_ = false;
  bool failing_ = false;
};

}  // namespace quorbit::web

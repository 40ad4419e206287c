#pragma once
// The preferences store persisted in one file, replaced atomically on every flush.
#include <memory>
#include <string>

#include "engine/file_lock.h"
#include "engine/prefs_memory.h"
#include "engine/services.h"

namespace rt {

/// Loads `path` when made; Flush() writes a temp file beside it, fsyncs it, renames it over the
/// old file and fsyncs the directory, so a crash leaves either the old or the new file.
///
/// Several copies of the game may write one file: a save takes a short lock, reads the file
/// again, puts only the keys this store changed since it last read the file on top of what it
/// finds there, and takes on the other keys' values, so nobody else's progress is lost.
///
/// A file whose content is damaged is moved aside (never overwritten) and the store starts from
/// defaults. A file that exists but cannot be read (no permission, an I/O error, not a regular
/// file) is left alone: the store runs from defaults, says so once and never writes over it.
/// A symlink is written through (its target is replaced, in the target's own directory), and a
/// replaced file keeps its mode. A failed write keeps the last good file and the values in
/// memory, is logged once per run of failures, and is retried at the next flush. The owner
/// flushes (the engine does at the end of a dirty frame, on pause and on quit); going away does
/// not write, as the log sink may be gone.
class FilePrefs : public MemoryPrefs {
 public:
  /// Opens the store at `path`; log lines go to `log` (stderr when empty).
  FilePrefs(std::string path, LogSink log);
  /// The same, holding `profileLock` (the running copy's claim on this file) for its lifetime,
  /// and merging the progress keys of `rules` as they say.
  FilePrefs(std::string path, LogSink log, FileLock profileLock, PrefsMergeRules rules = {});
  /// A store for `path` that cannot be used this run (its folder cannot be made or reached): it
  /// runs from defaults and never writes. The owner says why, once.
  struct Unusable {};
  FilePrefs(std::string path, LogSink log, Unusable);
  FilePrefs(const FilePrefs&) = delete;
  FilePrefs& operator=(const FilePrefs&) = delete;

  /// Writes the changed values when dirty; false when that failed (logged once until a write
  /// succeeds) or when this run must not write (an unreadable file).
  [[nodiscard]] bool Flush() override;
  /// True when this run never writes the file (it could not be read, or its folder cannot be
  /// used): whatever changes is lost at exit, as was said when it was opened.
  [[nodiscard]] bool savesNothing() const { return unreadable_; }
  /// The file this store lives in.
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  using Values = MemoryPrefs::Values;
  using Value = MemoryPrefs::Value;

  void Load();
  void RemoveStaleTempFiles(const std::string& target) const;
  /// Renames the damaged file aside; false (with `error` set) when that failed.
  [[nodiscard]] bool MoveAside(const std::string& target, std::string& error);
  /// The values to write: what the file holds now, with this store's changes on top. False
  /// (with `error` set) when the file cannot be read now.
  [[nodiscard]] bool MergeWithFile(const std::string& target, Values& merged, std::string& error);
  /// What goes into the file for `key`, which this store changed to `mine`, given what the
  /// file holds now (the merge rules for progress keys).
  [[nodiscard]] Value MergedValue(const std::string& key, const Value& mine, const Values& file) const;
  void Log(const std::string& line) const;
  void ReportFailure(const std::string& message);

  std::string path_;
  LogSink log_;
  FileLock profileLock_;
  PrefsMergeRules rules_;
  Values base_;                  // the values as this store last read or wrote them
  bool failing_ = false;         // the last flush failed and was reported
  bool damagedInPlace_ = false;  // a damaged file still sits at the target and must not be overwritten
  bool unreadable_ = false;      // the file could not be read at load: this run never writes it
  std::string damageReason_;
};

/// The profile a copy of the game uses: `path` when no other running copy holds it, else the
/// first free side profile beside it ("prefs.2", "prefs.3", ...), which starts from defaults
/// the first time. Which one is used is logged unless it is `path` itself. When no profile can
/// be locked, `path` is shared without a lock (saves still merge). When its folder cannot be
/// made or reached the store saves nothing this run, and one line says so.
[[nodiscard]] std::unique_ptr<FilePrefs> OpenProfile(const std::string& path, LogSink log, PrefsMergeRules rules = {});

}  // namespace rt

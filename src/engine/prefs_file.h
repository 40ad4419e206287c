#pragma once
// The preferences store persisted in one file, replaced atomically on every flush.
#include <string>

#include "engine/prefs_memory.h"
#include "engine/services.h"

namespace rt {

/// Loads `path` when made; Flush() writes a temp file beside it, fsyncs it, renames it over the
/// old file and fsyncs the directory, so a crash leaves either the old or the new file.
/// A damaged file is moved aside (never overwritten) and the store starts from defaults.
/// A failed write keeps the last good file and the values in memory, is logged once per run of
/// failures, and is retried at the next flush. The owner flushes (the engine does at the end of
/// a dirty frame, on pause and on quit); going away does not write, as the log sink may be gone.
class FilePrefs : public MemoryPrefs {
 public:
  /// Opens the store at `path`; log lines go to `log` (stderr when empty).
  FilePrefs(std::string path, LogSink log);
  FilePrefs(const FilePrefs&) = delete;
  FilePrefs& operator=(const FilePrefs&) = delete;

  /// Writes the values when dirty; false when that failed (logged once until a write succeeds).
  bool Flush() override;
  /// The file this store lives in.
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  void Load();
  void RemoveStaleTempFiles() const;
  /// Renames the damaged file aside; false (with `error` set) when that failed.
  bool MoveAside(std::string& error);
  /// Writes `text` over the file atomically; false with `error` set on failure.
  bool WriteAtomically(const std::string& text, std::string& error) const;
  void Log(const std::string& line) const;
  void ReportFailure(const std::string& message);

  std::string path_;
  LogSink log_;
  bool failing_ = false;         // the last flush failed and was reported
  bool damagedInPlace_ = false;  // a damaged file still sits at path_ and must not be overwritten
  std::string damageReason_;
};

}  // namespace rt

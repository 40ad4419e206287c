#include "engine/prefs_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <utility>

#include "engine/prefs_format.h"

namespace rt {

namespace {

namespace fs = std::filesystem;

// A file bigger than this is not one we wrote: the game writes a few hundred bytes (a name of
// at most a few dozen characters and a score of numbers), so 256 KiB leaves room for any
// future key and still refuses a file that would make every save slow.
constexpr off_t kMaxFileBytes = 256 * 1024;
// Temp files left by a killed run are removed once they are this old.
constexpr auto kStaleTempAge = std::chrono::minutes(1);

std::string ErrnoText(int err) { return std::strerror(err); }

std::string ParentDirectory(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

std::string TempPrefix(const std::string& path) { return fs::path(path).filename().string() + ".tmp-"; }

std::string Timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local);
  return buf;
}

void FsyncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // Some file systems refuse fsync on a directory; the rename itself already happened.
  (void)::fsync(fd);
  ::close(fd);
}

bool WriteAll(int fd, const std::string& text, int& err) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

enum class ReadStatus { Ok, Missing, Unreadable, TooLarge };

// Reads `path` without ever blocking on it: a FIFO or device there is refused, not waited on.
ReadStatus ReadWholeFile(const std::string& path, std::string& out, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return ReadStatus::Missing;
    error = "it cannot be opened: " + ErrnoText(errno);
    return ReadStatus::Unreadable;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = "it cannot be examined: " + ErrnoText(errno);
    ::close(fd);
    return ReadStatus::Unreadable;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    error = "it is not a regular file";
    return ReadStatus::Unreadable;
  }
  if (st.st_size > kMaxFileBytes) {
    ::close(fd);
    error = "it holds " + std::to_string(st.st_size) + " bytes, far more than the game writes (at most " +
            std::to_string(kMaxFileBytes / 1024) + " KiB)";
    return ReadStatus::TooLarge;
  }
  out.clear();
  char buf[16384];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = "it cannot be read: " + ErrnoText(errno);
      ::close(fd);
      return ReadStatus::Unreadable;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    if (static_cast<off_t>(out.size()) > kMaxFileBytes) {
      ::close(fd);
      error = "it grew past " + std::to_string(kMaxFileBytes / 1024) +
              " KiB while being read, far more than the game writes";
      return ReadStatus::TooLarge;
    }
  }
  ::close(fd);
  return ReadStatus::Ok;
}

// The file a path finally names once its symlinks are followed (the path itself when it is
// not a link, or when the chain is broken or loops: then opening it reports the problem).
std::string ResolveLinks(const std::string& path) {
  constexpr int kMaxHops = 40;
  fs::path current = path;
  for (int hop = 0; hop < kMaxHops; ++hop) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current.string();
    std::error_code ec;
    const fs::path target = fs::read_symlink(current, ec);
    if (ec) return current.string();
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  return path;
}

// The mode a replaced file keeps; a new file is private.
mode_t ModeFor(const std::string& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  return 0600;
}

// Writes `text` over `target` atomically, with `mode`; false with `error` set on failure.
bool WriteAtomically(const std::string& target, const std::string& text, mode_t mode, std::string& error) {
  const std::string dir = ParentDirectory(target);
  std::string temp = (fs::path(dir) / TempPrefix(target)).string() + "XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    error = "cannot create a temporary file in " + dir + ": " + ErrnoText(errno);
    return false;
  }
  int err = 0;
  bool ok = true;
  if (::fchmod(fd, mode) != 0) {
    err = errno;
    ok = false;
  }
  ok = ok && WriteAll(fd, text, err);
  if (ok && ::fsync(fd) != 0) {
    err = errno;
    ok = false;
  }
  if (::close(fd) != 0 && ok) {
    err = errno;
    ok = false;
  }
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    err = errno;
    ok = false;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    error = ErrnoText(err);
    return false;
  }
  FsyncDirectory(dir);
  return true;
}

// Side profiles tried after the main one: path.2 .. path.9.
constexpr int kMaxProfiles = 9;
// A save waits this long for another copy's save to finish.
constexpr int kSaveLockWaitMs = 2000;

std::string ProfileLockPath(const std::string& target) { return target + ".lock"; }

// Makes `dir` and its missing parents private to the user (0700), as the XDG rules ask of a
// data folder; false with `error` set when one cannot be made or `dir` is no directory.
bool MakePrivateDirectories(const std::string& dir, std::string& error) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return true;
  const fs::path path(dir);
  if (path.has_parent_path() && path.parent_path() != path && !MakePrivateDirectories(path.parent_path().string(), error))
    return false;
  if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) {
    if (fs::is_directory(dir, ec)) return true;
    error = dir + " is not a directory";
    return false;
  }
  error = "cannot create " + dir + ": " + ErrnoText(errno);
  return false;
}

}  // namespace

FilePrefs::FilePrefs(std::string path, LogSink log) : path_(std::move(path)), log_(std::move(log)) { Load(); }

FilePrefs::FilePrefs(std::string path, LogSink log, FileLock profileLock, PrefsMergeRules rules)
    : path_(std::move(path)), log_(std::move(log)), profileLock_(std::move(profileLock)), rules_(std::move(rules)) {
  Load();
}

FilePrefs::FilePrefs(std::string path, LogSink log, Unusable)
    : path_(std::move(path)), log_(std::move(log)), unreadable_(true) {}

void FilePrefs::Log(const std::string& line) const {
  if (log_) log_(line);
  else std::cerr << line << '\n';
}

void FilePrefs::Load() {
  const std::string target = ResolveLinks(path_);
  RemoveStaleTempFiles(target);
  std::string text;
  std::string error;
  switch (ReadWholeFile(target, text, error)) {
    case ReadStatus::Missing: return;  // first run: start from defaults
    case ReadStatus::Unreadable:
      // The progress may be perfectly intact: leave it exactly where it is.
      unreadable_ = true;
      Log("prefs: " + path_ + " cannot be read (" + error +
          "); running from defaults this time and leaving the file untouched: nothing is saved this run");
      return;
    case ReadStatus::TooLarge: damageReason_ = error; break;
    case ReadStatus::Ok: {
      prefs_format::ParseResult parsed = prefs_format::Parse(text);
      if (parsed.values) {
        base_ = *parsed.values;
        ReplaceValues(std::move(*parsed.values));
        return;
      }
      damageReason_ = parsed.error;
      break;
    }
  }
  damagedInPlace_ = true;
  std::string moveError;
  if (!MoveAside(target, moveError)) {
    Log("prefs: " + path_ + " is damaged (" + damageReason_ + ") and could not be moved aside (" + moveError +
        "); starting from defaults and leaving the file untouched");
    failing_ = true;  // the refusal to overwrite it is already reported
  }
}

void FilePrefs::RemoveStaleTempFiles(const std::string& target) const {
  std::error_code ec;
  const std::string prefix = TempPrefix(target);
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(ParentDirectory(target), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    std::error_code timeError;
    const auto written = fs::last_write_time(it->path(), timeError);
    if (!timeError && now - written > kStaleTempAge) fs::remove(it->path(), timeError);
  }
}

bool FilePrefs::MoveAside(const std::string& target, std::string& error) {
  const std::string base = target + ".damaged-" + Timestamp();
  for (int attempt = 1; attempt <= 100; ++attempt) {
    const std::string aside = attempt == 1 ? base : base + "-" + std::to_string(attempt);
    // Never replace an earlier damaged copy.
#ifdef __EMSCRIPTEN__
    // The browser's file system has no exclusive rename; it has one process, so a look first is as good.
    struct stat existing {};
    if (::stat(aside.c_str(), &existing) == 0) continue;
    if (::rename(target.c_str(), aside.c_str()) == 0) {
#else
    if (::renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
#endif
      FsyncDirectory(ParentDirectory(target));
      damagedInPlace_ = false;
      Log("prefs: " + path_ + " is damaged (" + damageReason_ + "); moved it to " + aside +
          " and starting from defaults");
      return true;
    }
    if (errno == EEXIST) continue;
    if (errno == ENOENT) {  // someone removed it meanwhile: nothing left to protect
      damagedInPlace_ = false;
      return true;
    }
    error = ErrnoText(errno);
    return false;
  }
  error = "too many damaged copies already";
  return false;
}

bool FilePrefs::MergeWithFile(const std::string& target, Values& merged, std::string& error) {
  std::string text;
  switch (ReadWholeFile(target, text, error)) {
    case ReadStatus::Missing:
      merged = values();  // nothing there to keep
      return true;
    case ReadStatus::Unreadable: return false;
    case ReadStatus::TooLarge: damageReason_ = error; break;
    case ReadStatus::Ok: {
      prefs_format::ParseResult parsed = prefs_format::Parse(text);
      if (!parsed.values) {
        damageReason_ = parsed.error;
        break;
      }
      merged = std::move(*parsed.values);
      // Only what this store changed since it last read the file goes on top.
      for (const auto& [key, value] : values()) {
        const auto was = base_.find(key);
        if (was == base_.end() || !SameValue(was->second, value))
          merged.insert_or_assign(key, MergedValue(key, value, merged));
      }
      return true;
    }
  }
  // Damaged since this store read it: kept aside like a damaged file at load.
  damagedInPlace_ = true;
  if (!MoveAside(target, error)) return false;
  merged = values();
  return true;
}

namespace {
bool Names(const std::vector<std::string>& keys, const std::string& key) {
  for (const std::string& k : keys)
    if (k == key) return true;
  return false;
}
}  // namespace

FilePrefs::Value FilePrefs::MergedValue(const std::string& key, const Value& mine, const Values& file) const {
  const auto there = file.find(key);
  if (mine.type != Entry::Type::Int || there == file.end() || there->second.type != Entry::Type::Int) return mine;
  Value out = mine;
  if (Names(rules_.highest, key)) {
    out.i = std::max(mine.i, there->second.i);
  } else if (Names(rules_.counters, key)) {
    const auto was = base_.find(key);
    const int64_t before = was != base_.end() && was->second.type == Entry::Type::Int ? was->second.i : 0;
    const int64_t sum = static_cast<int64_t>(there->second.i) + (static_cast<int64_t>(mine.i) - before);
    out.i = static_cast<int32_t>(std::clamp<int64_t>(sum, 0, INT32_MAX));
  }
  return out;
}

bool FilePrefs::Flush() {
  if (!dirty()) return true;
  if (unreadable_) return false;  // said at load: this run leaves the file alone
  const std::string target = ResolveLinks(path_);
  std::string error;
  if (!MakePrivateDirectories(ParentDirectory(target), error)) {
    ReportFailure("prefs: cannot save to " + path_ + " (" + error + "); keeping the values in memory, will retry");
    return false;
  }
  // Saves of several copies take turns (a lock on the directory), so none re-reads the file in
  // the middle of another's.
  FileLock saveLock;
  if (saveLock.LockDirectory(ParentDirectory(target), kSaveLockWaitMs, error) == FileLock::Result::Busy) {
    ReportFailure("prefs: cannot save to " + path_ +
                  ": another copy of the game is saving it and does not finish;"
                  " keeping the values in memory, will retry");
    return false;
  }
  if (damagedInPlace_ && !MoveAside(target, error)) {
    ReportFailure("prefs: cannot save to " + path_ + ": the damaged file there could not be moved aside (" + error +
                  "); keeping the values in memory");
    return false;
  }
  Values merged;
  if (!MergeWithFile(target, merged, error)) {
    ReportFailure("prefs: cannot save to " + path_ + ": " + error + "; keeping the values in memory, will retry");
    return false;
  }
  if (!WriteAtomically(target, prefs_format::Serialize(merged), ModeFor(target), error)) {
    ReportFailure("prefs: cannot save to " + path_ + " (" + error +
                  "); keeping the last saved file and the values in memory, will retry");
    return false;
  }
  base_ = merged;
  ReplaceValues(std::move(merged));  // also takes on what other copies saved meanwhile
  if (failing_) Log("prefs: saved " + path_ + " again");
  failing_ = false;
  return true;
}

void FilePrefs::ReportFailure(const std::string& message) {
  if (!failing_) Log(message);
  failing_ = true;
}

std::unique_ptr<FilePrefs> OpenProfile(const std::string& path, LogSink log, PrefsMergeRules rules) {
  const auto say = [&log](const std::string& line) {
    if (log) log(line);
    else std::cerr << line << '\n';
  };
  for (int n = 1; n <= kMaxProfiles; ++n) {
    const std::string candidate = n == 1 ? path : path + "." + std::to_string(n);
    const std::string target = ResolveLinks(candidate);
    std::string error;
    if (!MakePrivateDirectories(ParentDirectory(target), error)) {
      say("prefs: cannot keep the profile " + path + " (" + error +
          "); running from defaults, and nothing is saved this run");
      return std::make_unique<FilePrefs>(path, std::move(log), FilePrefs::Unusable{});
    }
    FileLock lock;
    switch (lock.TryLock(ProfileLockPath(target), error)) {
      case FileLock::Result::Locked:
        if (n > 1)
          say("prefs: " + path + " is in use by another running copy of the game; this copy uses its own profile " +
              candidate);
        return std::make_unique<FilePrefs>(candidate, std::move(log), std::move(lock), std::move(rules));
      case FileLock::Result::Busy: continue;
      case FileLock::Result::Unavailable: {
        auto prefs = std::make_unique<FilePrefs>(path, log, FileLock{}, std::move(rules));
        // An unreadable file has said its own line; the missing lock matters only to a store
        // that saves.
        if (!prefs->savesNothing())
          say("prefs: cannot hold the profile " + path + " (" + error +
              "); using it unlocked: each save merges with what other copies saved");
        return prefs;
      }
    }
  }
  say("prefs: " + path + " and its side profiles up to ." + std::to_string(kMaxProfiles) + " are all in use; sharing " +
      path + ": each save merges with what other copies saved");
  return std::make_unique<FilePrefs>(path, std::move(log), FileLock{}, std::move(rules));
}

std::unique_ptr<Prefs> MakeFilePrefs(const std::string& path, LogSink log, PrefsMergeRules rules) {
  return OpenProfile(path, std::move(log), std::move(rules));
}

}  // namespace rt

#include "engine/prefs_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// A file bigger than this is not one we wrote.
constexpr off_t kMaxFileBytes = 64 * 1024 * 1024;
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

enum class ReadStatus { Ok, Missing, Failed };

ReadStatus ReadWholeFile(const std::string& path, std::string& out, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return ReadStatus::Missing;
    error = "cannot be opened: " + ErrnoText(errno);
    return ReadStatus::Failed;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = "is not a regular file";
    return ReadStatus::Failed;
  }
  if (st.st_size > kMaxFileBytes) {
    ::close(fd);
    error = "is far too large to be a preferences file";
    return ReadStatus::Failed;
  }
  out.clear();
  char buf[16384];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = "cannot be read: " + ErrnoText(errno);
      ::close(fd);
      return ReadStatus::Failed;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    if (static_cast<off_t>(out.size()) > kMaxFileBytes) {
      ::close(fd);
      error = "is far too large to be a preferences file";
      return ReadStatus::Failed;
    }
  }
  ::close(fd);
  return ReadStatus::Ok;
}

}  // namespace

FilePrefs::FilePrefs(std::string path, LogSink log) : path_(std::move(path)), log_(std::move(log)) {
  Load();
}

void FilePrefs::Log(const std::string& line) const {
  if (log_) log_(line);
  else std::cerr << line << '\n';
}

void FilePrefs::Load() {
  RemoveStaleTempFiles();
  std::string text;
  std::string error;
  switch (ReadWholeFile(path_, text, error)) {
    case ReadStatus::Missing: return;  // first run: start from defaults
    case ReadStatus::Failed: damageReason_ = error; break;
    case ReadStatus::Ok: {
      prefs_format::ParseResult parsed = prefs_format::Parse(text);
      if (parsed.values) {
        ReplaceValues(std::move(*parsed.values));
        return;
      }
      damageReason_ = parsed.error;
      break;
    }
  }
  damagedInPlace_ = true;
  std::string moveError;
  if (!MoveAside(moveError)) {
    Log("prefs: " + path_ + " is damaged (" + damageReason_ + ") and could not be moved aside (" + moveError +
        "); starting from defaults and leaving the file untouched");
    failing_ = true;  // the refusal to overwrite it is already reported
  }
}

void FilePrefs::RemoveStaleTempFiles() const {
  std::error_code ec;
  const std::string prefix = TempPrefix(path_);
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(ParentDirectory(path_), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    std::error_code timeError;
    const auto written = fs::last_write_time(it->path(), timeError);
    if (!timeError && now - written > kStaleTempAge) fs::remove(it->path(), timeError);
  }
}

bool FilePrefs::MoveAside(std::string& error) {
  const std::string base = path_ + ".damaged-" + Timestamp();
  for (int attempt = 1; attempt <= 100; ++attempt) {
    const std::string aside = attempt == 1 ? base : base + "-" + std::to_string(attempt);
    // Never replace an earlier damaged copy.
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
      FsyncDirectory(ParentDirectory(path_));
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

bool FilePrefs::Flush() {
  if (!dirty()) return true;
  std::string error;
  if (damagedInPlace_ && !MoveAside(error)) {
    ReportFailure("prefs: cannot save to " + path_ + ": the damaged file there could not be moved aside (" +
                  error + "); keeping the values in memory");
    return false;
  }
  if (!WriteAtomically(prefs_format::Serialize(values()), error)) {
    ReportFailure("prefs: cannot save to " + path_ + " (" + error +
                  "); keeping the last saved file and the values in memory, will retry");
    return false;
  }
  set_dirty(false);
  if (failing_) Log("prefs: saved " + path_ + " again");
  failing_ = false;
  return true;
}

void FilePrefs::ReportFailure(const std::string& message) {
  if (!failing_) Log(message);
  failing_ = true;
}

bool FilePrefs::WriteAtomically(const std::string& text, std::string& error) const {
  const std::string dir = ParentDirectory(path_);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    error = "cannot create " + dir + ": " + ec.message();
    return false;
  }
  std::string temp = (fs::path(dir) / TempPrefix(path_)).string() + "XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    error = "cannot create a temporary file in " + dir + ": " + ErrnoText(errno);
    return false;
  }
  int err = 0;
  bool ok = WriteAll(fd, text, err);
  if (ok && ::fsync(fd) != 0) {
    err = errno;
    ok = false;
  }
  if (::close(fd) != 0 && ok) {
    err = errno;
    ok = false;
  }
  if (ok && ::rename(temp.c_str(), path_.c_str()) != 0) {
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

std::unique_ptr<Prefs> MakeFilePrefs(const std::string& path, LogSink log) {
  return std::make_unique<FilePrefs>(path, std::move(log));
}

}  // namespace rt

#pragma once
// An advisory lock (flock) on a small lock file, released when the holder goes away or dies.
#include <string>

namespace rt {

class FileLock {
 public:
  enum class Result { Locked, Busy, Unavailable };

  FileLock() = default;
  ~FileLock() { Release(); }
  FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  /// Takes the lock on `lockPath` (made when missing, 0600) without waiting: Busy when another
  /// holder has it, Unavailable (with `error` set) when the file or the lock cannot be had.
  Result TryLock(const std::string& lockPath, std::string& error);
  /// Locks the directory itself, waiting up to `waitMs`; Busy when it stayed taken. No file is
  /// made, so nothing is left beside the files in it.
  Result LockDirectory(const std::string& dir, int waitMs, std::string& error);
  /// Lets go of the lock (nothing happens when none is held).
  void Release();
  [[nodiscard]] bool held() const { return fd_ >= 0; }

 private:
  /// Takes the flock on `fd` (closed unless it ends up held), waiting up to `waitMs`.
  Result Acquire(int fd, const std::string& what, int waitMs, std::string& error);

  int fd_ = -1;
};

}  // namespace rt

/*
 * Holds an exclusive flock through a single open descriptor. TryLock and LockDirectory drop any
 * lock already held, open their target and pass the descriptor to Acquire, which either keeps it
 * in fd_ or closes it. A non-negative fd_ therefore means that the lock is held.
 */
#include "engine/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace rt {

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void FileLock::Release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the only descriptor drops the flock
  fd_ = -1;
}

FileLock::Result FileLock::Acquire(int fd, const std::string& what, int waitMs, std::string& error) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  // Polls without blocking, because a blocking flock has no timeout. With waitMs 0 the deadline
  // has already passed at the first refusal, so the answer is Busy without a sleep.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Copied at once, since the clock, sleep and close calls below may overwrite errno.
    const int err = errno;
    if (err == EINTR) continue;
    if (err == EWOULDBLOCK && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    ::close(fd);
    if (err == EWOULDBLOCK) return Result::Busy;
    error = what + " cannot be locked: " + std::strerror(err);
    return Result::Unavailable;
  }
  fd_ = fd;
  return Result::Locked;
}

FileLock::Result FileLock::TryLock(const std::string& lockPath, std::string& error) {
  Release();
  // O_NONBLOCK: a FIFO planted at the lock path must not hang the game.
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = lockPath + " cannot be opened: " + std::strerror(errno);
    return Result::Unavailable;
  }
  struct stat st {};
  // Asks the open descriptor, not the path, so the answer concerns the very file that gets locked.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = lockPath + " is not a regular file";
    return Result::Unavailable;
  }
  return Acquire(fd, lockPath, 0, error);
}

FileLock::Result FileLock::LockDirectory(const std::string& dir, int waitMs, std::string& error) {
  Release();
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = dir + " cannot be opened: " + std::strerror(errno);
    return Result::Unavailable;
  }
  return Acquire(fd, dir, waitMs, error);
}

}  // namespace rt

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "../platform.h"

namespace vs::platform {
namespace {

std::string lockPath(const std::string& dataDir) {
  return (std::filesystem::path(dataDir) / "velkorastock.lock").string();
}

}  // namespace

Result<InstanceLock> InstanceLock::acquire(const std::string& dataDir) {
  int fd = open(lockPath(dataDir).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail("instance lock: cannot open " + lockPath(dataDir));
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return fail(userErr(409, "Velkora Stock is already running with this data folder"));
  }
  // The running instance's process id, so another start can reach it.
  std::string pid = std::to_string(getpid()) + "\n";
  if (ftruncate(fd, 0) == 0) (void)pwrite(fd, pid.data(), pid.size(), 0);
  return InstanceLock(fd);
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) close(fd_);
}

bool instanceRunning(const std::string& dataDir) {
  int fd = open(lockPath(dataDir).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
  close(fd);
  return held;
}

}  // namespace vs::platform

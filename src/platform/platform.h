// What the core asks of the desktop it runs on. The core never includes a system header for these;
// the Linux implementation lives in platform/linux/.
#pragma once

#include <string>

#include "../errors.h"

namespace vs::platform {

// The data folder: "VelkoraStock" in $APPDATA when set, else in $XDG_DATA_HOME or ~/.local/share;
// "VelkoraStockData" in the working folder when none of these can be found.
std::string dataDir();
// The user's Documents folder (XDG documents folder, else $HOME/Documents).
std::string documentsDir();
// Full path of the running executable, "" when it cannot be read.
std::string executablePath();
// True when a graphical display is available for a window.
bool hasDisplay();

// At most one instance per data folder: an exclusive lock on a file in that folder, held for the
// life of the object (and so of the process).
class InstanceLock {
 public:
  // Takes the lock; fails with a user error when another instance holds it.
  static Result<InstanceLock> acquire(const std::string& dataDir);
  InstanceLock(InstanceLock&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  InstanceLock& operator=(InstanceLock&&) = delete;
  ~InstanceLock();

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_;
};
// True when another process holds the instance lock of this data folder.
bool instanceRunning(const std::string& dataDir);

}  // namespace vs::platform

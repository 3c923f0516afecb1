// One instance per data folder. The lock is an exclusive flock on "velkorastock.lock" in the data
// folder, which also holds the running instance's process id. Beside it the instance listens on a
// Unix socket through which a later start asks it to bring its window to the front. The socket
// lives in the abstract namespace (no file to go stale after a crash, no path-length limit), named
// after the user and the data folder; only requests from the same user are answered.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "../../crypto.h"
#include "../../log.h"
#include "../platform.h"

namespace vs::platform {
namespace {

constexpr std::string_view kPresentRequest = "present\n";
constexpr std::string_view kPresentAnswer = "ok\n";

std::string lockPath(const std::string& dataDir) {
  return (std::filesystem::path(dataDir) / "velkorastock.lock").string();
}

// "\0velkorastock/<uid>/<digest of the data folder>": the leading zero byte puts it in the
// abstract namespace.
std::pair<sockaddr_un, socklen_t> presentAddress(const std::string& dataDir) {
  std::error_code ec;
  std::string folder = std::filesystem::weakly_canonical(dataDir, ec).string();
  if (ec) folder = dataDir;
  std::string name = "velkorastock/" + std::to_string(getuid()) + "/" + sha256Hex(folder).substr(0, 32);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path + 1, name.data(), name.size());
  return {addr, static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())};
}

bool sameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

// Reads up to `want` bytes, waiting at most `ms` milliseconds in all.
std::string readSome(int fd, size_t want, int ms) {
  std::string got;
  char buf[16];
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (got.size() < want) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    ssize_t n = read(fd, buf, std::min(sizeof buf, want - got.size()));
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

}  // namespace

Result<InstanceLock> InstanceLock::acquire(const std::string& dataDir, bool waitForPrevious) {
  int fd = open(lockPath(dataDir).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail("instance lock: cannot open " + lockPath(dataDir));
  // A start handed over by an update waits up to about 15 seconds (61 tries) for the old one to end.
  const int tries = waitForPrevious ? 61 : 1;
  for (int i = 1; flock(fd, LOCK_EX | LOCK_NB) != 0; ++i) {
    if (i >= tries) {
      close(fd);
      return fail(userErr(409, "Velkora Stock is already running with this data folder"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  // The running instance's process id, for people and tools looking at the folder.
  std::string pid = std::to_string(getpid()) + "\n";
  if (ftruncate(fd, 0) == 0) (void)pwrite(fd, pid.data(), pid.size(), 0);
  return InstanceLock(fd, dataDir);
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) close(fd_);
}

void InstanceLock::answerPresentRequests(std::function<void()> present) {
  int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  auto [addr, len] = presentAddress(dataDir_);
  // Only the holder of the lock binds. A previous instance that has just let the lock go may still
  // hold the name for the moment it takes to exit (an update hands over this way), so try again
  // for about a second before giving up.
  bool bound = false;
  for (int i = 0; sock >= 0 && i < 10; ++i) {
    bound = bind(sock, reinterpret_cast<sockaddr*>(&addr), len) == 0;
    if (bound || errno != EADDRINUSE) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!bound || ::listen(sock, 4) != 0) {
    logf("instance socket: {}", std::strerror(errno));
    if (sock >= 0) close(sock);
    return;
  }
  std::thread([sock, present = std::move(present)] {
    for (;;) {
      int conn = accept4(sock, nullptr, nullptr, SOCK_CLOEXEC);
      if (conn < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        logf("instance socket: {}", std::strerror(errno));
        return;
      }
      if (sameUser(conn) && readSome(conn, kPresentRequest.size(), 2000) == kPresentRequest) {
        present();
        (void)send(conn, kPresentAnswer.data(), kPresentAnswer.size(), MSG_NOSIGNAL);
      }
      close(conn);
    }
  }).detach();
}

bool instanceRunning(const std::string& dataDir) {
  int fd = open(lockPath(dataDir).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
  close(fd);
  return held;
}

bool showRunningInstance(const std::string& dataDir) {
  int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return false;
  auto [addr, len] = presentAddress(dataDir);
  bool answered = connect(sock, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
                  send(sock, kPresentRequest.data(), kPresentRequest.size(), MSG_NOSIGNAL) ==
                      static_cast<ssize_t>(kPresentRequest.size()) &&
                  readSome(sock, kPresentAnswer.size(), 2000) == kPresentAnswer;
  close(sock);
  return answered;
}

}  // namespace vs::platform

#include "log.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <mutex>

#include "platform/platform.h"

namespace vs {
namespace {

std::mutex logMu;
int logFd = -1;
std::string logFile;

}  // namespace

void startLog(const std::string& dataDir) {
  std::error_code ec;
  std::filesystem::create_directories(dataDir, ec);
  std::filesystem::permissions(dataDir, std::filesystem::perms::owner_all, ec);
  {
    std::lock_guard lock(logMu);
    logFile = (std::filesystem::path(dataDir) / "velkorastock.log").string();
    if (logFd >= 0) close(logFd);
    logFd = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    // A second start on the same folder must not wipe the running instance's log: empty it only
    // when no instance holds the folder.
    if (logFd >= 0 && !platform::instanceRunning(dataDir)) (void)ftruncate(logFd, 0);
  }
  logf("Velkora Stock {} started from {}", kVersion, platform::executablePath());
}

void stopLog() {
  std::lock_guard lock(logMu);
  if (logFd >= 0) close(logFd);
  logFd = -1;
}

std::string logPath() {
  std::lock_guard lock(logMu);
  return logFile;
}

void logLine(std::string_view message) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &tm);
  std::string line = stamp;
  line.append(message);
  if (line.empty() || line.back() != '\n') line += '\n';
  std::lock_guard lock(logMu);
  // One write per line so concurrent writers (and a second instance appending) never interleave.
  if (logFd >= 0) (void)write(logFd, line.data(), line.size());
}

}  // namespace vs

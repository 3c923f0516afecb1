// Starting helper programs and ending other instances of the installed program.
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "desktop.h"

extern char** environ;

namespace vs::platform {
namespace {

// True while the process exists and has not ended (a zombie waiting for its parent has ended).
bool alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

}  // namespace

Result<int> spawnDetached(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  // The child starts clean: its own session, no blocked signals, SIGPIPE back to its default, and
  // none of our descriptors (the server's listening socket, the lock) beyond the standard three.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  pid_t pid = 0;
  int err = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (err != 0) return fail(std::string(std::strerror(err)));
  // Nobody waits for the child's result, but its exit status must be collected.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return pid;
}

void endInstancesOf(const std::string& exe) {
  std::error_code ec;
  const std::string target = std::filesystem::weakly_canonical(exe, ec).string();
  if (ec || target.empty()) return;
  std::vector<pid_t> asked;
  DIR* proc = opendir("/proc");
  if (!proc) return;
  while (dirent* e = readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end != '\0' || pid == getpid()) continue;
    const std::string dir = std::string("/proc/") + e->d_name;
    struct stat st{};
    if (stat(dir.c_str(), &st) != 0 || st.st_uid != getuid()) continue;
    std::string running = std::filesystem::read_symlink(dir + "/exe", ec).string();
    if (ec) continue;
    // A program file replaced while it runs shows as "<path> (deleted)".
    constexpr std::string_view deleted = " (deleted)";
    if (running.ends_with(deleted)) running.resize(running.size() - deleted.size());
    if (running != target) continue;
    if (kill(static_cast<pid_t>(pid), SIGTERM) == 0) asked.push_back(static_cast<pid_t>(pid));
  }
  closedir(proc);

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (pid_t pid : asked) {
    while (alive(pid) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (alive(pid)) kill(pid, SIGKILL);
  }
}

}  // namespace vs::platform

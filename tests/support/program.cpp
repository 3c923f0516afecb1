/*
 * Starts the program binary as a child process with a small fixed environment, with its standard
 * output and error sent into pipes. Tests read the first output line, drain standard error and
 * wait for the exit status, and parseAddress takes the port and token from that first line.
 * Destroying a Program kills and reaps a child that is still running, then closes both pipes.
 */
#include "program.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdlib>
#include <regex>
#include <stdexcept>
#include <vector>

namespace vs::test {

Program::Program(const std::string& appdata) {
  const char* bin = std::getenv("VELKORASTOCK_BIN");
  std::string exe = bin ? bin : "velkorastock";
  int out[2], err[2];
  // O_CLOEXEC keeps the raw pipe ends out of the child; only the dup2 copies on descriptors 1 and
  // 2 survive the spawn.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  std::vector<std::string> env = {"APPDATA=" + appdata, "HOME=" + appdata, "PATH=/usr/bin:/bin",
                                  "VELKORASTOCK_INTEGRATION_PORT=0"};
  if (const char* tz = std::getenv("TZ")) env.push_back(std::string("TZ=") + tz);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string flag = "--no-window";
  char* argv[] = {exe.data(), flag.data(), nullptr};
  int rc = posix_spawnp(&pid_, exe.c_str(), &fa, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&fa);
  // The parent closes its write ends so that reads reach end of file once the child exits.
  close(out[1]);
  close(err[1]);
  out_ = out[0];
  err_ = err[0];
  if (rc != 0) throw std::runtime_error("cannot start " + exe);
}

Program::~Program() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  close(out_);
  close(err_);
}

std::string Program::firstLine() {
  std::string line;
  char c;
  while (read(out_, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

std::string Program::errorText() {
  std::string text;
  char buf[512];
  ssize_t n;
  while ((n = read(err_, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  return text;
}

int Program::wait(int signal) {
  if (pid_ <= 0) return -1;
  if (signal) kill(pid_, signal);
  int status = 0;
  waitpid(pid_, &status, 0);
  // Clearing pid_ stops the destructor from killing or waiting on a child that has already been
  // reaped.
  pid_ = -1;
  // For example, a child ended by SIGTERM (15) gives 143.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Address parseAddress(const std::string& line) {
  static const std::regex re(R"(^http://127\.0\.0\.1:(\d+)/\?t=([0-9a-f]{64})$)");
  Address a;
  std::smatch m;
  // Anything but an exact match leaves port 0 and the token empty.
  if (std::regex_match(line, m, re)) a.port = std::stoi(m[1]), a.token = m[2];
  return a;
}

}  // namespace vs::test

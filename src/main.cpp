// Start-up: log, single instance, session token, database, server; then serve until the process
// is asked to stop, and take the closing step.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app.h"
#include "crypto.h"
#include "log.h"
#include "platform/platform.h"
#include "server.h"

using namespace vs;

namespace {

// Without a window the only way to tell the user is the terminal and the log.
void report(const std::string& text) {
  logLine(text);
  std::fprintf(stderr, "%s\n", text.c_str());
}

// Blocks until SIGINT or SIGTERM. The signals are blocked in every thread first, so only this
// wait receives them.
void waitForStopSignal(const sigset_t& stopSignals) {
  int sig = 0;
  sigwait(&stopSignals, &sig);
}

}  // namespace

int main(int argc, char** argv) {
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  const std::string dir = platform::dataDir();
  startLog(dir);

  auto instance = platform::InstanceLock::acquire(dir);
  if (!instance) {
    report(instance.error().msg() + ": " + dir);
    return 1;
  }

  auto token = newSecret(32);
  if (!token) {
    report("Could not start: " + token.error().text());
    return 1;
  }

  const std::string outDir = (std::filesystem::path(platform::documentsDir()) / "Velkora Stock").string();
  auto app = newApp(dir, outDir);
  if (!app) {
    report("تعذّر فتح قاعدة بيانات المتجر:\n" + app.error().text());
    return 1;
  }
  (*app)->token = *token;

  HttpServer server(**app);
  auto port = server.listen();
  if (!port) {
    report(port.error().text());
    return 1;
  }
  server.start();
  std::printf("%s\n", server.firstAddress().c_str());
  std::fflush(stdout);

  (void)argc;
  (void)argv;
  waitForStopSignal(stopSignals);
  server.stop();
  return 0;
}

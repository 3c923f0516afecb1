// Start-up: log, uninstall switch, self-installation, single instance, splash, session token,
// server, database; then the window (or, without one, serving until the process is told to stop),
// and the closing step.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "app.h"
#include "crypto.h"
#include "log.h"
#include "platform/platform.h"
#include "server.h"

using namespace vs;

namespace {

// In a message box when there is a window, on standard error when there is none; in the log either way.
void report(const std::string& text) {
  logLine(text);
  platform::ask(text, platform::Ask::Warning);
}

bool hasSwitch(int argc, char** argv, std::string_view name) {
  for (int i = 1; i < argc; ++i)
    if (argv[i] == name) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  platform::catchStopRequests();
  const std::string first = argc > 1 ? argv[1] : "";

  const std::string dir = platform::dataDir();
  startLog(dir);
  // Without a display (or with --no-window) there is no installation, splash or window.
  const bool windowed = !hasSwitch(argc, argv, "--no-window") && platform::openDesktop();
  if (first == "--uninstall") {
    platform::uninstall();
    return 0;
  }
  if (windowed && !platform::runningInstalled()) {
    platform::startSplash("جارٍ التثبيت...");
    if (platform::installAndRelaunch()) return 0;
  }

  auto instance = platform::InstanceLock::acquire(dir, first == "--updated");
  if (!instance) {
    if (windowed) {
      platform::showRunningInstance(dir);
      return 0;
    }
    report(instance.error().msg() + ": " + dir);
    return 1;
  }
  if (windowed) platform::startSplash("جارٍ فتح البرنامج...");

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
    if (!windowed) {
      report(port.error().text());
      return 1;
    }
    logLine(port.error().text());
    platform::showRunningInstance(dir);
    return 0;
  }
  server.start();

  if (windowed) {
    instance->answerPresentRequests(platform::presentWindow);
    std::thread([] {
      platform::waitForStopRequest();
      platform::closeWindow();
    }).detach();
    platform::runUI(server.firstAddress(), [&app] { return (*app)->busy(); });
  } else {
    std::printf("%s\n", server.firstAddress().c_str());
    std::fflush(stdout);
    platform::waitForStopRequest();
  }
  server.stop();
  return 0;
}

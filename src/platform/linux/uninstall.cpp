// "--uninstall": removes the program, its launcher entries and, only on a second Yes, the shop's data.
// Backups copied elsewhere are never touched.
#include <chrono>
#include <filesystem>
#include <thread>

#include "../../log.h"
#include "../platform.h"
#include "desktop.h"

namespace vs::platform {

void removeLaunchers() {
  for (const std::string& path : launcherPaths()) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
}

Result<> removeFolderAfterExit(const std::string& dir) {
  // The folder reaches the shell as an argument ("$1"), never as part of the command's text.
  auto started = spawnDetached({"/bin/sh", "-c", "sleep 2; rm -rf -- \"$1\"", "sh", dir});
  if (!started) return fail(started.error());
  return {};
}

void uninstall() {
  if (!ask("هل تريد إزالة Velkora Stock من هذا الجهاز؟", Ask::RiskyQuestion)) return;
  const std::string dir = installedDir();
  endInstancesOf(installedExe());
  removeLaunchers();
  if (ask("هل تريد حذف بيانات المتجر أيضًا (المنتجات والمبيعات والديون)؟\n"
          "إن لم تكن لديك نسخة احتياطية فستضيع نهائيًا. ننصح بالضغط على «لا».",
          Ask::RiskyQuestion)) {
    const std::string data = dataDir();
    stopLog();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
  }
  if (dir.empty()) return;
  if (auto r = removeFolderAfterExit(dir); !r) logf("uninstall: {}", r.error().text());
}

}  // namespace vs::platform

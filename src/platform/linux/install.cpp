// Self-installation. Whatever folder the program is started from, it copies itself to
// ~/.local/lib/VelkoraStock, writes its launcher entries (the applications menu, which also carries
// the "Uninstall" action, and the desktop) and starts the installed copy. No administrator rights.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "../../log.h"
#include "../../ui_files.h"
#include "../platform.h"
#include "desktop.h"

namespace vs::platform {
namespace {

namespace fs = std::filesystem;

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(out).str();
}

// Writes the file whole under a temporary name and renames it into place, so a reader (or a
// program starting from it) never sees half a file and a running old copy keeps its own.
Result<> writeWhole(const std::string& path, std::string_view bytes, mode_t mode) {
  const std::string temp = path + ".new";
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return fail(temp + ": " + std::strerror(errno));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bool ok = done == bytes.size() && fchmod(fd, mode) == 0 && fsync(fd) == 0;
  int err = errno;
  ok = close(fd) == 0 && ok;
  if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
    if (ok) err = errno;
    unlink(temp.c_str());
    return fail(path + ": " + std::strerror(err));
  }
  return {};
}

// The installed file may still be held for a moment by an instance that was just ended: 15 tries,
// 300 ms apart.
Result<> replaceFile(const std::string& path, std::string_view bytes) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  if (ec) return fail(fs::path(path).parent_path().string() + ": " + ec.message());
  Result<> last;
  for (int i = 0; i < 15; ++i) {
    last = writeWhole(path, bytes, 0755);
    if (last) return last;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  return last;
}

// A value of a launcher entry: the format's own escapes for a backslash and the control characters.
std::string entryValue(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// The menu entry and the desktop icon; failures are logged and installation goes on.
void writeLaunchers(const std::string& exe) {
  std::string icon;
  if (auto png = uiFile("icon.png")) {
    icon = (fs::path(exe).parent_path() / "icon.png").string();
    if (auto r = writeWhole(icon, *png, 0644); !r) {
      logf("shortcuts: {}", r.error().text());
      icon.clear();
    }
  }
  const std::string entry = launcherEntry(exe, icon);
  for (const std::string& path : launcherPaths()) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    // Executable, as desktops ask of launchers they are to trust.
    if (auto r = writeWhole(path, entry, 0755); !r) logf("shortcuts: {}", r.error().text());
  }
}

}  // namespace

bool samePath(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

std::string installedDir() {
  const std::string home = env("HOME");
  return home.empty() ? "" : (fs::path(home) / ".local/lib/VelkoraStock").string();
}

std::string installedExe() {
  const std::string dir = installedDir();
  return dir.empty() ? "" : (fs::path(dir) / "velkorastock").string();
}

std::vector<std::string> launcherPaths() {
  std::vector<std::string> paths;
  const std::string home = env("HOME");
  std::string data = env("XDG_DATA_HOME");
  if (data.empty() && !home.empty()) data = home + "/.local/share";
  if (!data.empty()) paths.push_back((fs::path(data) / "applications/velkorastock.desktop").string());
  std::string desktop = xdgUserDir("XDG_DESKTOP_DIR");
  if (desktop.empty() && !home.empty()) desktop = home + "/Desktop";
  std::error_code ec;
  if (!desktop.empty() && fs::is_directory(desktop, ec))
    paths.push_back((fs::path(desktop) / "velkorastock.desktop").string());
  return paths;
}

std::string execArg(const std::string& arg) {
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';  // "%%" is a literal percent sign, not a field code
    out += c;
  }
  return out + "\"";
}

std::string launcherEntry(const std::string& exe, const std::string& icon) {
  const std::string run = entryValue(execArg(exe));
  std::string text = "[Desktop Entry]\n"
                     "Type=Application\n"
                     "Version=1.5\n"
                     "Name=Velkora Stock\n"
                     "Exec=" + run + "\n"
                     "Path=" + entryValue(fs::path(exe).parent_path().string()) + "\n";
  if (!icon.empty()) text += "Icon=" + entryValue(icon) + "\n";
  text += "Terminal=false\n"
          "Categories=Office;Finance;\n"
          "StartupWMClass=velkorastock\n"
          "Actions=Uninstall;\n"
          "X-Velkora-Version=" + std::string(kVersion) + "\n"
          "X-Velkora-Publisher=Velkora\n"
          "\n"
          "[Desktop Action Uninstall]\n"
          "Name=Uninstall\n"
          "Exec=" + run + " --uninstall\n";
  return text;
}

bool runningInstalled() { return samePath(executablePath(), installedExe()); }

bool installAndRelaunch() {
  const std::string running = executablePath();
  const std::string exe = installedExe();
  if (running.empty() || exe.empty() || samePath(running, exe)) return false;
  auto bytes = readFile(running);
  if (!bytes) {
    logf("install: cannot read {}", running);
    return false;
  }
  auto installed = readFile(exe);
  if (!installed || *installed != *bytes) {
    endInstancesOf(exe);
    if (auto r = replaceFile(exe, *bytes); !r) {
      logf("install: {}", r.error().text());
      return false;
    }
    writeLaunchers(exe);
    logf("installed to {}", exe);
  }
  if (auto started = spawnDetached({exe}); !started) {
    logf("install: could not start {}: {}", exe, started.error().text());
    return false;
  }
  // The installed copy shows its own splash; this process ends now.
  closeSplash();
  return true;
}

}  // namespace vs::platform

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../platform.h"

namespace vs::platform {
namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// $XDG_DOCUMENTS_DIR as written in ~/.config/user-dirs.dirs ("$HOME/Documents" form).
std::string xdgDocuments(const std::string& home) {
  std::string config = env("XDG_CONFIG_HOME");
  if (config.empty()) config = home + "/.config";
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) != 0) continue;
    std::string v = line.substr(key.size());
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    if (v.rfind("$HOME", 0) == 0) v = home + v.substr(5);
    if (!v.empty() && v.front() == '/') return v;
  }
  return "";
}

}  // namespace

std::string dataDir() {
  std::string base = env("APPDATA");
  if (base.empty()) base = env("XDG_DATA_HOME");
  if (base.empty() && !env("HOME").empty()) base = env("HOME") + "/.local/share";
  if (base.empty()) return "VelkoraStockData";
  return (std::filesystem::path(base) / "VelkoraStock").string();
}

std::string documentsDir() {
  std::string home = env("HOME");
  std::string docs = xdgDocuments(home);
  return docs.empty() ? (std::filesystem::path(home) / "Documents").string() : docs;
}

std::string executablePath() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? "" : p.string();
}

bool hasDisplay() { return !env("DISPLAY").empty() || !env("WAYLAND_DISPLAY").empty(); }

}  // namespace vs::platform

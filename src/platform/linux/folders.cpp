/*
 * Works out the folders the Linux build uses: the data folder, the documents folder and entries of
 * user-dirs.dirs, each built from environment variables through env, plus the running program's
 * path read from /proc.
 */
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../platform.h"
#include "desktop.h"

namespace vs::platform {
namespace {

// An unset variable comes back as "", so callers test for empty rather than null.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

// Lines of user-dirs.dirs read KEY="$HOME/Folder" or KEY="/absolute/folder".
std::string xdgUserDir(const std::string& key) {
  const std::string home = env("HOME");
  std::string config = env("XDG_CONFIG_HOME");
  if (config.empty()) config = home + "/.config";
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  const std::string prefix = key + "=";
  while (std::getline(in, line)) {
    // A prefix test; a matching line whose value is not absolute is skipped and the search goes
    // on.
    if (line.rfind(prefix, 0) != 0) continue;
    std::string v = line.substr(prefix.size());
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    if (v.rfind("$HOME", 0) == 0) v = home + v.substr(5);
    if (!v.empty() && v.front() == '/') return v;
  }
  return "";
}

std::string dataDir() {
  // Order: APPDATA, XDG_DATA_HOME, then HOME/.local/share; with none of these the folder is
  // relative to the working directory.
  std::string base = env("APPDATA");
  if (base.empty()) base = env("XDG_DATA_HOME");
  if (base.empty() && !env("HOME").empty()) base = env("HOME") + "/.local/share";
  if (base.empty()) return "VelkoraStockData";
  return (std::filesystem::path(base) / "VelkoraStock").string();
}

std::string documentsDir() {
  std::string docs = xdgUserDir("XDG_DOCUMENTS_DIR");
  return docs.empty() ? (std::filesystem::path(env("HOME")) / "Documents").string() : docs;
}

std::string executablePath() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  // "" on failure, which samePath never treats as a match.
  return ec ? "" : p.string();
}

}  // namespace vs::platform

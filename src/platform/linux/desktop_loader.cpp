// The program's side of the desktop module: the module's bytes travel inside the program (one
// file to install), and are loaded from memory the first time a window is wanted. Until then, and
// without a display, the desktop functions fall back to standard error and the log.
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "../../log.h"
#include "desktop_module.h"

// The module built beside the program, embedded at build time.
asm(".section .rodata\n.balign 64\nvs_desktop_module_start:\n.incbin \"" VS_DESKTOP_MODULE_PATH
    "\"\nvs_desktop_module_end:\n.previous");
extern "C" const char vs_desktop_module_start[] asm("vs_desktop_module_start");
extern "C" const char vs_desktop_module_end[] asm("vs_desktop_module_end");

namespace vs::platform {
namespace {

const DesktopModule* loaded = nullptr;

// Writes the embedded module to an anonymous in-memory file and loads it from there.
const DesktopModule* loadModule() {
  int fd = memfd_create("velkorastock-desktop", MFD_CLOEXEC);
  if (fd < 0) {
    logf("desktop module: cannot create its file");
    return nullptr;
  }
  const char* p = vs_desktop_module_start;
  size_t left = static_cast<size_t>(vs_desktop_module_end - vs_desktop_module_start);
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n <= 0) {
      close(fd);
      logf("desktop module: cannot write its file");
      return nullptr;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  close(fd);  // the mapping keeps what it needs
  if (!handle) {
    logf("desktop module: {}", dlerror());
    return nullptr;
  }
  auto entry = reinterpret_cast<const DesktopModule* (*)()>(dlsym(handle, "velkorastock_desktop_module"));
  return entry ? entry() : nullptr;
}

bool displayNamed() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* v = std::getenv(name); v && *v) return true;
  return false;
}

}  // namespace

bool openDesktop() {
  if (!loaded && displayNamed()) {
    const DesktopModule* module = loadModule();
    if (module && module->openDesktop()) loaded = module;
  }
  return loaded != nullptr;
}

bool ask(const std::string& text, Ask kind) {
  if (loaded) return loaded->ask(text, kind);
  std::fprintf(stderr, "%s\n", text.c_str());
  return false;
}

void startSplash(const std::string& text) {
  if (loaded) loaded->startSplash(text);
}

void closeSplash() {
  if (loaded) loaded->closeSplash();
}

void runUI(const std::string& address, std::function<bool()> busy) {
  if (loaded) loaded->runUI(address, std::move(busy));
}

void presentWindow() {
  if (loaded) loaded->presentWindow();
}

void closeWindow() {
  if (loaded) loaded->closeWindow();
}

}  // namespace vs::platform

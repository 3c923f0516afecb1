// The desktop module: the window, the splash and the message boxes, built as a shared object of
// its own and loaded only when the program opens a window. GTK and WebKitGTK bring some 170
// libraries; a shop PC running without a window (and every test and benchmark) never maps them.
#pragma once

#include <functional>
#include <string>

#include "../platform.h"

namespace vs::platform {

// The module's entry points, the GTK implementations of platform.h's desktop functions.
struct DesktopModule {
  bool (*openDesktop)();
  bool (*ask)(const std::string& text, Ask kind);
  void (*startSplash)(const std::string& text);
  void (*closeSplash)();
  void (*runUI)(const std::string& address, std::function<bool()> busy);
  void (*presentWindow)();
  void (*closeWindow)();
};

}  // namespace vs::platform

// The one symbol the program looks up in the module.
extern "C" const vs::platform::DesktopModule* velkorastock_desktop_module();

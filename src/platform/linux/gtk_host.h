// What the GTK files of the desktop host share.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "../platform.h"

namespace vs::platform::gtk {

// The program's window once it shows, to own message boxes; null before and after.
GtkWindow* hostWindow();

// The desktop entry points of platform.h, as this module implements them.
bool openDesktop();
bool ask(const std::string& text, Ask kind);
void startSplash(const std::string& text);
void closeSplash();
void runUI(const std::string& address, std::function<bool()> busy);
void presentWindow();
void closeWindow();

}  // namespace vs::platform::gtk

// What the GTK files of the desktop host share.
#pragma once

#include <gtk/gtk.h>

namespace vs::platform {

// The program's window once it shows, to own message boxes; null before and after.
GtkWindow* hostWindow();

}  // namespace vs::platform

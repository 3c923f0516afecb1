// The connection to the display and the message boxes.
#include <X11/Xlib.h>
#include <gtk/gtk.h>

#include <cstdlib>

#include "../../log.h"
#include "../platform.h"
#include "gtk_host.h"

namespace vs::platform::gtk {
bool openDesktop() {
  // The splash draws from a thread of its own over its own connection to the X server.
  XInitThreads();
  // Keep the C library's locale: the core's number formatting must not follow the user's.
  gtk_disable_setlocale();
  g_set_prgname("velkorastock");  // the window's class, as the launcher entry names it
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    if (display && *display) logf("display {} cannot be opened: running without a window", display);
    return false;
  }
  g_set_application_name("Velkora Stock");
  // An Arabic program: dialogs read right to left, their buttons and text aligned to the right.
  gtk_widget_set_default_direction(GTK_TEXT_DIR_RTL);
  return true;
}

bool ask(const std::string& text, Ask kind) {
  closeSplash();
  GtkWidget* box = gtk_message_dialog_new(hostWindow(), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE,
                                          "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), "Velkora Stock");
  // GTK 3 message boxes come without their icon; the warning sign is part of what the user reads.
  // With the icon the text is also aligned to the start of the line (the right).
  GtkWidget* sign = gtk_image_new_from_icon_name("dialog-warning", GTK_ICON_SIZE_DIALOG);
  gtk_widget_show(sign);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(box), sign);
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
  gtk_window_set_position(GTK_WINDOW(box), hostWindow() ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  if (kind == Ask::Warning) {
    gtk_dialog_add_button(GTK_DIALOG(box), "حسنًا", GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  } else {
    gtk_dialog_add_button(GTK_DIALOG(box), "نعم", GTK_RESPONSE_YES);
    gtk_dialog_add_button(GTK_DIALOG(box), "لا", GTK_RESPONSE_NO);
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_NO);
  }
  const int answer = gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  gdk_display_flush(gdk_display_get_default());  // gone from the screen now, not at the next loop
  return answer == GTK_RESPONSE_YES || (kind == Ask::Warning && answer == GTK_RESPONSE_OK);
}

}  // namespace vs::platform::gtk

// The table the program reads from the loaded desktop module.
#include "desktop_module.h"

#include "gtk_host.h"

extern "C" __attribute__((visibility("default"))) const vs::platform::DesktopModule* velkorastock_desktop_module() {
  namespace gtk = vs::platform::gtk;
  static const vs::platform::DesktopModule module = {
      gtk::openDesktop, gtk::ask, gtk::startSplash, gtk::closeSplash, gtk::runUI, gtk::presentWindow, gtk::closeWindow,
  };
  return &module;
}

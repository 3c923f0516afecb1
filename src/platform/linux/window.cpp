// The program's window: a GTK window hosting a WebKitGTK view of the local page. It stays hidden
// until the page says its first screen is drawn, so the user sees the splash and then the finished
// page, never a blank browser. Everything here runs on the main thread; other threads reach the
// window only through presentWindow() and closeWindow(), which post to it.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <string_view>

#include "../../log.h"
#include "../../ui_files.h"
#include "../platform.h"
#include "desktop.h"
#include "gtk_host.h"

namespace vs::platform::gtk {
namespace {

constexpr guint kRevealTimeoutSeconds = 20;
constexpr const char* kWindowFailed = "تعذّر فتح نافذة البرنامج.\nأرسل لنا هذا الملف لنحلّ المشكلة:\n";

// The two host functions the page calls, as page globals posting to our message handlers.
constexpr const char* kHostFunctions = R"js(
window.appReady = () => window.webkit.messageHandlers.appReady.postMessage('');
window.openExternal = (url) => window.webkit.messageHandlers.openExternal.postMessage(String(url));
)js";

struct Host {
  GtkWindow* window = nullptr;  // null once destroyed
  std::function<bool()> busy;
  bool shown = false;
  guint revealTimer = 0;  // 0 once it has fired
  RevealOnce reveal;
};
Host* host = nullptr;  // while runUI runs
std::atomic<bool> closeRequested = false;

int uiScale(int size) {
  // GTK already applies the screen's whole scale factor; what remains is the font resolution, the
  // way X11 desktops express finer scaling (144 dpi for 150 %).
  double dpi = gdk_screen_get_resolution(gdk_screen_get_default());
  return scaleForDpi(size, dpi > 0 ? static_cast<int>(std::lround(dpi)) : 0);
}

GdkPixbuf* programIcon() {
  auto png = uiFile("icon.png");
  if (!png) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png->data()), png->size(), nullptr) &&
            gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* icon = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (icon) g_object_ref(icon);
  g_object_unref(loader);
  return icon;
}

void openInBrowser(const std::string& url) {
  if (auto r = spawnDetached({"xdg-open", url}); !r) logf("open in browser: {}", r.error().text());
}

// Restore size 1180 x 820 (scaled) in the middle of the primary screen, then maximised.
void revealWindow(std::string_view why) {
  GtkWindow* w = host->window;
  if (!w) return;
  const int width = uiScale(1180), height = uiScale(820);
  GdkRectangle screen{0, 0, width, height};
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (monitor) gdk_monitor_get_geometry(monitor, &screen);
  gtk_window_resize(w, width, height);
  gtk_window_move(w, screen.x + (screen.width - width) / 2, screen.y + (screen.height - height) / 2);
  gtk_window_maximize(w);
  gtk_widget_show_all(GTK_WIDGET(w));
  gtk_window_present(w);
  host->shown = true;
  closeSplash();
  logf("window shown: {}", why);
}

gboolean onDelete(GtkWidget*, GdkEvent*, gpointer) {
  // A close while a backup, restore or import runs needs a Yes; anything else closes at once.
  if (host->busy && host->busy() &&
      !gtk::ask("ما زالت هناك عملية جارية (نسخ احتياطي أو استيراد).\n\nهل تريد الإغلاق؟", Ask::RiskyQuestion))
    return TRUE;
  return FALSE;
}

void onDestroy(GtkWidget*, gpointer) {
  host->window = nullptr;
  gtk_main_quit();
}

void onAppReady(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) { host->reveal("the page is ready"); }

void onOpenExternal(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  gchar* url = jsc_value_to_string(value);
  // Only web addresses leave the program; file:, http: and the rest are ignored.
  if (std::string_view(url).starts_with("https://")) openInBrowser(url);
  g_free(url);
}

void onEngineStopped(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
  logf("the window could not be created: the browser engine stopped ({})",
       reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit" : "crashed");
  gtk::ask(kWindowFailed + logPath(), Ask::Warning);
  if (host->window) gtk_widget_destroy(GTK_WIDGET(host->window));
}

// The browser profile (local storage, caches) lives in the data folder.
WebKitWebContext* profileContext() {
  const std::filesystem::path profile = std::filesystem::path(dataDir()) / "WebKit";
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", (profile / "data").c_str(), "base-cache-directory", (profile / "cache").c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  return context;
}

GtkWidget* makeView() {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::appReady", G_CALLBACK(onAppReady), nullptr);
  g_signal_connect(content, "script-message-received::openExternal", G_CALLBACK(onOpenExternal), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "appReady");
  webkit_user_content_manager_register_script_message_handler(content, "openExternal");
  WebKitUserScript* script =
      webkit_user_script_new(kHostFunctions, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  WebKitWebContext* context = profileContext();
  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  g_object_unref(context);
  g_object_unref(content);
  webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)), TRUE);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(onEngineStopped), nullptr);
  return view;
}

}  // namespace

GtkWindow* hostWindow() { return host && host->shown ? host->window : nullptr; }

void runUI(const std::string& address, std::function<bool()> busy) {
  if (closeRequested) return;
  startSplash("جارٍ فتح البرنامج...");

  Host h{.busy = std::move(busy), .reveal = RevealOnce([](std::string_view why) { revealWindow(why); })};
  host = &h;
  h.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(h.window, "Velkora Stock");
  if (GdkPixbuf* icon = programIcon()) {
    gtk_window_set_icon(h.window, icon);
    g_object_unref(icon);
  }
  GdkGeometry min{};
  min.min_width = 760;
  min.min_height = 600;
  gtk_window_set_geometry_hints(h.window, nullptr, &min, GDK_HINT_MIN_SIZE);
  // The page lays out at its restore size while hidden, so the reveal shows it finished.
  gtk_window_set_default_size(h.window, uiScale(1180), uiScale(820));
  g_signal_connect(h.window, "delete-event", G_CALLBACK(onDelete), nullptr);
  g_signal_connect(h.window, "destroy", G_CALLBACK(onDestroy), nullptr);

  GtkWidget* view = makeView();
  gtk_container_add(GTK_CONTAINER(h.window), view);
  gtk_widget_grab_focus(view);
  gtk_widget_realize(GTK_WIDGET(h.window));

  // The page normally reports within a second; the timer shows the window even if it never does.
  h.revealTimer = g_timeout_add_seconds(kRevealTimeoutSeconds, [](gpointer) -> gboolean {
    host->revealTimer = 0;
    host->reveal("the page did not report ready within 20 seconds");
    return G_SOURCE_REMOVE;
  }, nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), address.c_str());
  gtk_main();

  if (h.revealTimer) g_source_remove(h.revealTimer);
  host = nullptr;
  closeSplash();
}

void presentWindow() {
  g_idle_add([](gpointer) -> gboolean {
    if (GtkWindow* w = hostWindow()) {
      gtk_window_deiconify(w);
      gtk_window_present(w);
    }
    return G_SOURCE_REMOVE;
  }, nullptr);
}

void closeWindow() {
  closeRequested = true;
  g_idle_add([](gpointer) -> gboolean {
    if (host && host->window) gtk_widget_destroy(GTK_WIDGET(host->window));
    return G_SOURCE_REMOVE;
  }, nullptr);
}

}  // namespace vs::platform::gtk

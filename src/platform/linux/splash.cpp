// The splash: a small popup that covers the seconds of start-up and installation. It runs on a
// thread of its own with its own connection to the X server and paints itself with Cairo about 30
// times a second, so it keeps moving while the main thread installs, opens the database or waits
// for the page. An override-redirect window, like any popup: above the other windows, no task-bar
// entry, no frame.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xrandr.h>
#include <cairo-xlib.h>
#include <pango/pangocairo.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "../../log.h"
#include "../../ui_files.h"
#include "../platform.h"
#include "desktop.h"
#include "gtk_host.h"

namespace vs::platform::gtk {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFrame = std::chrono::milliseconds(33);

// One splash from its start to its end, shared by its thread and whoever closes it.
struct SplashRun {
  std::mutex mu;
  std::condition_variable cv;
  bool ready = false;  // the window exists, or making it failed
  bool ended = false;
  const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);  // written to ask the thread to close

  ~SplashRun() {
    if (wake >= 0) close(wake);
  }
  void raise(bool SplashRun::*flag) {
    std::lock_guard lock(mu);
    this->*flag = true;
    cv.notify_all();
  }
};

std::mutex splashMu;
std::shared_ptr<SplashRun> running;  // under splashMu; null when no splash shows

// Replaced whole by startSplash while the splash thread paints it.
std::mutex textMu;
std::string splashText;

std::string currentText() {
  std::lock_guard lock(textMu);
  return splashText;
}

struct Rgb {
  double r, g, b;
};
constexpr Rgb rgb(unsigned v) { return {((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0}; }
constexpr Rgb kBackground = rgb(0x0b3d31), kTrack = rgb(0x1a5646), kBar = rgb(0xc9f26b);
constexpr Rgb kTitle = rgb(0xffffff), kText = rgb(0xdbe7e2);

void fill(cairo_t* cr, Rgb c, double x, double y, double w, double h) {
  cairo_set_source_rgb(cr, c.r, c.g, c.b);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

// The program's icon, from the page's own icon.png.
cairo_surface_t* loadIcon() {
  auto png = uiFile("icon.png");
  if (!png) return nullptr;
  std::string_view rest = *png;
  cairo_surface_t* icon = cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* data, unsigned int length) {
        auto* in = static_cast<std::string_view*>(closure);
        if (in->size() < length) return CAIRO_STATUS_READ_ERROR;
        std::copy_n(in->data(), length, data);
        in->remove_prefix(length);
        return CAIRO_STATUS_SUCCESS;
      },
      &rest);
  if (cairo_surface_status(icon) == CAIRO_STATUS_SUCCESS) return icon;
  cairo_surface_destroy(icon);
  return nullptr;
}

// The X server's font resolution (Xft.dpi), which is how X11 desktops scale; 0 when not set.
int screenDpi(Display* dpy) {
  const char* v = XGetDefault(dpy, "Xft", "dpi");
  return v ? static_cast<int>(std::atof(v) + 0.5) : 0;
}

XRectangle primaryScreen(Display* dpy) {
  XRectangle r{0, 0, static_cast<unsigned short>(DisplayWidth(dpy, DefaultScreen(dpy))),
               static_cast<unsigned short>(DisplayHeight(dpy, DefaultScreen(dpy)))};
  int n = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(dpy, DefaultRootWindow(dpy), True, &n);
  for (int i = 0; i < n; ++i) {
    if (monitors[i].primary || i == 0) {
      r = {static_cast<short>(monitors[i].x), static_cast<short>(monitors[i].y),
           static_cast<unsigned short>(monitors[i].width), static_cast<unsigned short>(monitors[i].height)};
    }
    if (monitors[i].primary) break;
  }
  if (monitors) XRRFreeMonitors(monitors);
  return r;
}

class Painter {
 public:
  Painter(int dpi, Clock::time_point start) : dpi_(dpi), start_(start), icon_(loadIcon()) {
    title_ = font(26, PANGO_WEIGHT_BOLD);
    text_ = font(15, PANGO_WEIGHT_NORMAL);
  }
  ~Painter() {
    if (icon_) cairo_surface_destroy(icon_);
    pango_font_description_free(title_);
    pango_font_description_free(text_);
  }
  int ui(int size) const { return scaleForDpi(size, dpi_); }
  int width() const { return ui(440); }
  int height() const { return ui(270); }

  void paint(cairo_t* cr) const {
    const int w = width(), h = height();
    fill(cr, kBackground, 0, 0, w, h);
    if (icon_) {
      const int s = ui(56);
      cairo_save(cr);
      cairo_translate(cr, (w - s) / 2, ui(38));
      cairo_scale(cr, double(s) / cairo_image_surface_get_width(icon_), double(s) / cairo_image_surface_get_height(icon_));
      cairo_set_source_surface(cr, icon_, 0, 0);
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
      cairo_paint(cr);
      cairo_restore(cr);
    }
    line(cr, "Velkora Stock", title_, kTitle, ui(104), ui(150));
    line(cr, currentText(), text_, kText, ui(152), ui(186));

    const int left = ui(90), right = w - ui(90), top = ui(208), bottom = ui(212);
    fill(cr, kTrack, left, top, right - left, bottom - top);
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
    Span bar = splashBar(left, right, elapsed);
    if (bar.to > bar.from) fill(cr, kBar, bar.from, top, bar.to - bar.from, bottom - top);
  }

 private:
  PangoFontDescription* font(int px, PangoWeight weight) const {
    PangoFontDescription* f = pango_font_description_from_string("Segoe UI, sans-serif");
    pango_font_description_set_weight(f, weight);
    pango_font_description_set_absolute_size(f, ui(px) * PANGO_SCALE);
    return f;
  }

  // One line centred across the whole width and between `top` and `bottom`; Pango shapes Arabic
  // and lays it out right to left.
  void line(cairo_t* cr, const std::string& text, const PangoFontDescription* font, Rgb c, int top, int bottom) const {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_width(layout, width() * PANGO_SCALE);
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    pango_layout_set_text(layout, text.c_str(), -1);
    int lw = 0, lh = 0;
    pango_layout_get_pixel_size(layout, &lw, &lh);
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    cairo_move_to(cr, 0, top + (bottom - top - lh) / 2);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
  }

  int dpi_;
  Clock::time_point start_;
  cairo_surface_t* icon_;
  PangoFontDescription* title_;
  PangoFontDescription* text_;
};

void setAtom(Display* dpy, Window win, const char* property, std::initializer_list<const char*> values) {
  std::vector<Atom> atoms;
  for (const char* v : values) atoms.push_back(XInternAtom(dpy, v, False));
  XChangeProperty(dpy, win, XInternAtom(dpy, property, False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
}

Window makeWindow(Display* dpy, int w, int h) {
  const XRectangle screen = primaryScreen(dpy);
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixmap = None;  // nothing erased before each paint: no flicker
  a.cursor = XCreateFontCursor(dpy, XC_watch);
  a.event_mask = ExposureMask;
  Window win = XCreateWindow(dpy, DefaultRootWindow(dpy), screen.x + (screen.width - w) / 2,
                             screen.y + (screen.height - h) / 2, w, h, 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWOverrideRedirect | CWBackPixmap | CWCursor | CWEventMask, &a);
  if (!win) return 0;
  XStoreName(dpy, win, "Velkora Stock");
  XClassHint cls{const_cast<char*>("velkorastock"), const_cast<char*>("VelkoraStockSplash")};
  XSetClassHint(dpy, win, &cls);
  setAtom(dpy, win, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_SPLASH"});
  setAtom(dpy, win, "_NET_WM_STATE", {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
  XMapRaised(dpy, win);
  return win;
}

void splashThread(std::shared_ptr<SplashRun> run) {
  const Clock::time_point start = Clock::now();
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    logf("loading screen: cannot open the display");
    run->raise(&SplashRun::ready);
    run->raise(&SplashRun::ended);
    return;
  }
  {
    Painter painter(screenDpi(dpy), start);
    const int w = painter.width(), h = painter.height();
    Window win = makeWindow(dpy, w, h);
    run->raise(&SplashRun::ready);
    if (!win) {
      logf("loading screen: the window could not be created");
    } else {
      cairo_surface_t* screen = cairo_xlib_surface_create(dpy, win, DefaultVisual(dpy, DefaultScreen(dpy)), w, h);
      // Each frame is painted off screen and copied whole.
      cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
      for (;;) {
        cairo_t* cr = cairo_create(frame);
        painter.paint(cr);
        cairo_destroy(cr);
        cr = cairo_create(screen);
        cairo_set_source_surface(cr, frame, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(screen);
        XFlush(dpy);

        const auto next = Clock::now() + kFrame;
        bool closing = false;
        while (!closing) {
          auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
          if (left <= 0) break;
          pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {run->wake, POLLIN, 0}};
          poll(fds, 2, static_cast<int>(left));
          while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);  // exposures are covered by the next frame
          }
          closing = fds[1].revents & POLLIN;
        }
        if (closing) break;
      }
      cairo_surface_destroy(frame);
      cairo_surface_destroy(screen);
      XDestroyWindow(dpy, win);
    }
  }
  XCloseDisplay(dpy);
  run->raise(&SplashRun::ended);
}

}  // namespace

void startSplash(const std::string& text) {
  {
    std::lock_guard lock(textMu);
    splashText = text;
  }
  std::shared_ptr<SplashRun> run;
  {
    std::lock_guard lock(splashMu);
    if (running) return;  // the splash on screen paints the new text at its next frame
    static const bool closedAtExit = (std::atexit(closeSplash), true);
    (void)closedAtExit;
    run = running = std::make_shared<SplashRun>();
    std::thread(splashThread, run).detach();
  }
  std::unique_lock lock(run->mu);
  run->cv.wait(lock, [&] { return run->ready; });
}

void closeSplash() {
  std::shared_ptr<SplashRun> run;
  {
    std::lock_guard lock(splashMu);
    run = std::move(running);
    running.reset();
  }
  if (!run) return;
  const uint64_t one = 1;
  (void)write(run->wake, &one, sizeof one);
  std::unique_lock lock(run->mu);
  run->cv.wait_for(lock, std::chrono::seconds(2), [&] { return run->ended; });
}

}  // namespace vs::platform::gtk

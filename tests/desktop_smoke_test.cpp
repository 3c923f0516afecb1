// The desktop host on a real display (a virtual X server): the splash and a message box drawn by
// this process, then the real program installing itself into a temporary home, showing its page,
// answering a second start, and ending when its window is closed. Screenshots are kept in
// $VS_SHOTS_DIR for people to look at.
#include <gtest/gtest.h>
#include <httplib.h>
// After the C++ headers: Xlib's macros (None, Status, Bool) would break them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "platform/linux/desktop.h"
#include "platform/platform.h"

extern char** environ;

namespace vs::platform {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Polls until `done` holds or `seconds` pass; the limits are generous, nothing here measures time.
bool waitFor(const std::function<bool()>& done, int seconds) {
  auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return done();
}

pid_t spawn(const std::vector<std::string>& argv, char** env, posix_spawn_file_actions_t* actions = nullptr) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  return posix_spawnp(&pid, args[0], actions, nullptr, args.data(), env) == 0 ? pid : -1;
}

// The exit code of a child (or of an orphan this process adopted), -1 if it did not end in time.
int waitExit(pid_t pid, int seconds) {
  int status = 0;
  bool ended = waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds);
  if (!ended) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct TopWindow {
  Window id;
  std::string name, cls;
  int x, y, width, height;
};

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};
constexpr Rgb kSplashBackground{0x0b, 0x3d, 0x31};
constexpr Rgb kSplashBar{0xc9, 0xf2, 0x6b};
constexpr Rgb kWhite{0xff, 0xff, 0xff};

// A screenshot of the whole screen.
class Shot {
 public:
  Shot(Display* dpy, const std::string& name) {
    Window root = DefaultRootWindow(dpy);
    XWindowAttributes a;
    XGetWindowAttributes(dpy, root, &a);
    XImage* img = XGetImage(dpy, root, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, a.width, a.height);
    cairo_surface_flush(surface_);
    for (int y = 0; y < a.height; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_));
      for (int x = 0; x < a.width; ++x) row[x] = static_cast<uint32_t>(XGetPixel(img, x, y)) & 0xFFFFFF;
    }
    cairo_surface_mark_dirty(surface_);
    XDestroyImage(img);
    const char* dir = std::getenv("VS_SHOTS_DIR");
    fs::path out = dir && *dir ? fs::path(dir) : fs::temp_directory_path();
    fs::create_directories(out);
    cairo_surface_write_to_png(surface_, (out / (name + ".png")).c_str());
  }
  ~Shot() { cairo_surface_destroy(surface_); }

  Rgb at(int x, int y) const {
    auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_));
    uint32_t p = row[x];
    return {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
  }
  bool contains(const TopWindow& w, Rgb colour) const {
    for (int y = w.y; y < w.y + w.height; ++y)
      for (int x = w.x; x < w.x + w.width; ++x)
        if (at(x, y) == colour) return true;
    return false;
  }
  size_t colours(const TopWindow& w) const {
    std::set<uint32_t> seen;
    for (int y = w.y; y < w.y + w.height; ++y)
      for (int x = w.x; x < w.x + w.width; ++x) {
        Rgb c = at(x, y);
        seen.insert(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b));
      }
    return seen.size();
  }

 private:
  cairo_surface_t* surface_;
};

// A virtual X server for the whole suite, on the first free display number.
class DesktopEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    pid_ = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"}, environ, &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    ASSERT_GT(pid_, 0) << "Xvfb could not be started (package xvfb)";
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not report its display";
    display = ":" + number;
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus on this display
    dpy = XOpenDisplay(display.c_str());
    ASSERT_NE(dpy, nullptr);
  }
  void TearDown() override {
    if (dpy) XCloseDisplay(dpy);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

  static inline std::string display;
  static inline Display* dpy = nullptr;

 private:
  pid_t pid_ = -1;
};
[[maybe_unused]] const auto* const desktopEnv = ::testing::AddGlobalTestEnvironment(new DesktopEnv);

// The viewable top-level windows, from the bottom of the stack to the top.
std::vector<TopWindow> topWindows() {
  Display* dpy = DesktopEnv::dpy;
  XSync(dpy, False);
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  std::vector<TopWindow> out;
  if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n)) return out;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable) continue;
    TopWindow w{children[i], "", "", a.x, a.y, a.width, a.height};
    char* name = nullptr;
    if (XFetchName(dpy, children[i], &name) && name) w.name = name;
    if (name) XFree(name);
    XClassHint cls{};
    if (XGetClassHint(dpy, children[i], &cls)) {
      w.cls = cls.res_class ? cls.res_class : "";
      XFree(cls.res_name);
      XFree(cls.res_class);
    }
    out.push_back(w);
  }
  if (children) XFree(children);
  return out;
}

std::optional<TopWindow> findWindow(const std::function<bool(const TopWindow&)>& match) {
  for (const TopWindow& w : topWindows())
    if (match(w)) return w;
  return std::nullopt;
}

bool isSplash(const TopWindow& w) { return w.cls == "VelkoraStockSplash"; }

// What a window manager does when the user clicks the close button.
void askToClose(Window w) {
  Display* dpy = DesktopEnv::dpy;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, w, False, NoEventMask, &e);
  XFlush(dpy);
}

// The splash once its first frame is on screen.
std::optional<TopWindow> paintedSplash(const std::string& shotName) {
  std::optional<TopWindow> splash;
  waitFor([&] {
    splash = findWindow(isSplash);
    return splash && Shot(DesktopEnv::dpy, shotName).at(splash->x + 2, splash->y + 2) == kSplashBackground;
  }, 10);
  return splash;
}

TEST(Desktop, SplashThenAMessageBoxThatClosesIt) {
  ASSERT_TRUE(openDesktop());
  startSplash("جارٍ فتح البرنامج...");
  auto splash = paintedSplash("splash");
  ASSERT_TRUE(splash);
  EXPECT_EQ(splash->name, "Velkora Stock");
  EXPECT_EQ(splash->width, 440);
  EXPECT_EQ(splash->height, 270);
  EXPECT_EQ(splash->x, (1920 - 440) / 2);
  EXPECT_EQ(splash->y, (1080 - 270) / 2);
  {
    Shot shot(DesktopEnv::dpy, "splash");
    EXPECT_TRUE(shot.contains(*splash, kWhite)) << "the title";
    // The bar moves along the track, so it shows in one frame or another.
    EXPECT_TRUE(waitFor([&] { return Shot(DesktopEnv::dpy, "splash-bar").contains(*splash, kSplashBar); }, 10));
  }
  startSplash("جارٍ التثبيت...");  // only the text changes
  auto windows = topWindows();
  EXPECT_EQ(std::count_if(windows.begin(), windows.end(), isSplash), 1);

  // A message box takes the splash away first; closing the box answers No.
  bool splashWithBox = true;
  std::thread user([&] {
    std::optional<TopWindow> box;
    waitFor([&] {
      box = findWindow([](const TopWindow& w) { return !isSplash(w) && w.name == "Velkora Stock"; });
      return box.has_value();
    }, 20);
    if (!box) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let it draw, for the screenshot
    Shot(DesktopEnv::dpy, "message-box");
    splashWithBox = findWindow(isSplash).has_value();
    askToClose(box->id);
  });
  bool yes = ask("ما زالت هناك عملية جارية (نسخ احتياطي أو استيراد).\n\nهل تريد الإغلاق؟", Ask::RiskyQuestion);
  user.join();
  EXPECT_FALSE(yes);
  EXPECT_FALSE(splashWithBox);
}

TEST(Desktop, SplashFollowsTheScreenResolution) {
  Display* dpy = DesktopEnv::dpy;
  const std::string resources = "Xft.dpi:\t144\n";
  XChangeProperty(dpy, DefaultRootWindow(dpy), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
  XSync(dpy, False);
  startSplash("جارٍ فتح البرنامج...");
  auto splash = paintedSplash("splash-144dpi");
  closeSplash();
  XDeleteProperty(dpy, DefaultRootWindow(dpy), XA_RESOURCE_MANAGER);
  XSync(dpy, False);
  ASSERT_TRUE(splash);
  EXPECT_EQ(splash->width, 660);
  EXPECT_EQ(splash->height, 405);
  EXPECT_TRUE(waitFor([] { return !findWindow(isSplash); }, 5));
}

// The TCP ports a process listens on (from /proc: its socket descriptors, matched in net/tcp).
std::vector<int> listeningPorts(pid_t pid) {
  const fs::path proc = "/proc/" + std::to_string(pid);
  std::set<std::string> inodes;
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator(proc / "fd", ec)) {
    std::string target = fs::read_symlink(fd.path(), ec).string();
    if (target.starts_with("socket:[")) inodes.insert(target.substr(8, target.size() - 9));
  }
  std::vector<int> ports;
  std::istringstream table(readFile(proc / "net/tcp"));
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream f(line);
    std::string slot, local, remote, state, queues, timer, retr, uid, timeout, inode;
    f >> slot >> local >> remote >> state >> queues >> timer >> retr >> uid >> timeout >> inode;
    if (state == "0A" && inodes.count(inode)) ports.push_back(std::stoi(local.substr(local.find(':') + 1), nullptr, 16));
  }
  return ports;
}

// Answers through the guard: the server is up and refuses a request without the session.
bool serves(pid_t pid) {
  for (int port : listeningPorts(pid)) {
    httplib::Client client("127.0.0.1", port);
    auto r = client.Get("/");
    if (r && r->status == 403 && r->body == "forbidden\n") return true;
  }
  return false;
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The installed copy is started by the copy we start and outlives it: adopt it to see it end.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    // A home whose path has a space and a quote: every helper must take it as one argument.
    std::string tmpl = (fs::temp_directory_path() / "velkora desk'XXXXXX").string();
    ASSERT_TRUE(mkdtemp(tmpl.data()));
    home = tmpl;
    fs::create_directories(home / "Desktop");
    for (char** e = environ; *e; ++e) {
      std::string_view v(*e);
      if (v.starts_with("HOME=") || v.starts_with("APPDATA=") || v.starts_with("XDG_") || v.starts_with("ASAN_OPTIONS="))
        continue;
      env.emplace_back(v);
    }
    env.push_back("HOME=" + home.string());
    env.push_back("APPDATA=" + (home / "appdata").string());
    for (const char* xdg : {"XDG_DATA_HOME=share", "XDG_CONFIG_HOME=config", "XDG_CACHE_HOME=cache"}) {
      std::string_view kv(xdg);
      env.push_back(std::string(kv.substr(0, kv.find('=') + 1)) + (home / kv.substr(kv.find('=') + 1)).string());
    }
    // GTK and the engine keep some memory to the end on purpose; the sanitizer build must not call that a fault.
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
    for (std::string& kv : env) envp.push_back(kv.data());
    envp.push_back(nullptr);
  }
  void TearDown() override {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    std::error_code ec;
    fs::remove_all(home, ec);
  }

  fs::path dataDir() const { return home / "appdata/VelkoraStock"; }
  fs::path installed() const { return home / ".local/lib/VelkoraStock/velkorastock"; }

  fs::path home;
  std::vector<std::string> env;
  std::vector<char*> envp;
};

TEST_F(ProgramTest, InstallsShowsThePageAnswersASecondStartAndEndsWithItsWindow) {
  const char* bin = std::getenv("VELKORASTOCK_BIN");
  ASSERT_TRUE(bin) << "VELKORASTOCK_BIN names the program";

  // Started from the build folder, the program installs itself and starts the installed copy.
  pid_t first = spawn({bin}, envp.data());
  ASSERT_GT(first, 0);
  ASSERT_EQ(waitExit(first, 60), 0);
  EXPECT_EQ(readFile(installed()), readFile(bin));
  const std::string entry = readFile(home / "share/applications/velkorastock.desktop");
  EXPECT_NE(entry.find("\nExec=" + execArg(installed().string()) + "\n"), std::string::npos) << entry;
  EXPECT_EQ(readFile(home / "Desktop/velkorastock.desktop"), entry);

  // The installed copy shows its window once the page reports ready.
  const fs::path log = dataDir() / "velkorastock.log";
  ASSERT_TRUE(waitFor([&] { return readFile(log).find("window shown: the page is ready") != std::string::npos; }, 90))
      << readFile(log);
  EXPECT_NE(readFile(log).find("started from " + installed().string()), std::string::npos);
  const pid_t running = std::stoi(readFile(dataDir() / "velkorastock.lock"));
  std::optional<TopWindow> window;
  ASSERT_TRUE(waitFor([&] {
    window = findWindow([](const TopWindow& w) { return w.name == "Velkora Stock" && w.cls == "Velkorastock"; });
    return window.has_value();
  }, 10));
  EXPECT_EQ(window->width, 1180);
  EXPECT_EQ(window->height, 820);
  EXPECT_FALSE(findWindow(isSplash));
  // The page needs a moment to paint after it reports. The setup page's button colour is one the
  // splash never paints, so pixels the splash left behind cannot pass for the page.
  const Rgb pageAccent{0x0d, 0x7a, 0x5f};
  EXPECT_TRUE(waitFor([&] {
    Shot shot(DesktopEnv::dpy, "window");
    return shot.colours(*window) > 50 && shot.contains(*window, pageAccent);
  }, 15));

  // A second start presents the running window and ends at once; the first goes on serving.
  pid_t second = spawn({installed().string()}, envp.data());
  ASSERT_GT(second, 0);
  EXPECT_EQ(waitExit(second, 30), 0);
  EXPECT_TRUE(serves(running));
  EXPECT_TRUE(findWindow([&](const TopWindow& w) { return w.id == window->id; }));

  // Closing the window ends the program.
  askToClose(window->id);
  EXPECT_EQ(waitExit(running, 30), 0);
}

}  // namespace
}  // namespace vs::platform

// The rules of the desktop host that need no display: sizes, the splash bar, the one reveal, path
// comparison, the launcher entry and its quoting, the instance lock and its present request, and
// the helpers that start other programs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <optional>
#include <thread>

#include "api_fixture.h"
#include "platform/linux/desktop.h"
#include "platform/platform.h"

namespace vs::platform {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  // Saves any existing value before overwriting it, so the destructor can put it back; the third
  // setenv argument of 1 replaces a value already set.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  // Restores the saved value, or unsets a variable that did not exist before, so HOME and the XDG
  // folders never leak into later tests.
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; every call here passes a string
  // literal.
  const char* name_;
  // Empty when the variable was unset at construction.
  std::optional<std::string> old_;
};

// Creates the parent folders first, so nested test paths need no setup; the temporary stream
// truncates any existing file.
void writeFile(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// Returns the whole file as one string, or an empty string when the file cannot be opened.
std::string readFile(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Waits (up to 10 s) for something a detached helper does.
bool eventually(const std::function<bool()>& done) {
  // 200 tries at 50 ms each gives the 10 s limit.
  for (int i = 0; i < 200; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // One last check after the loop catches a helper that finished during the final sleep.
  return done();
}

// The expected size is size * dpi / 96: 440 at 144 gives 660, and 15 at 120 gives 18.75, cut to
// 18. A dpi of 0 or below leaves the size unchanged.
TEST(UiScale, ScalesBySystemResolution) {
  struct Case {
    int size, dpi, want;
  } cases[] = {
      {440, 96, 440}, {440, 144, 660}, {270, 144, 405}, {1180, 144, 1770}, {820, 144, 1230},
      {56, 192, 112}, {56, 0, 56},     {56, -1, 56},    {15, 120, 18},  // integer arithmetic rounds down
  };
  for (const Case& c : cases) EXPECT_EQ(scaleForDpi(c.size, c.dpi), c.want) << c.size << " at " << c.dpi;
}

// The cycle is 260 + 78 = 338 positions. At 800 ms the position is 200, so the bar ends at 90 +
// 200 = 290 and starts 78 earlier at 212. At 1200 ms the end would be 390, so it is clamped to
// 350. The last case is 348 whole steps, which wraps to 10 and gives {90, 100}; the 3 extra ms
// round down.
TEST(SplashBar, EntersCrossesLeavesAndStartsAgain) {
  // Track 90..350: 260 wide, the bar 78 long, a cycle of 338 positions at one every 4 ms.
  struct Case {
    int64_t ms;
    Span want;
  } cases[] = {
      {0, {90, 90}},                 // not yet in
      {40, {90, 100}},               // entering at the left
      {800, {212, 290}},             // whole, crossing
      {1200, {312, 350}},            // leaving at the right
      {4 * 337, {349, 350}},         // last pixel
      {4 * 338, {90, 90}},           // the next cycle begins
      {4 * 338 + 4 * 10 + 3, {90, 100}},
  };
  for (const Case& c : cases) {
    Span got = splashBar(90, 350, c.ms);
    EXPECT_EQ(got.from, c.want.from) << c.ms << " ms";
    EXPECT_EQ(got.to, c.want.to) << c.ms << " ms";
  }
  // A track with no width gives an empty span instead of a bar.
  Span none = splashBar(100, 100, 1000);
  EXPECT_EQ(none.from, none.to);
}

// Whichever call comes first, the ready signal or the timer, runs the callback. Every later call,
// including a repeat of the same reason, is ignored.
TEST(RevealOnce, OnlyTheFirstOfAppReadyAndTheTimerReveals) {
  std::vector<std::string> shown;
  RevealOnce reveal([&](std::string_view why) { shown.emplace_back(why); });
  reveal("the page is ready");
  reveal("the page is ready");
  reveal("timer");
  EXPECT_EQ(shown, std::vector<std::string>{"the page is ready"});
}

// Both paths are resolved through links and ".." before comparing. The two files differ only in
// letter case, so they count as different. A missing file or an empty path never matches.
TEST(SamePath, FollowsLinksAndRespectsLetterCase) {
  TempDir tmp;
  const fs::path dir = tmp.path();
  writeFile(dir / "lib/velkorastock", "x");
  writeFile(dir / "lib/VelkoraStock", "y");
  fs::create_directory_symlink(dir / "lib", dir / "link");
  const std::string exe = (dir / "lib/velkorastock").string();
  struct Case {
    std::string other;
    bool want;
  } cases[] = {
      {exe, true},
      {(dir / "link/velkorastock").string(), true},
      {(dir / "lib/../lib/velkorastock").string(), true},
      {(dir / "lib/VelkoraStock").string(), false},  // another file on Linux
      {(dir / "lib/missing").string(), false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(samePath(exe, c.other), c.want) << c.other;
}

TEST(Launcher, ExecArgumentsAreQuotedSoAPathStaysOneArgument) {
  struct Case {
    std::string path, want;
  } cases[] = {
      {"/home/karim/app", R"("/home/karim/app")"},
      {"/home/Karim Ben/app", R"("/home/Karim Ben/app")"},
      {"/home/o'neil/app", R"("/home/o'neil/app")"},
      {R"(/home/"q"/app)", R"("/home/\"q\"/app")"},
      {"/home/$HOME/`id`/app", R"("/home/\$HOME/\`id\`/app")"},
      {R"(/home/back\slash)", R"("/home/back\\slash")"},
      {"/home/100%/app", R"("/home/100%%/app")"},
  };
  for (const Case& c : cases) EXPECT_EQ(execArg(c.path), c.want) << c.path;
}

TEST(Launcher, EntryStartsTheProgramAndOffersUninstall) {
  // The uninstall action runs the same quoted program with --uninstall. Path is the program's
  // folder, without quotes.
  EXPECT_EQ(launcherEntry("/home/karim/.local/lib/VelkoraStock/velkorastock",
                          "/home/karim/.local/lib/VelkoraStock/icon.png"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Version=1.5\n"
            "Name=Velkora Stock\n"
            "Exec=\"/home/karim/.local/lib/VelkoraStock/velkorastock\"\n"
            "Path=/home/karim/.local/lib/VelkoraStock\n"
            "Icon=/home/karim/.local/lib/VelkoraStock/icon.png\n"
            "Terminal=false\n"
            "Categories=Office;Finance;\n"
            "StartupWMClass=velkorastock\n"
            "Actions=Uninstall;\n"
            "X-Velkora-Version=1.0.0\n"
            "X-Velkora-Publisher=Velkora\n"
            "\n"
            "[Desktop Action Uninstall]\n"
            "Name=Uninstall\n"
            "Exec=\"/home/karim/.local/lib/VelkoraStock/velkorastock\" --uninstall\n");

  // A backslash is escaped once for the Exec quoting and once more as an entry value; a new line
  // becomes the value escape, so every key stays on its own line.
  std::string odd = launcherEntry("/h/a\\b\nc/velkorastock", "");
  // The backslash becomes two for the Exec quoting, and each of those doubles again as an entry
  // value, giving four. The new line is not touched by the quoting and becomes the two-character
  // \n escape.
  EXPECT_NE(odd.find("\nExec=\"/h/a\\\\\\\\b\\nc/velkorastock\" --uninstall\n"), std::string::npos) << odd;
  // Path has only the value escaping applied, so the backslash appears twice.
  EXPECT_NE(odd.find("\nPath=/h/a\\\\b\\nc\n"), std::string::npos) << odd;
  // An empty icon path leaves the Icon key out entirely.
  EXPECT_EQ(odd.find("Icon="), std::string::npos);
}

TEST(Launcher, GoesToTheMenuAndToTheDesktopWhenThereIsOne) {
  TempDir tmp;
  // HOME and both XDG folders point into the temporary folder, so nothing is written to the real
  // user's menu or desktop.
  ScopedEnv home("HOME", tmp.path());
  ScopedEnv data("XDG_DATA_HOME", tmp.path() + "/data");
  ScopedEnv config("XDG_CONFIG_HOME", tmp.path() + "/config");
  EXPECT_EQ(installedExe(), tmp.path() + "/.local/lib/VelkoraStock/velkorastock");
  // With no desktop folder, the launcher goes only to the applications menu.
  EXPECT_EQ(launcherPaths(), std::vector<std::string>{tmp.path() + "/data/applications/velkorastock.desktop"});

  // The desktop folder named in user-dirs.dirs, once it exists.
  writeFile(tmp.path() + "/config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
  // It is listed only once the folder exists.
  fs::create_directory(tmp.path() + "/Bureau");
  EXPECT_EQ(launcherPaths(), (std::vector<std::string>{tmp.path() + "/data/applications/velkorastock.desktop",
                                                       tmp.path() + "/Bureau/velkorastock.desktop"}));
  for (const std::string& p : launcherPaths()) writeFile(p, "entry");
  // Every path that launcherPaths returns is deleted.
  removeLaunchers();
  for (const std::string& p : launcherPaths()) EXPECT_FALSE(fs::exists(p)) << p;
}

TEST(InstanceLock, OneInstancePerDataFolder) {
  TempDir tmp;
  // The lock is taken per data folder and records the owner's pid followed by a new line.
  auto first = InstanceLock::acquire(tmp.path());
  ASSERT_TRUE(first);
  EXPECT_TRUE(instanceRunning(tmp.path()));
  EXPECT_EQ(readFile(tmp.path() + "/velkorastock.lock"), std::to_string(getpid()) + "\n");

  // A second acquire on the same folder fails with 409, even from the same process that already
  // holds the lock.
  auto second = InstanceLock::acquire(tmp.path());
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().status(), 409);

  TempDir other;
  // A different data folder is locked on its own, unaffected by the first.
  EXPECT_TRUE(InstanceLock::acquire(other.path()));
}

TEST(InstanceLock, AnUpdatedStartWaitsForThePreviousInstanceToEnd) {
  TempDir tmp;
  // The lock is held in an optional so the test can release it partway through, by destroying it.
  std::optional<InstanceLock> old(*InstanceLock::acquire(tmp.path()));
  // Passing true makes acquire wait for the lock instead of failing at once. It runs on another
  // thread because it blocks.
  auto waiting = std::async(std::launch::async, [&] { return InstanceLock::acquire(tmp.path(), true).has_value(); });
  // The sleep gives the waiter time to block on the lock while the old holder still has it.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  old.reset();  // the old version ends
  EXPECT_TRUE(waiting.get());
}

TEST(InstanceLock, ALaterStartAsksTheRunningOneToShowItsWindow) {
  TempDir tmp, other;
  auto lock = InstanceLock::acquire(tmp.path());
  ASSERT_TRUE(lock);
  // Until the holder calls answerPresentRequests, a present request gets no answer and returns
  // false.
  EXPECT_FALSE(showRunningInstance(tmp.path()));  // nobody answers yet

  std::promise<void> asked;
  // The callback may run on another thread, so it signals through a promise and the test waits up
  // to 5 s for it.
  lock->answerPresentRequests([&] { asked.set_value(); });
  EXPECT_TRUE(showRunningInstance(tmp.path()));
  EXPECT_EQ(asked.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
  // A folder with no running instance never answers.
  EXPECT_FALSE(showRunningInstance(other.path()));
}

TEST(Helpers, StartWithArgumentsOnlyAndNoneOfOurDescriptors) {
  TempDir tmp;
  int fds[2];
  // The pipe has no close-on-exec flag, so a plain fork and exec would pass both ends to the
  // child.
  ASSERT_EQ(pipe(fds), 0);  // inheritable, like a socket opened by a library
  // The quote marks and the $ in the name show the argument reaches the child unchanged, with no
  // shell parsing it again.
  const std::string marker = tmp.path() + "/it's \"odd\" $HOME";
  // The script reports whether descriptor $1 is open in the child. It writes to a .new file and
  // renames it, so the marker appears only once its content is complete. "sh" fills $0.
  auto pid = spawnDetached({"/bin/sh", "-c", R"([ -e /proc/self/fd/$1 ] && r=leaked || r=clean; echo $r > "$2.new"; mv "$2.new" "$2")",
                            "sh", std::to_string(fds[0]), marker});
  ASSERT_TRUE(pid) << pid.error().text();
  EXPECT_TRUE(eventually([&] { return fs::exists(marker); }));
  EXPECT_EQ(readFile(marker), "clean\n");
  close(fds[0]);
  close(fds[1]);
}

// The folder is deleted after a delay by a detached helper, so the test polls for it. The odd name
// shows the path is not re-parsed by a shell, and the sibling file shows only that folder goes.
TEST(Helpers, TheProgramFolderIsRemovedAfterwardsWhateverItsName) {
  TempDir tmp;
  const fs::path program = fs::path(tmp.path()) / "it's a \"lib\" $HOME dir";
  writeFile(program / "velkorastock", "binary");
  writeFile(fs::path(tmp.path()) / "keep", "other");
  ASSERT_TRUE(removeFolderAfterExit(program.string()));
  EXPECT_TRUE(eventually([&] { return !fs::exists(program); }));
  EXPECT_TRUE(fs::exists(fs::path(tmp.path()) / "keep"));
}

}  // namespace
}  // namespace vs::platform
